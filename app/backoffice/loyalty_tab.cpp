/*
 * Loyalty screen of the back office: the rewards list (an article offered for a number of points),
 * a form to add one, and a dialog setting how many points one euro is worth. LoyaltyTabState holds
 * the loaded config and the form's values and talks to the server; LoyaltyTab is a stack of
 * loading, error and content views, redrawn from the state on each changed signal. Loads are
 * numbered so only the latest applies, and every write (add, delete, settings) goes through one
 * queue that sends them one after another. Each write that succeeds stores the config the server
 * returns and raises configVersion, which makes the screen rebuild its select and rewards list.
 */
#include "backoffice/loyalty_tab.h"

#include "backoffice/crm_blocks.h"
#include "backoffice/mobile_api_client_crm.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/input_formatters.h"
#include "frame/pull_to_refresh.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A typed whole number: 0 when empty, unreadable or too long.
qint64 loyaltyTabWhole(const QString &text)
{
    // toLongLong fails on anything but an optionally signed number that fits, so "12a" and "" give
    // 0 while " 42 " gives 42 once trimmed; callers take 0 as missing.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Digits only, as many as typed.
TextEditValue loyaltyTabDigits(const TextEditValue &, const TextEditValue &proposed)
{
    const QString digits = qvtDigitsOnly(proposed.text, 40);
    // When filtering left the text as typed, the proposed value is returned whole; otherwise a new
    // value is built from the kept digits and their length.
    if (digits == proposed.text)
        return proposed;
    return {digits, int(digits.size())};
}

// The body of the settings dialog: "1 euro dépensé vaut" and its save button.
class LoyaltySettingsBody : public QWidget
{
public:
    // The state is held by QPointer so that saving does nothing once it is gone; pointsPerEuro is
    // the value shown when the dialog opens.
    LoyaltySettingsBody(QPointer<LoyaltyTabState> state, qint64 pointsPerEuro)
        : m_state(std::move(state))
    {
        setObjectName(u"loyaltySettingsBody"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        WhiteField::Props field;
        field.label = u"1 euro dépensé vaut"_s;
        field.keyboardType = KeyboardKind::Number;
        field.inputFormatters = {&loyaltyTabDigits};
        m_field = new WhiteField(field, this);
        m_field->setObjectName(u"loyaltyPointsPerEuro"_s);
        m_field->setText(QString::number(pointsPerEuro));
        column->addWidget(m_field);
        m_button = new SolidSiteBtn({}, this);
        m_button->setObjectName(u"loyaltySettingsSave"_s);
        column->addWidget(m_button);
        renderButton();
    }

    WhiteField *field() const { return m_field; }

private:
    void renderButton()
    {
        SolidSiteBtn::Props props;
        props.label = m_saving ? u"Enregistrement..."_s : u"Enregistrer"_s;
        // The tap handler is set again on each render, along with a label that shows whether a
        // save is running.
        props.onTap = [this] { save(); };
        m_button->setProps(props);
    }

    void save()
    {
        // A second tap while a save runs does nothing, so each attempt queues only one settings
        // write.
        if (m_saving || !m_state)
            return;
        m_saving = true;
        renderButton();
        QPointer<LoyaltySettingsBody> self(this);
        // The typed value goes through loyaltyTabWhole, so an empty field saves 0. The callback
        // checks that the body still exists, since the dialog may close before the write settles;
        // a save closes it, while a refusal or failure (whose notice sendWrite has already shown)
        // makes the button usable again.
        m_state->saveSettings(loyaltyTabWhole(m_field->text()), [self](LoyaltyTabState::SettingsOutcome outcome) {
            if (!self)
                return;
            if (outcome == LoyaltyTabState::SettingsOutcome::Saved) {
                qvtPopDialog(self);
                return;
            }
            self->m_saving = false;
            self->renderButton();
        });
    }

    QPointer<LoyaltyTabState> m_state;
    WhiteField *m_field = nullptr;
    SolidSiteBtn *m_button = nullptr;
    bool m_saving = false;
};

} // namespace

// ---- state ----------------------------------------------------------------------

LoyaltyTabState::LoyaltyTabState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

void LoyaltyTabState::store(const QVTLoyaltyConfigData &next)
{
    // configVersion rises with every stored config, even an unchanged one, so the screen rebuilds
    // after any reply it stores.
    config = next;
    ++configVersion;
}

QCoro::Task<> LoyaltyTabState::load()
{
    QPointer<LoyaltyTabState> self(this);
    // Each load takes a new ticket, and a reply that arrives after a newer load has started is
    // dropped: with two quick refreshes, only the second one's result is shown.
    const int ticket = ++m_loadTicket;
    // Clearing the error and signalling before the wait lets the screen leave the error view while
    // the request runs.
    error.clear();
    Q_EMIT changed();
    std::optional<QVTLoyaltyConfigData> got;
    // An API error's own message replaces this text; any other exception, or a missing client,
    // keeps it.
    QString failure = u"Chargement fidélité impossible."_s;
    try {
        if (m_client) {
            auto pending = fetchLoyaltyConfig(*m_client);
            got = co_await std::move(pending);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    // A destroyed state or a stale ticket ends the coroutine without touching any member.
    if (!self || ticket != m_loadTicket)
        co_return;
    if (got) {
        store(*got);
        // Each successful load selects the first article again; with no articles the previous id
        // stays.
        if (!config.articles.isEmpty())
            selectedArticleId = config.articles.first().id;
    } else {
        error = failure;
    }
    // Reached only by the latest load, whether it succeeded or not.
    loading = false;
    Q_EMIT changed();
}

void LoyaltyTabState::selectArticle(qint64 id)
{
    selectedArticleId = id;
    Q_EMIT changed();
}

void LoyaltyTabState::enqueue(Write write)
{
    m_writes.append(std::move(write));
    // Only one pump runs at a time: while it does, new writes join its queue and are sent in their
    // turn.
    if (!m_writing)
        qvtLaunch(pumpWrites(), "Fidélité");
}

QCoro::Task<> LoyaltyTabState::pumpWrites()
{
    QPointer<LoyaltyTabState> self(this);
    m_writing = true;
    // The queue is read through self on each round, because the state can be destroyed while a
    // write is awaited; the loop then stops.
    while (self && !self->m_writes.isEmpty()) {
        Write write = self->m_writes.takeFirst();
        QCoro::Task<> running = write();
        co_await std::move(running); // each write settles its own failures
    }
    if (self)
        self->m_writing = false;
}

void LoyaltyTabState::saveReward()
{
    // saving guards the add button: another tap before the reward write settles is ignored.
    if (saving)
        return;
    const qint64 points = loyaltyTabWhole(pointsText);
    // An article id below 1 means none is chosen, and points below 1 include the 0 that empty or
    // unreadable text gives.
    if (selectedArticleId < 1 || points < 1) {
        qvtShowNoticeFromSnackBar(parent() ? parent() : this, u"Produit et points obligatoires."_s);
        return;
    }
    saving = true;
    Q_EMIT changed();
    // The article and the points are taken now, so changing the select or the field while the
    // write waits does not alter what is sent.
    const qint64 articleId = selectedArticleId;
    enqueue([this, articleId, points] { return sendReward(articleId, points); });
}

// Outcomes: nullopt only when the state was destroyed; Saved when the server returned a config,
// which is stored; Refused with the server's message; Failed for anything else, a missing client
// or a non-API exception included.
QCoro::Task<std::optional<LoyaltyTabState::SettingsOutcome>> LoyaltyTabState::sendWrite(ConfigWrite write,
                                                                                     QString failedText)
{
    QPointer<LoyaltyTabState> self(this);
    std::optional<QVTLoyaltyConfigData> got;
    std::optional<QString> refused;
    try {
        if (m_client) {
            auto pending = write(*m_client);
            got = co_await std::move(pending);
        }
    } catch (const QVTApiException &e) {
        refused = e.message;
    } catch (...) {
    }
    if (!self)
        co_return std::nullopt;
    if (got) {
        store(*got);
        co_return SettingsOutcome::Saved;
    }
    // Notices take the parent as their context when there is one, else the state itself.
    QObject *context = parent() ? parent() : this;
    if (refused) {
        qvtShowNoticeFromSnackBar(context, *refused);
        co_return SettingsOutcome::Refused;
    }
    // Never silent: the user would take the write for done.
    qvtShowNotice(context, failedText, QVTNoticeTone::danger);
    co_return SettingsOutcome::Failed;
}

QCoro::Task<> LoyaltyTabState::sendReward(qint64 articleId, qint64 points)
{
    QPointer<LoyaltyTabState> self(this);
    auto pending = sendWrite(
        [articleId, points](QVTMobileApiClient &client) { return saveLoyaltyReward(client, articleId, points); },
        u"Ajout impossible."_s);
    const std::optional<SettingsOutcome> outcome = co_await std::move(pending);
    if (!self || !outcome)
        co_return;
    // On success the points text is emptied in the state, and pointsTextReset empties the field on
    // screen.
    if (*outcome == SettingsOutcome::Saved) {
        pointsText.clear();
        Q_EMIT pointsTextReset();
        qvtShowNoticeFromSnackBar(parent() ? parent() : this, u"Produit offert ajouté."_s);
    }
    // saving falls whatever the outcome, so the add button leaves its busy state after a refusal
    // or failure too.
    saving = false;
    Q_EMIT changed();
}

void LoyaltyTabState::deleteReward(const QVTLoyaltyReward &reward)
{
    // A reward without a positive id is ignored, and nothing is queued for it.
    if (reward.id <= 0)
        return;
    const qint64 id = reward.id;
    enqueue([this, id] { return sendDelete(id); });
}

QCoro::Task<> LoyaltyTabState::sendDelete(qint64 rewardId)
{
    QPointer<LoyaltyTabState> self(this);
    auto pending = sendWrite([rewardId](QVTMobileApiClient &client) { return deleteLoyaltyReward(client, rewardId); },
                             u"Suppression impossible."_s);
    const std::optional<SettingsOutcome> outcome = co_await std::move(pending);
    // store already ran in sendWrite but does not signal; changed is what makes the tab rebuild
    // the rows from the new config. Refusals and failures have shown their notice already.
    if (!self || outcome != SettingsOutcome::Saved)
        co_return;
    Q_EMIT changed();
    qvtShowNoticeFromSnackBar(parent() ? parent() : this, u"Produit offert supprimé."_s);
}

void LoyaltyTabState::saveSettings(qint64 pointsPerEuro, std::function<void(SettingsOutcome)> done)
{
    // done is copied into the queued write and called once that write settles.
    enqueue([this, pointsPerEuro, done] { return sendSettings(pointsPerEuro, done); });
}

QCoro::Task<> LoyaltyTabState::sendSettings(qint64 pointsPerEuro, std::function<void(SettingsOutcome)> done)
{
    QPointer<LoyaltyTabState> self(this);
    auto pending = sendWrite(
        [pointsPerEuro](QVTMobileApiClient &client) { return saveLoyaltySettings(client, pointsPerEuro); },
        u"Enregistrement impossible."_s);
    const std::optional<SettingsOutcome> outcome = co_await std::move(pending);
    if (!self || !outcome)
        co_return;
    // store does not signal by itself, so changed is emitted to redraw from the new config.
    if (*outcome == SettingsOutcome::Saved)
        Q_EMIT changed();
    // The dialog would stay on "Enregistrement..." for good otherwise.
    if (done)
        done(*outcome);
}

// ---- screen ---------------------------------------------------------------------

LoyaltyTab::LoyaltyTab(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"loyaltyTab"_s);
    // The state is a child of the tab and is destroyed with it, which the QPointers in the
    // callbacks watch for.
    m_state = new LoyaltyTabState(client, this);
    // Only the loading and error views exist at first; the content view is built by the first
    // render that needs it.
    m_stack = new QStackedLayout(this);

    m_loadingView = crmLoadingView(this);
    m_stack->addWidget(m_loadingView);
    // The error: its text, muted, in a card; no refresh gesture.
    m_errorView = crmErrorView(u"loyaltyError"_s, u"loyaltyErrorScroll"_s, m_errorLabel, this);
    m_stack->addWidget(m_errorView);

    connect(m_state, &LoyaltyTabState::changed, this, &LoyaltyTab::renderState);
    // pointsTextReset, sent after a reward is added, empties the points field if the content has
    // been built.
    connect(m_state, &LoyaltyTabState::pointsTextReset, this, [this] {
        if (m_points)
            m_points->setText(QString());
    });
    renderState();
    qvtLaunch(m_state->load(), "Chargement fidélité");
}

void LoyaltyTab::buildContent()
{
    QPointer<LoyaltyTabState> state(m_state);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    // Cards sit in one column below 720 pixels of width and in two from there on: 719 gives 1, 720
    // gives 2.
    m_cards = new CrmWrap([](qreal width) { return width < 720 ? 1 : 2; }, content);
    column->addWidget(m_cards);
    column->addStretch(1);

    // The reward form.
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    QPointer<LoyaltyTab> self(this);
    auto *config = new CrmConfigButton([self] {
        if (self)
            qvtLaunch(self->openSettings(), "Réglages fidélité");
    });
    formColumn->addWidget(new CrmHeader(u"Ajouter un produit offert"_s, {}, config, 10, form));
    m_formRow = new QHBoxLayout;
    m_formRow->setContentsMargins(0, 0, 0, 0);
    m_formRow->setSpacing(8);
    m_points = new CrmTextField(u"Points"_s, KeyboardKind::Number, {&loyaltyTabDigits},
                                [state](const QString &text) {
                                    if (state)
                                        state->setPointsText(text);
                                },
                                form);
    m_points->setObjectName(u"loyaltyPointsField"_s);
    m_points->setFixedWidth(92);
    m_add = new CrmIconButton(u"plus"_s, [self, state] {
        // The keyboard focus leaves the fields first.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        if (state)
            state->saveReward();
        Q_UNUSED(self);
    });
    m_add->setObjectName(u"loyaltyAddButton"_s);
    m_formRow->addWidget(m_points, 0, Qt::AlignBottom);
    m_formRow->addWidget(m_add, 0, Qt::AlignBottom);
    formColumn->addLayout(m_formRow);
    m_cards->addItem(new CrmCard(form));

    m_rewards = new QWidget;
    m_rewards->setObjectName(u"loyaltyRewards"_s);
    new QVBoxLayout(m_rewards);
    m_rewards->layout()->setContentsMargins(0, 0, 0, 0);
    m_rewards->layout()->setSpacing(0);
    m_cards->addItem(new CrmCard(m_rewards));

    auto *scroll = crmPageScroll(content, u"loyaltyScroll"_s);
    // Pulling to refresh runs a full load, the same as the one started by the constructor.
    m_contentView = new PullToRefresh(scroll, [state]() -> QCoro::Task<> {
        if (state)
            co_await state->load();
    });
    m_stack->addWidget(m_contentView);
}

void LoyaltyTab::rebuildSelect()
{
    if (m_select) {
        m_formRow->removeWidget(m_select);
        m_select->hide();
        m_select->deleteLater();
    }
    QPointer<LoyaltyTabState> state(m_state);
    // CrmSelect is built from the current selection and article list, so a change to either needs
    // a new select.
    m_select = new CrmSelect(u"Produit"_s, m_state->selectedArticleId, m_state->config.articles, [state](qint64 id) {
        if (state)
            state->selectArticle(id);
    });
    // Inserted first with stretch 1, the select takes the width left beside the 92-pixel points
    // field and the add button.
    m_formRow->insertWidget(0, m_select, 1, Qt::AlignBottom);
}

void LoyaltyTab::rebuildRewards()
{
    auto *layout = static_cast<QVBoxLayout *>(m_rewards->layout());
    // Old rows are hidden at once so they leave the screen now, and are deleted later.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    layout->addWidget(new CrmHeader(u"Produits disponibles"_s, {}, nullptr, 10, m_rewards));
    const QList<QVTLoyaltyReward> &rewards = m_state->config.rewards;
    if (rewards.isEmpty())
        layout->addWidget(new CrmEmptyText(u"Aucun produit fidélité pour le moment."_s, m_rewards));
    QPointer<LoyaltyTabState> state(m_state);
    for (qsizetype i = 0; i < rewards.size(); ++i) {
        const QVTLoyaltyReward reward = rewards.at(i);
        // The reward is captured by copy, and the row is told whether it is the last; its delete
        // goes through the state's write queue.
        layout->addWidget(new LoyaltyRewardRow(reward, i == rewards.size() - 1, [state, reward] {
            if (state)
                state->deleteReward(reward);
        }));
    }
    // The card wrap is asked to lay out again for the new row count.
    m_cards->updateGeometry();
}

void LoyaltyTab::renderState()
{
    // Loading wins over an error, and an error wins over the content.
    if (m_state->loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (!m_state->error.isEmpty()) {
        m_errorLabel->setText(m_state->error);
        m_errorLabel->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(this).textMuted.name(QColor::HexArgb)));
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    if (!m_contentView)
        buildContent();
    // The select is rebuilt for a new config or a new selection; the rewards list only for a new
    // config.
    if (m_shownVersion != m_state->configVersion || m_shownSelection != m_state->selectedArticleId) {
        rebuildSelect();
        m_shownSelection = m_state->selectedArticleId;
    }
    if (m_shownVersion != m_state->configVersion) {
        m_shownVersion = m_state->configVersion;
        rebuildRewards();
    }
    // Set only when the texts differ, so the field is not rewritten with its own text while the
    // user types.
    if (m_points->text() != m_state->pointsText)
        m_points->setText(m_state->pointsText);
    m_add->setBusy(m_state->saving);
    m_stack->setCurrentWidget(m_contentView);
}

bool LoyaltyTab::restyleViews()
{
    // Returns false while loading, with nothing replaced.
    if (m_state->loading)
        return false;
    // The scroll position and the focus are read before the views are replaced, so they can be
    // given back to the new content.
    auto *oldScroll = m_contentView ? m_contentView->findChild<QScrollArea *>(u"loyaltyScroll"_s) : nullptr;
    const int place = oldScroll ? oldScroll->verticalScrollBar()->value() : 0;
    const bool pointsFocused = m_points && m_points->editor()->hasFocus();
    m_errorView = crmReplaceView(m_stack, m_errorView,
                                 crmErrorView(u"loyaltyError"_s, u"loyaltyErrorScroll"_s, m_errorLabel, this));
    if (m_contentView) {
        // Dropping the content and forgetting what was shown lets renderState build new content
        // and fill its select and rewards from the current state; m_select is cleared because it
        // went with the old content.
        m_contentView = crmReplaceView(m_stack, m_contentView, nullptr);
        m_select = nullptr;
        m_shownVersion = -1;
        m_shownSelection = -1;
    }
    renderState();
    if (m_contentView) {
        qvtRestoreScrollPlace(m_contentView->findChild<QScrollArea *>(u"loyaltyScroll"_s), place);
        if (pointsFocused)
            qvtRefocusLater(m_points->editor());
    }
    return true;
}

QCoro::Task<> LoyaltyTab::openSettings()
{
    QPointer<LoyaltyTabState> state(m_state);
    // The dialog starts from the points per euro in the config loaded at the moment it opens.
    const qint64 current = m_state->config.pointsPerEuro;
    DialogRoute::Builder builder = [state, current](DialogRoute *) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Configurer"_s;
        props.child = new LoyaltySettingsBody(state, current);
        props.maxWidth = 680;
        props.maxHeight = 640;
        return new WhiteSiteDialog(props);
    };
    auto shown = qvtShowBlurDialog(this, std::move(builder));
    // The task ends when the dialog's own task does.
    co_await std::move(shown);
}
