/*
 * Builds the sidebar's support card: a title with a status pill, two centred halves for the
 * identifier and the code divided by a thin rule, an optional countdown line, and a tappable
 * picture that launches the support call. The constructor lays out the widgets once and connects
 * the state's changed signal to refresh. Refresh rewrites the texts, colours, timer visibility,
 * picture URL and the card's frame style from the state's support fields. The label helper and
 * refresh both skip setStyleSheet when the sheet has not changed, because refresh runs on every
 * state change.
 */
#include "support_card.h"

#include "backoffice/shell_support.h"
#include "frame/article_image.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Creates a label with the given font, and sets the object name only when one is passed.
QLabel *textLabel(QWidget *parent, const QFont &font, const QString &name = {})
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Appends any extra declarations after the colour and transparent background. The sheet is applied
// only when it differs from the label's current one, so repeated refreshes with the same colours
// leave it untouched.
void setColour(QLabel *label, const QColor &colour, const QString &extra = {})
{
    const QString style = u"color: %1; background: transparent;%2"_s.arg(colour.name(QColor::HexArgb), extra);
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

} // namespace

SupportCard::SupportCard(HomeShellState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"supportCard"_s);
    setAttribute(Qt::WA_StyledBackground);
    const ThemePalette &theme = qvtThemeAt(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *title = textLabel(this, qvtFontIn(this, 14, 800));
    title->setText(u"Support"_s);
    setColour(title, theme.text);
    head->addWidget(title, 1);
    m_pill = textLabel(this, qvtFontIn(this, 12, 700), u"supportStatusPill"_s);
    head->addWidget(m_pill, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(8);

    auto *halves = new QHBoxLayout;
    halves->setSpacing(8);
    // The lambda fills the referenced member pointer, so the two calls below set m_identifier and
    // m_code. Each half gets stretch 1, so the two share the width equally.
    const auto half = [&](QLabel *&value, const QString &caption, const QString &name) {
        auto *box = new QVBoxLayout;
        box->setSpacing(0);
        value = textLabel(this, qvtFontIn(this, 18, 800), name);
        value->setAlignment(Qt::AlignCenter);
        auto *under = textLabel(this, qvtFontIn(this, 13));
        under->setText(caption);
        under->setAlignment(Qt::AlignCenter);
        setColour(under, theme.textMuted);
        box->addWidget(value);
        box->addWidget(under);
        halves->addLayout(box, 1);
    };
    half(m_identifier, u"Identifiant"_s, u"supportIdentifier"_s);
    auto *line = new QWidget(this);
    // A 1×26 divider between the two halves, centred vertically.
    line->setFixedSize(1, 26);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(u"background: %1;"_s.arg(theme.border.name(QColor::HexArgb)));
    halves->addWidget(line, 0, Qt::AlignVCenter);
    half(m_code, u"code"_s, u"supportCode"_s);
    column->addLayout(halves);

    // A separate 6-high spacer that refresh hides together with the timer, so no gap remains when
    // no countdown shows.
    m_timerGap = new QWidget(this);
    m_timerGap->setFixedHeight(6);
    column->addWidget(m_timerGap);
    m_timer = textLabel(this, qvtFontIn(this, 11, 500), u"supportTimer"_s);
    m_timer->setAlignment(Qt::AlignCenter);
    setColour(m_timer, theme.textMuted);
    column->addWidget(m_timer);

    m_picture = new WidthPicture(this);
    m_picture->setObjectName(u"supportPicture"_s);
    // m_state is a QPointer, so it is checked when the tap happens rather than when the action is
    // set.
    m_picture->setTapAction([this] {
        if (m_state)
            qvtLaunch(m_state->support().callSupportPhone(), "Appel du support");
    });
    // The 8 above the picture is part of its box, so that a picture that
    // cannot load takes no room at all.
    auto *pictureBox = new QVBoxLayout;
    pictureBox->setContentsMargins(0, 8, 0, 0);
    pictureBox->addWidget(m_picture);
    column->addLayout(pictureBox);

    // Without a state the card stays empty, because refresh returns at once.
    if (m_state)
        connect(m_state, &HomeShellState::changed, this, &SupportCard::refresh);
    refresh();
}

void SupportCard::refresh()
{
    if (!m_state)
        return;
    const ThemePalette &theme = qvtThemeAt(this);
    // The border turns navy on the tickets and help-centre pages and uses the theme border
    // everywhere else.
    const bool helpPage = m_state->page == ShellPage::Tickets || m_state->page == ShellPage::HelpCenter;
    const QString style = u"#supportCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        theme.background.name(QColor::HexArgb), (helpPage ? KitColor::navy : theme.border).name(QColor::HexArgb));
    // m_style caches the last sheet, so the whole card is restyled only when its colours or the
    // page really change.
    if (style != m_style) {
        m_style = style;
        setStyleSheet(style);
    }

    // The pill is green when support is open and red otherwise, with a background of the same
    // colour at 10% alpha.
    const QColor pill = m_state->support().supportOpen ? KitColor::green : KitColor::red;
    m_pill->setText(m_state->support().supportStatusLabel);
    setColour(m_pill, pill,
              u" background: %1; border-radius: 9px; padding: 2px 8px;"_s.arg(qvtAlpha(pill, 0.1).name(QColor::HexArgb)));

    const bool active = m_state->support().supportCodeActive();
    m_identifier->setText(m_state->support().supportIdentifier);
    setColour(m_identifier, theme.text);
    m_code->setText(m_state->support().supportCode);
    // The code is shown muted whenever supportCodeActive is false.
    setColour(m_code, active ? theme.text : theme.textMuted);
    const bool timed = m_state->support().supportTimerShown();
    m_timerGap->setVisible(timed);
    m_timer->setVisible(timed);
    if (timed)
        m_timer->setText(m_state->support().supportTimerLabel());
    // The URL is passed again on every refresh, whether or not it changed.
    m_picture->setUrl(m_state->support().supportImageUrl);
}
