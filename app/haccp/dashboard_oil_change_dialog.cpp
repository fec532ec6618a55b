/*
 * Records a confirmed oil change, with an optional photo, through the dashboard hygiene action
 * "oil_change". The state keeps the photo and sends it on save through runSave, inherited from
 * HygieneSaveState. A failure goes to the opener's notifyFailure instead of an error line. The
 * screen is a question, a photo field and Cancel/Confirm buttons, redrawn by showState on each
 * changed signal. qvtRunOilChangeDialog puts notify and afterSave on the state before handing it
 * to the generic hygiene dialog runner.
 */
#include "haccp/dashboard_oil_change_dialog.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_dialog_run.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

DashboardOilChangeDialogState::DashboardOilChangeDialogState(QPointer<QVTMobileApiClient> client, QObject *parent)
    : HygieneSaveState(parent)
    , m_client(std::move(client))
{
}

void DashboardOilChangeDialogState::setPhoto(std::optional<QString> photo)
{
    m_photo = std::move(photo);
    Q_EMIT changed();
}

QCoro::Task<> DashboardOilChangeDialogState::save()
{
    // A second Confirm while m_saving is set does nothing, so only one request is in flight.
    if (m_saving)
        co_return;
    QJsonObject extra;
    // The "photo_base64" key is left out when there is no photo, so the action can go with an
    // empty extra object.
    if (m_photo)
        extra.insert(u"photo_base64"_s, *m_photo);
    // The request lambda gets its own copy of extra; the two texts given to runSave are the
    // success and failure messages.
    auto saving = runSave(
        m_client,
        [extra](QVTMobileApiClient &client) { return dashboardHygieneAction(client, u"oil_change"_s, extra); },
        {u"Changement d'huile enregistré."_s, u"Impossible d'enregistrer."_s});
    co_await std::move(saving);
}

// There is no error label in this dialog, so a failure is seen only if the opener set
// notifyFailure; otherwise it is dropped here.
void DashboardOilChangeDialogState::saveFailed(const QString &failure)
{
    if (notifyFailure)
        notifyFailure(failure);
}

// ---- screen -----------------------------------------------------------------------------------

DashboardOilChangeDialog::DashboardOilChangeDialog(DashboardOilChangeDialogState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"oilChangeDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *question = new QLabel(u"Confirmez-vous que l'huile vient d'être changée ?"_s, this);
    question->setObjectName(u"oilChangeQuestion"_s);
    question->setWordWrap(true);
    question->setFont(qvtFontIn(this, 15, 500));
    question->setStyleSheet(u"color:%1;"_s.arg(KitColor::navy.name()));
    column->addWidget(question);

    // The photo callback goes through a QPointer, so a change that arrives after the state is
    // destroyed is ignored.
    QPointer<DashboardOilChangeDialogState> s(state);
    HygienePhotoFieldConfig photo;
    photo.photo = state->photo();
    photo.onChanged = [s](std::optional<QString> p) {
        if (s)
            s->setPhoto(std::move(p));
    };
    m_photo = new HygienePhotoField(photo, this);
    m_photo->setObjectName(u"oilChangePhoto"_s);
    column->addWidget(m_photo);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    SolidSiteBtn::Props cancel;
    cancel.label = u"Annuler"_s;
    cancel.background = KitColor::red;
    cancel.textColor = KitColor::white;
    m_cancel = new SolidSiteBtn(cancel, this);
    m_cancel->setObjectName(u"oilChangeCancel"_s);
    SolidSiteBtn::Props confirm;
    confirm.label = u"Confirmer"_s;
    m_confirm = new SolidSiteBtn(confirm, this);
    m_confirm->setObjectName(u"oilChangeConfirm"_s);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);

    connect(state, &DashboardOilChangeDialogState::changed, this, &DashboardOilChangeDialog::showState);
    showState();
}

void DashboardOilChangeDialog::showState()
{
    // m_state is a QPointer; once the state is gone there is nothing to show.
    if (!m_state)
        return;
    const bool saving = m_state->saving();
    // Starts from the field's current config so its other settings stay, and overwrites only the
    // photo and whether it can be edited.
    HygienePhotoFieldConfig photo = m_photo->state()->config();
    photo.photo = m_state->photo();
    photo.enabled = !saving;
    m_photo->setConfig(photo);

    QPointer<DashboardOilChangeDialog> self(this);
    SolidSiteBtn::Props cancel = m_cancel->props();
    // An empty onTap while saving disables Cancel, so the dialog cannot be popped in the middle of
    // a save.
    cancel.onTap = saving ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            qvtPopDialog(self);
    });
    m_cancel->setProps(cancel);
    QPointer<DashboardOilChangeDialogState> s(m_state);
    qvtShowHygieneSave(m_confirm, saving, u"Confirmer"_s, [s] {
        if (s)
            qvtLaunch(s->save(), "Changement d'huile");
    });
}

QCoro::Task<> qvtRunOilChangeDialog(QWidget *context, std::unique_ptr<DashboardOilChangeDialogState> state,
                                    std::function<void(const QString &)> notify,
                                    std::function<QCoro::Task<>()> afterSave)
{
    // The hooks are set only when there is a state. notify is copied, not moved, because it is
    // also passed to the runner below.
    if (state) {
        state->notifyFailure = notify;
        state->afterSave = std::move(afterSave);
    }
    WhiteSiteDialog::Props props;
    props.title = u"Nouvelle huile"_s;
    props.maxWidth = 520;
    props.maxHeight = 340;
    // The two buttons stay side by side in the body.
    props.liftFooter = false;
    // Returns the runner's task, which per the header ends once the dialog has closed and any save
    // it started has ended.
    return qvtRunHygieneStateDialog<DashboardOilChangeDialog>(context, std::move(state), props, std::move(notify));
}
