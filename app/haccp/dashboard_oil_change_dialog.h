#pragma once

// "Nouvelle huile": confirms that the frying oil has just been changed, with
// an optional photo, through the dashboard hygiene action "oil_change". A
// refused save is told by a notice and leaves the dialog open, photo kept.

#include "haccp/hygiene_save.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class HygienePhotoField;
class QVTMobileApiClient;
class SolidSiteBtn;

class DashboardOilChangeDialogState : public HygieneSaveState
{
    Q_OBJECT
public:
    explicit DashboardOilChangeDialogState(QPointer<QVTMobileApiClient> client, QObject *parent = nullptr);

    std::optional<QString> photo() const { return m_photo; }
    void setPhoto(std::optional<QString> photo);
    // Set by the opener: a failure's notice (the dialog shows no error line).
    std::function<void(const QString &notice)> notifyFailure;
    QCoro::Task<> save();

protected:
    void saveFailed(const QString &failure) override;

private:
    QPointer<QVTMobileApiClient> m_client;
    std::optional<QString> m_photo;
};

class DashboardOilChangeDialog : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardOilChangeDialog(DashboardOilChangeDialogState *state, QWidget *parent = nullptr);
    DashboardOilChangeDialogState *state() const { return m_state; }
    HygienePhotoField *photoField() const { return m_photo; }
    SolidSiteBtn *cancelButton() const { return m_cancel; }
    SolidSiteBtn *confirmButton() const { return m_confirm; }

private:
    void showState();
    QPointer<DashboardOilChangeDialogState> m_state;
    HygienePhotoField *m_photo = nullptr;
    SolidSiteBtn *m_cancel = nullptr;
    SolidSiteBtn *m_confirm = nullptr;
};

// Shows the dialog over the context's window. notify shows a notice while the
// dialog's owner is still there; afterSave follows a save that went through.
// Completes once the dialog has closed and any save it started has ended.
QCoro::Task<> qvtRunOilChangeDialog(QWidget *context, std::unique_ptr<DashboardOilChangeDialogState> state,
                                    std::function<void(const QString &)> notify,
                                    std::function<QCoro::Task<>()> afterSave);
