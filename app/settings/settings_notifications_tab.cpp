/*
 * Shows one push-notification switch per topic and a permission banner, backed by a state object
 * whose fields the tab renders. The tab rebuilds its whole body on every changed() signal, reading
 * loading, error, permission, busy and preferences. load() reads the stored preferences and the
 * permission, setTopic() writes one switch and puts it back if the write fails, and
 * requestPermission() asks again. All three do nothing while busy, and each ends by applying the
 * topics through QVTOneSignalService. notice() carries a message and a tone, which the tab passes
 * to qvtShowNotice.
 */
#include "settings_notifications_tab.h"

#include "client/mobile_session.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/pull_to_refresh.h"
#include "frame/settings_controls.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Name passed to qvtLaunch with every task this file starts.
const char settingsNotificationsWhat[] = "Notifications";

// A dense on/off switch.
class SettingsNotificationSwitch : public TapWidget
{
public:
    // m_on never changes after construction: a tap only runs the tile's action, and the new value
    // shows when the rebuilt page replaces this switch.
    SettingsNotificationSwitch(bool on, QWidget *parent)
        : TapWidget(parent)
        , m_on(on)
    {
        setFixedSize(40, 24);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(12);
    }
    bool isOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtThemeAt(this);
        // The track is inset 3 px top and bottom, 38 by 18 in a 40 by 24 box.
        const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_on ? palette.primary : palette.border);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double knob = height() - 6;
        // The knob is 24 − 6 = 18 px wide; it sits at x 3 when off and at 40 − 18 − 3 = 19 when
        // on.
        const double x = m_on ? width() - knob - 3 : 3;
        painter.setBrush(m_on ? palette.onPrimary : palette.textMuted);
        painter.drawEllipse(QRectF(x, 3, knob, knob));
    }

private:
    bool m_on;
};

} // namespace

// ---- state ----------------------------------------------------------------------------------

QCoro::Task<> SettingsNotificationsTabState::load()
{
    // Skipped while a switch write or a permission request is running.
    if (busy)
        co_return;
    QPointer self(this);
    // Noted before the waits so that a switch or permission change made during them can be
    // detected below.
    const QVTNotificationPreferences noted = preferences;
    const bool notedPermission = permission;
    std::optional<QVTNotificationPreferences> loaded;
    bool granted = false;
    try {
        auto pendingLoad = QVTNotificationPreferenceStorage::load();
        loaded = co_await std::move(pendingLoad);
        if (self) {
            // The permission is only asked if the state survived the storage read.
            auto pendingPermission = QVTOneSignalService::requestPermission();
            granted = co_await std::move(pendingPermission);
        }
    } catch (...) {
        // A throw from either step counts as a failed load; a permission already read is dropped
        // with it.
        loaded.reset();
    }
    if (!self)
        co_return;
    // A failure replaces the page with the error and its retry button, even when this is a
    // pull-to-refresh after an earlier success.
    if (!loaded) {
        loading = false;
        error = u"Chargement impossible."_s;
        Q_EMIT changed();
        co_return;
    }
    // A switch changed meanwhile: this result would undo it.
    if (busy || preferences != noted || permission != notedPermission)
        co_return;
    // Only here do the read values replace what is shown.
    preferences = *loaded;
    permission = granted;
    loading = false;
    error.clear();
    Q_EMIT changed();
    // Applied after changed(), so the switches already show the read values while the topics are
    // being applied.
    auto pendingTopics = QVTOneSignalService::applyTopics(preferences);
    co_await std::move(pendingTopics);
}

// The new value shows at once, and busy blocks further taps and loads until the save ends.
QCoro::Task<> SettingsNotificationsTabState::setTopic(QString key, bool value)
{
    if (busy)
        co_return;
    QPointer self(this);
    // Kept so that a refused write can be undone.
    const QVTNotificationPreferences before = preferences;
    preferences = preferences.copyWithValue(key, value);
    busy = true;
    Q_EMIT changed();
    bool saved = false;
    try {
        auto pendingSave = QVTNotificationPreferenceStorage::save(preferences);
        co_await std::move(pendingSave);
        // Set as soon as the store write returns, so a later throw while applying topics keeps the
        // new value.
        saved = true;
        if (self) {
            auto pendingTopics = QVTOneSignalService::applyTopics(preferences);
            co_await std::move(pendingTopics);
        }
    } catch (...) {
        // The switch goes back to what the store still holds.
    }
    if (!self)
        co_return;
    busy = false;
    // Only a refused write goes back to before; busy clears in both cases.
    if (!saved)
        preferences = before;
    Q_EMIT changed();
    if (!saved)
        Q_EMIT notice(u"Préférence non enregistrée."_s, QVTNoticeTone::danger);
}

// The topics are applied again after asking, whatever answer came back. A throw from either step
// counts as refused.
QCoro::Task<> SettingsNotificationsTabState::requestPermission()
{
    if (busy)
        co_return;
    QPointer self(this);
    busy = true;
    Q_EMIT changed();
    bool granted = false;
    try {
        auto pendingPermission = QVTOneSignalService::requestPermission();
        granted = co_await std::move(pendingPermission);
        if (self) {
            auto pendingTopics = QVTOneSignalService::applyTopics(preferences);
            co_await std::move(pendingTopics);
        }
    } catch (...) {
        granted = false;
    }
    if (!self)
        co_return;
    permission = granted;
    busy = false;
    Q_EMIT changed();
    // Each outcome is announced, so a refusal is never silent.
    if (granted)
        Q_EMIT notice(u"Notifications autorisées."_s, QVTNoticeTone::success);
    else
        Q_EMIT notice(u"Notifications non autorisées."_s, QVTNoticeTone::danger);
}

// ---- page ------------------------------------------------------------------------------------

SettingsNotificationsTab::SettingsNotificationsTab(const QVTMobileSession &session, QVTMobileApiClient *client,
                                                   QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(session);
    Q_UNUSED(client);
    setObjectName(u"settingsNotificationsTab"_s);
    m_state = new SettingsNotificationsTabState(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Every change rebuilds the whole body.
    connect(m_state, &SettingsNotificationsTabState::changed, this, &SettingsNotificationsTab::rebuild);
    connect(m_state, &SettingsNotificationsTabState::notice, this,
            [this](const QString &message, QVTNoticeTone tone) { qvtShowNotice(this, message, tone); });
    rebuild();
    // The first rebuild ran with loading true, so the spinner shows until load() reports.
    qvtLaunch(m_state->load(), settingsNotificationsWhat);
}

void SettingsNotificationsTab::rebuild()
{
    // Hidden at once and deleted later, since a rebuild may start from inside a handler of a
    // widget in the old body.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    const ThemePalette &palette = qvtThemeAt(this);
    // Every action below goes through a guarded pointer and does nothing once the state is gone.
    QPointer<SettingsNotificationsTabState> state = m_state;
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    m_body = box;
    m_layout->addWidget(box);
    // Three bodies are possible: a spinner while loading, the error with a retry button, or the
    // list.
    if (m_state->loading) {
        column->addStretch(1);
        column->addWidget(qvtSettingsSpinner(u"notificationsLoading"_s, box), 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    if (!m_state->error.isEmpty()) {
        column->addStretch(1);
        auto *text = qvtSettingsLabel(m_state->error, qvtFont(14, 500), palette.text, box);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addSpacing(10);
        auto *retry = new SolidSiteBtn({.label = u"Réessayer"_s,
                                        .onTap =
                                            [state] {
                                                if (state)
                                                    qvtLaunch(state->load(), settingsNotificationsWhat);
                                            },
                                        .background = palette.primary,
                                        .textColor = palette.onPrimary},
                                       box);
        retry->setObjectName(u"notificationsRetry"_s);
        retry->setAccessibleName(u"Réessayer"_s);
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(box);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setSpacing(8);
    // The banner only shows without permission. Its button is disabled while busy, and its action
    // checks busy again.
    if (!m_state->permission) {
        auto *banner = new QWidget(content);
        banner->setObjectName(u"notificationsBanner"_s);
        banner->setAutoFillBackground(true);
        QPalette p = banner->palette();
        p.setColor(QPalette::Window, qvtAlpha(palette.danger, 0.15));
        banner->setPalette(p);
        auto *row = new QHBoxLayout(banner);
        auto *icon = new QLabel(banner);
        icon->setPixmap(qvtIconPixmap(u"alert-triangle"_s, palette.danger, 16, devicePixelRatioF()));
        row->addWidget(icon);
        row->addWidget(
            qvtSettingsLabel(u"Notifications non autorisées sur cet appareil."_s, qvtFont(13, 600), palette.text, banner),
            1);
        auto *allow = new QVTCardActionButton({.onPressed =
                                                   [state] {
                                                       if (state && !state->busy)
                                                           qvtLaunch(state->requestPermission(),
                                                                     settingsNotificationsWhat);
                                                   },
                                               .label = u"Autoriser"_s,
                                               .style = {.foreground = palette.text,
                                                         .border = qvtAlpha(palette.text, 0.2)}},
                                              banner);
        allow->setObjectName(u"notificationsAllow"_s);
        allow->setAccessibleName(u"Autoriser"_s);
        allow->setEnabled(!m_state->busy);
        row->addWidget(allow);
        list->addWidget(banner);
        list->addSpacing(2);
    }
    // One tile for each topic that QVTNotificationTopic::all() returns.
    for (const QVTNotificationTopic &topic : QVTNotificationTopic::all())
        list->addWidget(topicTile(topic, content));
    list->addStretch(1);
    // The scroll area holds the card, and the card wraps the list.
    scroll->setWidget(new SettingsSectionCard({.title = u"Notifications"_s, .child = content}));
    // Pulled down, the list reads the stored choice again, keeping what it
    // shows meanwhile.
    column->addWidget(new PullToRefresh(scroll, [state]() -> QCoro::Task<> {
        // The pull waits for load(), which returns at once while busy.
        if (state)
            co_await state->load();
    }));
}

// Each tile captures the value it was built with and asks for its opposite, so a tap on a switch
// built on calls setTopic(key, false).
QWidget *SettingsNotificationsTab::topicTile(const QVTNotificationTopic &topic, QWidget *parent)
{
    const ThemePalette &palette = qvtThemeAt(this);
    QPointer<SettingsNotificationsTabState> state = m_state;
    auto *tile = new QWidget(parent);
    // Names end in the topic key, so each tile and switch can be told apart.
    tile->setObjectName(u"notificationTopic_"_s + topic.key);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 10, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(qvtSettingsLabel(topic.title, qvtFont(13, 700), palette.text, tile));
    texts->addWidget(qvtSettingsLabel(topic.description, qvtFont(12, 400), palette.textMuted, tile));
    row->addLayout(texts, 1);
    const bool on = m_state->preferences.enabled(topic.key);
    auto *toggle = new SettingsNotificationSwitch(on, tile);
    toggle->setObjectName(u"notificationSwitch_"_s + topic.key);
    toggle->setAccessibleName(topic.title);
    const QString key = topic.key;
    toggle->setTapAction([state, key, on] {
        if (state && !state->busy)
            qvtLaunch(state->setTopic(key, !on), settingsNotificationsWhat);
    });
    row->addWidget(toggle);
    // The tile is filled with the theme background so that it stands out inside the card.
    tile->setAutoFillBackground(true);
    QPalette p = tile->palette();
    p.setColor(QPalette::Window, palette.background);
    tile->setPalette(p);
    return tile;
}
