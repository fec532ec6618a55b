#pragma once

// Settings page "Écran d’appel": how the public call screen looks (three
// colours and the establishment's logo) and which order categories it deals
// with. The page reads the settings once when it opens (and on "Réessayer")
// and saves each of its two cards on its own; each save shows what the
// backend stored.

#include "callscreens/mobile_api_client_public_call.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class QVTMobileApiClient;
enum class QVTNoticeTone;

class SettingsCallScreenTabState : public QObject
{
    Q_OBJECT
public:
    struct ColourSetting
    {
        QString key;
        QString label;
        QColor fallback;
    };
    // The three colours, in this order.
    static const QList<ColourSetting> &colourSettings();
    static constexpr qint64 maxLogoBytes = 2097152;

    explicit SettingsCallScreenTabState(QVTMobileApiClient *client, QObject *parent = nullptr);

    QVTMobileApiClient *client() const;

    // ---- fields ----------------------------------------------------------------------
    QMap<QString, QString> colourTexts;          // colour key → the text being edited
    QList<QPair<QString, QString>> categories;   // key, label
    QStringList displayCategories;               // ticked keys, in the order ticked or read
    QString logoUrl;
    std::optional<QByteArray> pickedLogo;
    bool removeLogo = false;
    bool loading = true;
    QString saving; // "appearance", "display" or empty
    QString error;
    // Where the picker opens (the page).
    QPointer<QWidget> pickerContext;

    // ---- operations ------------------------------------------------------------------
    QCoro::Task<> load();
    void applyAppearance(const QJsonObject &map);
    // The lists of a reply; the categories in the reply's order.
    void applyDisplay(const QVTCallScreenSettingsReply &reply);
    // The body of a save: "action" then the card's fields.
    QJsonObject saveBody(const QString &action) const;
    QCoro::Task<> save(QString action);
    QCoro::Task<> pickLogo();
    void setColourText(const QString &key, const QString &text);
    void toggleCategory(const QString &key);
    // "Retirer le logo": the picked logo dropped, the stored one removed at the next save.
    void dropLogo();
    // Whether a logo is shown (picked, or stored and not to be removed).
    bool showsLogo() const;

Q_SIGNALS:
    void changed();
    void notice(const QString &message, QVTNoticeTone tone);

private:
    QPointer<QVTMobileApiClient> m_client;
};

class SettingsCallScreenTab : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsCallScreenTab(QVTMobileApiClient *client, QWidget *parent = nullptr);

    SettingsCallScreenTabState *state() const { return m_state; }
    // Reads the settings (the page's start).
    void start();
    // Paints the page again in the palette in force, with what it holds.
    void restyle() { rebuild(); }

private:
    void rebuild();
    QWidget *logoField(QWidget *parent);

    SettingsCallScreenTabState *m_state = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
