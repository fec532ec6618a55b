#pragma once

// The users page: the accounts of the establishment (load, "Réessayer",
// "ajouter" for administrators, edit and delete as each row allows) and the
// user dialog that adds or edits one account.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QVTMobileApiClient;
class SettingsUserDialog;
class WhiteField;

class SettingsUsersTabState : public QObject
{
    Q_OBJECT
public:
    // Notices go to noticeContext (the page).
    SettingsUsersTabState(QVTMobileApiClient *client, std::function<void()> onUsersChanged, QObject *parent = nullptr);

    bool loading = true;
    QString error;
    QJsonObject reply;
    QList<QJsonObject> users;

    bool isAdmin() const;

    // Silent: no change until the answer, and a failure keeps the list shown
    // (a failure before any list still shows its error).
    QCoro::Task<> load(bool silent = false);
    // The record the dialog edits: the full record for an id above 0 (none
    // and a danger notice when it cannot be read), else the row itself.
    QCoro::Task<std::optional<QJsonObject>> userRecord(QJsonObject row);
    // The dialog's save action: store, reload, tell the shell. Throws on failure.
    QCoro::Task<> saveUser(QJsonObject data);
    // No confirmation; a row without an id above 0 sends nothing.
    QCoro::Task<> deleteUser(QJsonObject row);

Q_SIGNALS:
    void changed();

private:
    QPointer<QVTMobileApiClient> m_client;
    std::function<void()> m_onUsersChanged;
};

class SettingsUsersTab : public QWidget
{
    Q_OBJECT
public:
    SettingsUsersTab(QVTMobileApiClient *client, std::function<void()> onUsersChanged, QWidget *parent = nullptr);
    SettingsUsersTabState *state() const { return m_state; }

    // Opens the dialog on a row, or on a new account.
    QCoro::Task<> openUser(std::optional<QJsonObject> row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *headerRow(QWidget *parent) const;
    QWidget *userRow(const QJsonObject &row, bool last, bool phone, QWidget *parent);

    SettingsUsersTabState *m_state = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    bool m_builtPhone = false;
};

// The body of the user dialog; its footer goes to the dialog frame.
class SettingsUserDialog : public QWidget
{
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<>(QJsonObject)>;
    SettingsUserDialog(QJsonObject record, bool isAdmin, SaveAction onSave, QWidget *parent = nullptr);

    static const QStringList &palette();
    // The dialog's start values of a record.
    static QString startRole(const QJsonObject &record);
    static QString startPointage(const QJsonObject &record);
    static QString startDelivery(const QJsonObject &record);
    static QString startColor(const QJsonObject &record);

    QString title() const;
    QString primaryLabel() const;
    QWidget *takeFooter() { return m_footer; }
    QString role() const { return m_role; }
    QString pointage() const { return m_pointage; }
    QString delivery() const { return m_delivery; }
    QString color() const { return m_color; }
    bool saving() const { return m_saving; }
    QString newPictureDataUrl() const { return m_pictureDataUrl; }
    // The body that the save sends, keys in order.
    QJsonObject data() const;

    QCoro::Task<> pickImage();
    QCoro::Task<> save();

private:
    void rebuildChoices();
    void setSaving(bool saving);

    QJsonObject m_record;
    bool m_isAdmin = false;
    SaveAction m_onSave;
    QString m_role, m_pointage, m_delivery, m_color;
    QString m_pictureDataUrl;
    QByteArray m_pictureBytes;
    bool m_saving = false;
    QWidget *m_footer = nullptr;
    QWidget *m_photo = nullptr;
    WhiteField *m_prenom = nullptr;
    WhiteField *m_nom = nullptr;
    WhiteField *m_email = nullptr;
    WhiteField *m_phone = nullptr;
    WhiteField *m_password = nullptr;
    WhiteField *m_lock = nullptr;
    QVBoxLayout *m_roleSlot = nullptr;
    QVBoxLayout *m_pointageSlot = nullptr;
    QVBoxLayout *m_deliverySlot = nullptr;
    QWidget *m_colors = nullptr;
};
