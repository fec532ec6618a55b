// The time-clock page's screen: the team panel (under the QR header) and the
// history panel, side by side on a wide window, stacked otherwise.

#include "backoffice/pointages_tab.h"

#include "backoffice/pointage_history.h"
#include "backoffice/pointage_qr_surface.h"
#include "frame/card_kit.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a colour into a style-sheet rgba() value with alpha as a fraction; opaque red gives
// rgba(255,0,0,1).
QString pointagesCss(const QColor &c)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The font comes from the parent at the given size and weight, and the colour goes through the
// style sheet; the object name is set only when one is given.
QLabel *pointagesLabel(const QString &text, QWidget *parent, qreal size, int weight, const QColor &color,
                       const char *name = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, size, weight));
    label->setStyleSheet(u"color: %1;"_s.arg(pointagesCss(color)));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The object-name selector limits the rounded border and background to the card itself, so child
// QFrames such as the row rules do not inherit them.
QFrame *pointagesCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"pointagesCard"_s);
    const ThemePalette &theme = qvtThemeAt(parent);
    card->setStyleSheet(u"QFrame#pointagesCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s
                            .arg(pointagesCss(theme.surface), pointagesCss(theme.border)));
    return card;
}

// Icon-only button of a fixed 34 by 30 size whose tooltip also serves as its accessible name.
QVTCardActionButton *pointagesIconButton(QWidget *parent, const QString &icon, const QString &tip,
                                         std::function<void()> onPressed)
{
    const ThemePalette &theme = qvtThemeAt(parent);
    QVTCardActionButton::Props props;
    props.icon = icon;
    props.style.foreground = theme.text;
    props.style.border = qvtAlpha(theme.text, 0.2);
    props.style.fontSize = 14;
    props.onPressed = std::move(onPressed);
    auto *button = new QVTCardActionButton(props, parent);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(34, 30);
    return button;
}

} // namespace

PointagesTab::PointagesTab(PointagesTabConfig config, QWidget *parent, bool startNow)
    : QWidget(parent)
{
    setObjectName(u"pointagesTab"_s);
    m_state = new PointagesTabState(config, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(16, 16, 16, 16);
    m_bodyLayout->setSpacing(10);
    scroll->setWidget(m_body);
    outer->addWidget(scroll);

    // The header's builder draws the whole team panel and puts the header's actions row in its
    // title; the manual-mode flag is ignored here.
    m_surface = new PointageQrSurface(config.client, surfaceChanged(),
                                      [this](bool, QWidget *actions) { return buildTeam(actions); }, nullptr,
                                      startNow);
    // The header is created without a parent and then placed under the body; render() moves it
    // into each new team card and back out before old content is deleted.
    m_surface->setParent(m_body);
    connect(m_state, &PointagesTabState::changed, this, &PointagesTab::render);
    // Uses the same 980-pixel threshold as resizeEvent, which re-renders only when a resize
    // crosses it.
    m_wide = width() > 980;
    render();
    if (startNow)
        m_state->start();
}

// Runs after a dialog records something. It refreshes the page, with the history when it is open,
// then runs the configured onChanged. onChanged is copied before the await and the state is held
// by QPointer, so the caller's action still runs if the page is destroyed meanwhile.
std::function<QCoro::Task<>()> PointagesTab::surfaceChanged()
{
    QPointer<PointagesTabState> state(m_state);
    return [state]() -> QCoro::Task<> {
        std::function<QCoro::Task<>()> after;
        if (state) {
            after = state->config().onChanged;
            co_await state->refreshAll(state->historyShown);
        }
        if (after)
            co_await after();
    };
}

void PointagesTab::setConfig(PointagesTabConfig config)
{
    // The header's client is switched before the page's config, so the header's state is reset and
    // read again for the same client.
    m_surface->state()->setClient(config.client);
    m_state->setConfig(std::move(config));
}

void PointagesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Re-renders only when the width crosses 980 pixels, switching the panels between side by side
    // and stacked; 990 to 970 re-renders, 970 to 960 does not.
    const bool wide = event->size().width() > 980;
    if (wide != m_wide) {
        m_wide = wide;
        render();
    }
}

void PointagesTab::render()
{
    const ThemePalette &theme = qvtThemeAt(this);
    m_surface->setParent(m_body); // kept across renders, with its state and timer
    // The old content is hidden at once and deleted later; the header was already moved out of it,
    // so the deletion does not take the header along.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget(m_body);
    m_content = content;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const PointagesTabState &s = *m_state;
    // Errors show in a card above the panels; text of only whitespace counts as no error.
    if (!s.error.trimmed().isEmpty()) {
        QFrame *card = pointagesCard(content);
        auto *c = new QVBoxLayout(card);
        QLabel *error = pointagesLabel(s.error, card, 13, 500, theme.danger, "pointagesError");
        error->setWordWrap(true);
        c->addWidget(error);
        layout->addWidget(card);
    }
    // The spinner replaces both panels only while loading with no employees known; once employees
    // exist the panels stay through later loads.
    if (s.loading && s.employees().isEmpty()) {
        auto *spinner = new ProgressRing(32, 3, content);
        spinner->setObjectName(u"pointagesLoading"_s);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        QFrame *team = pointagesCard(content);
        auto *t = new QVBoxLayout(team);
        t->setContentsMargins(14, 14, 14, 14);
        t->addWidget(m_surface);
        m_surface->show();
        // Rebinding the builder makes the header render its panel again, now inside this new card,
        // while its state and timer are kept.
        m_surface->setBuilder([this](bool, QWidget *actions) { return buildTeam(actions); }, surfaceChanged());
        QFrame *historyCard = pointagesCard(content);
        auto *h = new QVBoxLayout(historyCard);
        h->setContentsMargins(14, 14, 14, 14);
        h->addWidget(buildHistory());
        // m_wide picks the direction, and each card gets stretch 1 so the two share the space
        // equally.
        QBoxLayout *panels = m_wide ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                    : static_cast<QBoxLayout *>(new QVBoxLayout);
        panels->setSpacing(10);
        panels->addWidget(team, 1);
        panels->addWidget(historyCard, 1);
        layout->addLayout(panels);
    }
    layout->addStretch(1);
    m_bodyLayout->addWidget(content);
    content->show();
}

QWidget *PointagesTab::buildTeam(QWidget *actions)
{
    const ThemePalette &theme = qvtThemeAt(this);
    auto *panel = new QWidget;
    panel->setObjectName(u"pointagesTeam"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->addWidget(pointagesLabel(u"Équipe"_s, panel, 18, 600, theme.text), 1);
    // actions is null when the header has nothing to offer; otherwise it is reparented into this
    // panel's title row.
    if (actions) {
        actions->setParent(panel);
        header->addWidget(actions, 0, Qt::AlignVCenter);
    }
    layout->addLayout(header);
    layout->addSpacing(8);
    layout->addWidget(qvtCardRule(panel));
    const QList<QVTPointageUser> &users = m_state->employees();
    if (users.isEmpty()) {
        layout->addSpacing(10);
        layout->addWidget(pointagesLabel(u"Aucun utilisateur avec pointage actif"_s, panel, 14, 500,
                                         theme.textMuted, "pointagesTeamEmpty"));
        return panel;
    }
    // Below 600 pixels of window width the chip and buttons stack in a column at the row's end
    // instead of sitting in line.
    const bool roomy = window() && window()->width() >= 600;
    QPointer<PointagesTabState> state(m_state);
    for (qsizetype i = 0; i < users.size(); ++i) {
        const QVTPointageUser &user = users.at(i);
        // stateOf prefers the page's latest read and falls back to the dashboard's data for that
        // employee.
        const PointageUserState us = m_state->stateOf(user);
        auto *row = new QWidget(panel);
        row->setObjectName(u"pointagesRow"_s);
        row->setProperty("userId", user.id);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 9, 0, 9);
        r->setSpacing(10);
        r->addWidget(new PersonAvatar(user.image_url.trimmed(), row, PersonAvatar::WhenBlank::DefaultPicture));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(pointagesLabel(user.name, row, 15, 600, theme.text, "pointagesName"));
        texts->addWidget(
            pointagesLabel(pointageStateSubtitle(us), row, 13, 400, theme.textMuted, "pointagesSubtitle"));
        r->addLayout(texts, 1);

        const QColor chipColor = qvtPointagePillTextColor(us.running, theme.isDark());
        QLabel *chip = pointagesLabel(us.running ? u"travaille actuellement"_s : u"ne travaille pas"_s, row, 11,
                                      600, chipColor, "pointagesChip");
        chip->setStyleSheet(u"color: %1; background: %2; border-radius: 11px; padding: 3px 9px;"_s.arg(
            pointagesCss(chipColor), pointagesCss(qvtAlpha(chipColor, 0.12))));
        chip->setMaximumWidth(132);
        QVTCardActionButton *clock =
            pointagesIconButton(row, u"clock"_s, u"Afficher les horaires de "_s + user.name, [state, user] {
                if (state)
                    qvtLaunch(state->selectUser(user), "Horaires de pointage");
            });
        clock->setObjectName(u"pointagesHistoryButton"_s);
        // busyIds holds the employees whose clocking request is in flight.
        const bool busy = m_state->busyIds.contains(user.id);
        QVTCardActionButton *toggle = pointagesIconButton(
            row, us.running ? u"log-out"_s : u"log-in"_s,
            (us.running ? u"Dépointer "_s : u"Pointer "_s) + user.name, [state, user] {
                if (state)
                    qvtLaunch(state->togglePointage(user), "Pointage");
            });
        toggle->setObjectName(u"pointagesToggleButton"_s);
        QWidget *toggleBox = toggle;
        if (busy) {
            // In flight: a spinner where the icon was, nothing to click.
            toggle->setEnabled(false);
            toggle->hide();
            toggleBox = new QWidget(row);
            toggleBox->setObjectName(u"pointagesToggleBusy"_s);
            toggleBox->setFixedSize(34, 30);
            auto *ring = new ProgressRing(16, 2, toggleBox);
            ring->move(9, 7);
        }
        if (roomy) {
            r->addWidget(chip);
            r->addWidget(clock);
            r->addWidget(toggleBox);
        } else {
            auto *side = new QVBoxLayout;
            side->addWidget(chip, 0, Qt::AlignRight);
            auto *buttons = new QHBoxLayout;
            buttons->addStretch(1);
            buttons->addWidget(clock);
            buttons->addWidget(toggleBox);
            side->addLayout(buttons);
            r->addLayout(side);
        }
        layout->addWidget(row);
        // A rule separates consecutive rows, with none after the last.
        if (i + 1 < users.size()) {
            auto *rule = new QFrame(panel);
            rule->setFixedHeight(1);
            rule->setStyleSheet(u"background: %1;"_s.arg(pointagesCss(theme.border)));
            layout->addWidget(rule);
        }
    }
    return panel;
}

QWidget *PointagesTab::buildHistory()
{
    const ThemePalette &theme = qvtThemeAt(this);
    const PointagesTabState &s = *m_state;
    auto *panel = new QWidget;
    panel->setObjectName(u"pointagesHistory"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *header = new QHBoxLayout;
    // The title is the selected employee's name, or Horaires when that name is blank.
    header->addWidget(pointagesLabel(s.selectedName.trimmed().isEmpty() ? u"Horaires"_s : s.selectedName, panel, 18,
                                     600, theme.text, "pointagesHistoryTitle"),
                      1);
    QVTCardActionButton::Props props;
    props.icon = u"download"_s;
    props.label = u"Télécharger"_s;
    props.style.foreground = theme.text;
    props.style.border = qvtAlpha(theme.text, 0.2);
    props.style.fontSize = 14;
    QPointer<PointagesTabState> state(m_state);
    QPointer<QWidget> self(this);
    props.onPressed = [state, self] {
        if (state)
            qvtLaunch(state->downloadHistory(self), "Export des horaires");
    };
    auto *download = new QVTCardActionButton(props, panel);
    download->setObjectName(u"pointagesDownload"_s);
    // Export needs a selected employee and no export already running; while one runs, a spinner
    // takes the button's place.
    download->setEnabled(s.selectedId > 0 && !s.exporting);
    if (s.exporting) {
        download->hide();
        header->addWidget(new ProgressRing(16, 2, panel));
    } else {
        header->addWidget(download);
    }
    layout->addLayout(header);
    layout->addWidget(qvtCardRule(panel));

    auto *grid = new QGridLayout;
    // The heading grid and the rows grid are separate layouts, so their columns line up only
    // because both use the same 34/22/22/22 stretches.
    grid->setColumnStretch(0, 34);
    grid->setColumnStretch(1, 22);
    grid->setColumnStretch(2, 22);
    grid->setColumnStretch(3, 22);
    const QStringList headings{u"Date"_s, u"Arrivée"_s, u"Départ"_s, u"Durée"_s};
    for (int c = 0; c < headings.size(); ++c)
        grid->addWidget(pointagesLabel(headings[c], panel, 14, 600, theme.text), 0, c,
                        c == 3 ? Qt::AlignRight : Qt::AlignLeft);
    layout->addLayout(grid);
    layout->addWidget(qvtCardRule(panel));

    const auto message = [&](const QString &text) {
        QLabel *label = pointagesLabel(text, panel, 14, 400, theme.textMuted, "pointagesHistoryMessage");
        label->setWordWrap(true);
        layout->addWidget(label);
    };
    // The first matching case wins: loading, then no employee, then history not asked for, then
    // rows, and otherwise an empty period.
    if (s.historyLoading) {
        auto *spinner = new ProgressRing(24, 2.5, panel);
        spinner->setObjectName(u"pointagesHistoryLoading"_s);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (s.selectedId <= 0) {
        message(u"Aucun utilisateur avec pointage actif."_s);
    } else if (!s.historyShown) {
        message(u"Cliquez sur l'icône horloge pour afficher les horaires."_s);
    } else if (!s.history.isEmpty()) {
        auto *rows = new QGridLayout;
        rows->setColumnStretch(0, 34);
        rows->setColumnStretch(1, 22);
        rows->setColumnStretch(2, 22);
        rows->setColumnStretch(3, 22);
        int line = 0;
        for (const PointageHistoryRow &row : s.history) {
            // A blank start or duration shows as --; the departure text comes from the row itself.
            const QStringList cells{row.date, row.start.trimmed().isEmpty() ? u"--"_s : row.start,
                                    row.departureText(),
                                    row.duration.trimmed().isEmpty() ? u"--"_s : row.duration};
            for (int c = 0; c < cells.size(); ++c) {
                QLabel *cell = pointagesLabel(cells[c], panel, 14, 400, theme.textMuted, "pointagesCell");
                rows->addWidget(cell, line, c, c == 3 ? Qt::AlignRight : Qt::AlignLeft);
            }
            ++line;
            auto *rule = new QFrame(panel);
            rule->setFixedHeight(1);
            rule->setStyleSheet(u"background: %1;"_s.arg(pointagesCss(theme.border)));
            rows->addWidget(rule, line++, 0, 1, 4);
        }
        layout->addLayout(rows);
    } else {
        message(u"Aucun pointage pour cet employé sur cette période."_s);
    }
    // The total appears once a loaded history is shown for a real employee, also when that history
    // is empty.
    if (s.historyShown && !s.historyLoading && s.selectedId > 0) {
        layout->addWidget(qvtCardRule(panel));
        auto *total = new QHBoxLayout;
        total->addWidget(pointagesLabel(u"Total de la période"_s, panel, 15, 600, theme.text), 1);
        total->addWidget(
            pointagesLabel(pointageTotalText(s.totalSeconds), panel, 15, 600, theme.text, "pointagesTotal"));
        layout->addLayout(total);
    }
    layout->addStretch(1);
    return panel;
}
