#pragma once

// The role permissions page: for each role of the establishment, the pages
// and the actions and modules it may use, as two grids of check boxes that
// an editor changes and saves.

#include "settings/mobile_api_client_users.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QCheckBox>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QVTMobileApiClient;

class SettingsPermissionsTabState : public QObject
{
    Q_OBJECT
public:
    SettingsPermissionsTabState(QVTMobileApiClient *client, std::function<void()> onSaved,
                                QObject *parent = nullptr);

    bool loading = true;
    bool saving = false;
    QString error;
    QVTPermissionsRecord record; // rows and roles in the backend's order
    // Role key → (permission key → value); only cells sent or changed.
    QJsonObject matrix;

    // The viewer may change the grid ("can_edit", else "is_admin").
    bool editable() const;
    // A cell: granted unless the role's entry reads as false.
    static bool cellValue(const QJsonObject &matrix, const QString &role, const QString &key);
    bool isChecked(const QString &role, const QString &key) const { return cellValue(matrix, role, key); }

    QCoro::Task<> load();
    void setChecked(const QString &role, const QString &key, bool value);
    // Sends the whole working matrix with the section ("pages" or "modules").
    QCoro::Task<> save(QString section);

Q_SIGNALS:
    void changed();

private:
    void takeRecord(const QVTPermissionsRecord &reply);

    QPointer<QVTMobileApiClient> m_client;
    std::function<void()> m_onSaved;
};

// A compact check box of the grid drawn from the theme: an outlined square
// in the secondary text colour, filled with the primary colour and ticked in
// the colour on it when checked; faded when it does not react.
class PermissionCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit PermissionCheckBox(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

class SettingsPermissionsTab : public QWidget
{
    Q_OBJECT
public:
    SettingsPermissionsTab(QVTMobileApiClient *client, std::function<void()> onSaved, QWidget *parent = nullptr);
    SettingsPermissionsTabState *state() const { return m_state; }
    // The theme changed: the grid is built again in the new palette from the
    // working matrix, at the same scroll place; false while it loads or shows
    // its error (nothing to keep then).
    bool restyleGrid();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    int layoutKind() const; // 0 phone, 1 compact, 2 wide
    QWidget *permissionCard(const QString &title, const QString &section, bool editable, bool compact, bool phone,
                            QWidget *parent);

    SettingsPermissionsTabState *m_state = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_scroll;
    int m_builtKind = -1;
};
