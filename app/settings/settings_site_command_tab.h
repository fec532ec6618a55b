#pragma once

// The ordering-site settings page ("Site de commandes"): the site card
// (logo, colours, sub-domain and public address, home texts, order modes,
// payments and their keys, featured product), the opening hours, the QR code
// of the public address, the custom domain card and the customer reviews.

#include "settings/site_command_settings.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QrCodeView;
class SmallStatusBadge;

class SettingsSiteCommandTab : public QWidget
{
    Q_OBJECT
public:
    SettingsSiteCommandTab(QVTMobileApiClient *client, std::function<void()> onSaved, QWidget *parent = nullptr,
                           bool startNow = true);
    SettingsSiteCommandTabState *state() const { return m_state; }
    // The body of a card by its title ("Site de commande", "QR Code"…), or null.
    QWidget *cardBody(const QString &title) const { return m_bodies.value(title); }
    QStringList cardTitles() const { return m_titles; }
    // "Ouvrir le site" and "Télécharger": web addresses only.
    void openSite();
    void downloadQr();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void rebuildGrid();
    void fill(const QString &title, const QString &key, const std::function<void(QVBoxLayout *)> &build);
    // What follows the typing without a rebuild: the address, its QR code and
    // the payment notices.
    void updateLive();
    void siteCard(QVBoxLayout *l);
    void hoursCard(QVBoxLayout *l);
    void qrCard(QVBoxLayout *l);
    void domainOrderCard(QVBoxLayout *l);
    void reviewsCard(QVBoxLayout *l);
    QWidget *domainField();
    QWidget *urlPill();
    QWidget *saveSiteButton(const QString &name);

    SettingsSiteCommandTabState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_scrollPage = nullptr;
    QVBoxLayout *m_scrollLayout = nullptr;
    QWidget *m_grid = nullptr;
    QString m_gridKey;
    QStringList m_titles;
    QHash<QString, QWidget *> m_bodies;
    QHash<QString, QString> m_keys;
    QPointer<QLabel> m_urlText;
    QPointer<SmallStatusBadge> m_urlBadge;
    QPointer<QrCodeView> m_qr;
    QPointer<QLabel> m_qrAddress;
    QPointer<QLabel> m_stripeNotice;
    QPointer<QLabel> m_mollieNotice;
};
