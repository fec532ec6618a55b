// The role permissions page.

#include "settings/settings_permissions_tab.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/scroll_place.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "settings/mobile_api_client_users.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The busy indicator of the page while it loads.
QProgressBar *qvtPermissionsBusy(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(u"settingsBusy"_s);
    // A range of 0 to 0 makes an indeterminate bar that keeps moving.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    return bar;
}

QLabel *permissionsTextCell(const QString &text, const QColor &color, qreal size, Qt::Alignment align, int weight,
                            QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text shows role and row names literally. The whole text is also the tooltip, because
    // the Ignored width policy lets the layout cut the label short.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(size * ThemeMetrics::textScale);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setText(text);
    label->setToolTip(text);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An invalid colour, such as the {} the headings pass, sets no style sheet, so the label keeps
    // the colour it inherits.
    if (color.isValid())
        label->setStyleSheet(u"color:%1"_s.arg(color.name(QColor::HexArgb)));
    return label;
}

QWidget *permissionsRule(const QColor &color, QWidget *parent)
{
    auto *rule = new QWidget(parent);
    // A 1 px line in the given colour, drawn between the grid's lines.
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background:%1"_s.arg(color.name(QColor::HexArgb)));
    return rule;
}

// The width a text cell needs to show its text whole (fractions rounded up).
int permissionsTextWidth(const QLabel *label)
{
    // An advance of 47.3 becomes 48, and + 2 gives 50.
    return int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()))) + 2;
}

} // namespace

// ---- check box ---------------------------------------------------------------

PermissionCheckBox::PermissionCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PermissionCheckBox::sizeHint() const
{
    // Fixed at 28 by 28, so every box takes the same room in the grid.
    return {28, 28};
}

void PermissionCheckBox::paintEvent(QPaintEvent *)
{
    const ThemePalette &palette = qvtThemeAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled box, one the user may not edit, is drawn at 38 % opacity.
    if (!isEnabled())
        p.setOpacity(0.38);
    constexpr qreal side = 18;
    // An 18 px box centred in the widget; in a 28 px widget it starts at (5, 5).
    const QRectF box(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.primary);
        p.drawRoundedRect(box, 3, 3);
        qvtPaintIcon(p, box.adjusted(2, 2, -2, -2), u"check"_s, palette.onPrimary);
    } else {
        p.setPen(QPen(palette.textMuted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    // Focus adds a faint rounded ring around the whole widget, not just the box.
    if (hasFocus()) {
        p.setPen(QPen(qvtAlpha(palette.text, 0.3), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

// ---- state -----------------------------------------------------------------

SettingsPermissionsTabState::SettingsPermissionsTabState(QVTMobileApiClient *client, std::function<void()> onSaved,
                                                         QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_onSaved(std::move(onSaved))
{
}

bool SettingsPermissionsTabState::editable() const
{
    // Either flag in the record allows editing; with neither, the boxes are disabled and no save
    // button is added.
    return qvtBool(record.map.value("can_edit"_L1)) || qvtBool(record.map.value("is_admin"_L1));
}

bool SettingsPermissionsTabState::cellValue(const QJsonObject &matrix, const QString &role, const QString &key)
{
    // Looks up the role, then the key in that role's cells; true is passed to qvtBool as its
    // second argument.
    return qvtBool(qvtMap(matrix.value(role)).value(key), true);
}

void SettingsPermissionsTabState::takeRecord(const QVTPermissionsRecord &reply)
{
    record = reply;
    // matrix is a separate copy that the boxes edit; only a load or a save replaces both it and
    // record.
    matrix = qvtMap(reply.map.value("matrix"_L1));
}

// Runs from the constructor while loading is true. An API exception's message becomes the error
// text; any other failure, or no client, keeps the generic text.
QCoro::Task<> SettingsPermissionsTabState::load()
{
    QPointer<SettingsPermissionsTabState> self(this);
    error.clear();
    Q_EMIT changed();
    std::optional<QVTPermissionsRecord> got;
    QString failure = u"Chargement des permissions impossible."_s;
    try {
        if (m_client) {
            auto pending = fetchSettingsPermissions(*m_client);
            got = co_await std::move(pending);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    // The state may be destroyed during the wait, and self ends the method then.
    if (!self)
        co_return;
    loading = false;
    if (got)
        takeRecord(*got);
    else
        error = failure;
    Q_EMIT changed();
}

void SettingsPermissionsTabState::setChecked(const QString &role, const QString &key, bool value)
{
    // QJsonObject holds its values by copy, so the role's cells are taken out, changed and written
    // back. changed() then rebuilds the grid, and the scroll place is kept.
    QJsonObject cells = qvtMap(matrix.value(role));
    cells.insert(key, value);
    matrix.insert(role, cells);
    Q_EMIT changed();
}

QCoro::Task<> SettingsPermissionsTabState::save(QString section)
{
    // A press while a save is running, or with no client, does nothing.
    if (saving || !m_client)
        co_return;
    QPointer<SettingsPermissionsTabState> self(this);
    saving = true;
    Q_EMIT changed();
    std::optional<QVTPermissionsRecord> got;
    QString failure = u"Enregistrement impossible."_s;
    try {
        // The whole matrix is sent, together with the name of the card whose button was pressed.
        auto pending = saveSettingsPermissions(*m_client, matrix, std::move(section));
        got = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    if (!self)
        co_return;
    saving = false;
    // On failure the local ticks stay, so they can be saved again.
    if (!got) {
        Q_EMIT changed();
        qvtShowNotice(parent(), failure, QVTNoticeTone::danger);
        co_return;
    }
    // The reply replaces record and matrix, and onSaved runs last, after the notice.
    takeRecord(*got);
    Q_EMIT changed();
    qvtShowNotice(parent(), u"Permissions mises à jour."_s, QVTNoticeTone::success);
    if (m_onSaved)
        m_onSaved();
}

// ---- page ------------------------------------------------------------------

SettingsPermissionsTab::SettingsPermissionsTab(QVTMobileApiClient *client, std::function<void()> onSaved,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingsPermissionsTab"_s);
    m_state = new SettingsPermissionsTabState(client, std::move(onSaved), this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &SettingsPermissionsTabState::changed, this, &SettingsPermissionsTab::rebuild);
    rebuild();
    // The first rebuild ran with loading true, so the busy bar shows until load() reports.
    qvtLaunch(m_state->load(), "permissions");
}

int SettingsPermissionsTab::layoutKind() const
{
    // 0 on a phone. Otherwise 1 (compact) when each of the two cards would get under 440 px, and 2
    // when not. Example: 900 px of available width gives (900 − 10) / 2 = 445, kind 2; 880 gives
    // 435, kind 1.
    if (qvtIsPhone(this))
        return 0;
    const int available = width() - 2 * ThemeMetrics::spacing;
    return (available - 10) / 2 < 440 ? 1 : 2;
}

void SettingsPermissionsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid is rebuilt only when its layout kind changes, not on every resize.
    if (!m_state->loading && m_state->error.isEmpty() && layoutKind() != m_builtKind)
        rebuild();
}

bool SettingsPermissionsTab::restyleGrid()
{
    // Does nothing and returns false while the busy bar or the error shows; otherwise rebuilds the
    // grid in the current palette.
    if (m_state->loading || !m_state->error.isEmpty())
        return false;
    rebuild();
    return true;
}

void SettingsPermissionsTab::rebuild()
{
    // A grid built again (a box ticked, the theme, the width) keeps its scroll place.
    const int place = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    QVTRebuiltContent rebuilt(m_content, this, m_layout);
    QWidget *content = rebuilt.widget();
    auto *column = new QVBoxLayout(content);
    if (m_state->loading || !m_state->error.isEmpty()) {
        column->addStretch(1);
        if (m_state->loading) {
            column->addWidget(qvtPermissionsBusy(content), 0, Qt::AlignHCenter);
        } else {
            auto *text = new QLabel(m_state->error, content);
            text->setObjectName(u"permissionsError"_s);
            text->setTextFormat(Qt::PlainText);
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            column->addWidget(text);
        }
        column->addStretch(1);
        return;
    }
    // Set only when a grid is built, so resizeEvent compares against the grid on screen.
    m_builtKind = layoutKind();
    const bool phone = m_builtKind == 0;
    const bool compact = m_builtKind == 1;
    const bool editable = m_state->editable();
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(u"permissionsScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll);
    m_scroll = scroll;
    qvtRestoreScrollPlace(scroll, place);
    auto *inner = new QWidget(scroll);
    scroll->setWidget(inner);
    // Phones stack the cards; wider screens put them side by side with equal stretch.
    QBoxLayout *cards = phone ? static_cast<QBoxLayout *>(new QVBoxLayout(inner)) : new QHBoxLayout(inner);
    cards->setContentsMargins(ThemeMetrics::spacing, ThemeMetrics::spacing, ThemeMetrics::spacing,
                              ThemeMetrics::spacing);
    cards->setSpacing(10);
    cards->addWidget(permissionCard(u"Pages"_s, u"pages"_s, editable, compact, phone, inner), 1);
    cards->addWidget(permissionCard(u"Actions & Modules"_s, u"modules"_s, editable, compact, phone, inner), 1);
    // The stretch on a phone keeps the stacked cards at the top.
    if (phone)
        cards->addStretch(1);
}

// Builds one card: a title, a rule, then a grid whose first line holds the role headings and whose
// other lines each hold a row label and one box per role, with a rule between lines. A save button
// follows when the record is editable.
QWidget *SettingsPermissionsTab::permissionCard(const QString &title, const QString &section, bool editable,
                                                bool compact, bool phone, QWidget *parent)
{
    const ThemePalette &palette = qvtThemeAt(this);
    const QVTPermissionsRecord::Members rows = m_state->record.rows(section);
    const QVTPermissionsRecord::Members roles = m_state->record.roles;
    auto *card = new QWidget(parent);
    card->setObjectName(section == u"pages" ? u"permissionsPages"_s : u"permissionsModules"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(permissionsTextCell(title, {}, 18, Qt::AlignLeft, 600, card));
    column->addSpacing(6);
    column->addWidget(permissionsRule(palette.border, card));

    auto *grid = new QWidget(card);
    grid->setObjectName(u"permissionsGrid"_s);
    auto *lines = new QVBoxLayout(grid);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // Compact cards use a smaller font and give the label column a stretch of 2 instead of 3.
    const qreal size = compact ? 10.5 : 12.5;
    const int firstFlex = compact ? 2 : 3;
    // A role's column is never narrower than its heading: the first column
    // gives up the room. Every line takes the same widths, so the columns line up.
    QHash<QString, int> roleWidths;
    // The label gets firstFlex, and each role cell gets stretch 1 with its heading's width as a
    // minimum.
    auto addLine = [&](QWidget *first, const std::function<QWidget *(const QString &role)> &cell) {
        lines->addWidget(permissionsRule(palette.border, grid));
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 6, 0, 6);
        line->addWidget(first, firstFlex);
        for (const auto &role : roles) {
            QWidget *w = cell(role.first);
            w->setMinimumWidth(roleWidths.value(role.first));
            line->addWidget(w, 1);
        }
        lines->addLayout(line);
    };
    for (const auto &role : roles) {
        // Measured on unparented labels that unique_ptr deletes; only their font and text are
        // read.
        std::unique_ptr<QLabel> heading(permissionsTextCell(role.second, {}, size, Qt::AlignHCenter, 600, nullptr));
        roleWidths.insert(role.first, permissionsTextWidth(heading.get()));
    }
    addLine(permissionsTextCell(section == u"pages" ? u"Page"_s : u"Module"_s, {}, size, Qt::AlignLeft, 700, grid),
            [&](const QString &role) {
                QString text;
                for (const auto &member : roles)
                    if (member.first == role)
                        text = member.second;
                auto *label = permissionsTextCell(text, {}, size, Qt::AlignHCenter, 600, grid);
                label->setObjectName(u"permissionsRole"_s);
                return label;
            });
    QPointer<SettingsPermissionsTabState> state(m_state);
    for (const auto &row : rows) {
        const QString key = row.first;
        auto *label = permissionsTextCell(row.second, palette.textMuted, size, Qt::AlignLeft, 400, grid);
        label->setObjectName(u"permissionsLabel"_s);
        // Captures key by reference; addLine calls this at once, within the same pass of the loop,
        // while the connection below copies role and key.
        addLine(label, [&](const QString &role) -> QWidget * {
            auto *holder = new QWidget(grid);
            auto *h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 0, 0, 0);
            auto *box = new PermissionCheckBox(holder);
            box->setObjectName(u"permissionCheck"_s);
            box->setProperty("role", role);
            box->setProperty("permission", key);
            // Each box starts from the state's value and writes every toggle back through
            // setChecked, which rebuilds the grid.
            box->setChecked(m_state->isChecked(role, key));
            box->setEnabled(editable);
            connect(box, &QCheckBox::toggled, this, [state, role, key](bool on) {
                if (state)
                    state->setChecked(role, key, on);
            });
            h->addWidget(box, 0, Qt::AlignCenter);
            return holder;
        });
    }
    lines->addWidget(permissionsRule(palette.border, grid));
    if (phone) {
        // On a phone the grid is 520 px wide inside a sideways scroller. Vertical scrolling is off
        // and the height is the grid's hint plus 16, so the whole height shows and only horizontal
        // scrolling remains.
        grid->setFixedWidth(520);
        auto *sideways = new QScrollArea(card);
        sideways->setObjectName(u"permissionsSideways"_s);
        sideways->setFrameShape(QFrame::NoFrame);
        sideways->setWidgetResizable(false);
        sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sideways->setWidget(grid);
        grid->adjustSize();
        sideways->setFixedHeight(grid->sizeHint().height() + 16);
        column->addWidget(sideways);
    } else {
        column->addWidget(grid);
    }
    if (editable) {
        column->addSpacing(10);
        // Each card has its own button that shows saving as busy and sends the matrix with this
        // card's section.
        auto *saveButton = new SettingsSaveButton({.label = u"Enregistrer"_s,
                                                   .busy = m_state->saving,
                                                   .onPressed =
                                                       [state, section] {
                                                           if (state)
                                                               qvtLaunch(state->save(section), "permissions save");
                                                       }},
                                                  card);
        saveButton->setObjectName(section == u"pages" ? u"permissionsSavePages"_s : u"permissionsSaveModules"_s);
        column->addWidget(saveButton);
    }
    // Keeps the card's parts at the top when the two side-by-side cards differ in height.
    column->addStretch(1);
    return card;
}
