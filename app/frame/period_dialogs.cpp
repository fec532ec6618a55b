/*
 * Holds the rules of the period dialog and builds its content. PeriodSelection keeps a reference
 * day, a preset and the first and last days, and applies quick choices or picked days.
 * PeriodDialogBody shows three quick choices and two day buttons, all drawn by PeriodChoice, and
 * redraws them from the selection after each tap. Day taps open the date picker through the
 * replaceable qvtPeriodDatePicker hook; the default hook shows a calendar panel. "Appliquer" pops
 * the dialog with the selection in a QVariant.
 */
#include "frame/period_dialogs.h"

#include "client/date_time_text.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

std::optional<QString> qvtPresetPeriodLabel(const QString &preset)
{
    // Matching is on the trimmed, lower-cased text, so " LAST7 " gets the seven-day label.
    const QString key = preset.trimmed().toLower();
    if (key == u"today")
        return u"Aujourd’hui"_s;
    if (key == u"last7")
        return u"7 derniers jours"_s;
    if (key == u"last30")
        return u"30 derniers jours"_s;
    return std::nullopt;
}

std::optional<QDate> qvtPerteParseYmd(const QString &text)
{
    // Compiled once; the anchors demand exactly 4-2-2 digits, so "2024-2-5" gives none.
    static const QRegularExpression ymd(u"^([0-9]{4})-([0-9]{2})-([0-9]{2})$"_s);
    const QRegularExpressionMatch match = ymd.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // Built as a calendar does: months and days past their range roll over.
    const QDate day = QDate(match.captured(1).toInt(), 1, 1)
                          .addMonths(match.captured(2).toInt() - 1)
                          .addDays(match.captured(3).toInt() - 1);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

// ---- selection ------------------------------------------------------------------------------

void PeriodSelection::choose(const QString &quickPreset)
{
    // Exact, case-sensitive keys. With a reference of 10 March, "last7" gives 4–10 March, which is
    // seven days including the reference.
    if (quickPreset == "today"_L1) {
        first = reference;
        last = reference;
    } else if (quickPreset == "last7"_L1) {
        first = reference.addDays(-6);
        last = reference;
    } else if (quickPreset == "last30"_L1) {
        first = reference.addDays(-29);
        last = reference;
    } else {
        // An unknown preset changes neither the days nor the preset.
        return;
    }
    preset = quickPreset;
}

void PeriodSelection::pickFirst(const QDate &day)
{
    first = day;
    preset = u"custom"_s;
    // Keeps first ≤ last: with 5–8 set, picking 12 as the first day gives 12–12.
    if (last < first)
        last = day;
}

void PeriodSelection::pickLast(const QDate &day)
{
    last = day;
    preset = u"custom"_s;
    if (last < first)
        first = day;
}

QString PeriodSelection::storedPreset() const
{
    // Any other value, including empty, is stored as "custom".
    if (preset == "today"_L1 || preset == "last7"_L1 || preset == "last30"_L1)
        return preset;
    return u"custom"_s;
}

// ---- date picker ----------------------------------------------------------------------------

namespace {

// The calendar: a month grid (French) with "Annuler" and "OK".
QWidget *datePickerPanel(DialogRoute *, QDate initial)
{
    // Pops its route with a QDate on "OK" or on a day's activation, and with no value on
    // "Annuler".
    auto *panel = new QWidget;
    panel->setObjectName(u"periodDatePicker"_s);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(u"#periodDatePicker { background: %1; border-radius: %2px; }"_s.arg(
        KitColor::white.name(), QString::number(ThemeMetrics::dialogRadius)));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    auto *calendar = new QCalendarWidget(panel);
    calendar->setObjectName(u"periodCalendar"_s);
    calendar->setLocale(QLocale(QLocale::French, QLocale::France));
    // Days outside this range cannot be picked on the grid.
    calendar->setMinimumDate(QDate(2020, 1, 1));
    calendar->setMaximumDate(QDate(2100, 12, 31));
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Days are chosen on the grid. The toolkit's typed-date box is left off:
    // when the calendar goes while that box shows (a digit typed, then
    // "Annuler" within the box's delay), the toolkit never frees its parser.
    calendar->setDateEditEnabled(false);
    calendar->setMinimumSize(320, 260);
    layout->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    OutlineSiteBtn::Props cancel;
    cancel.label = u"Annuler"_s;
    cancel.fontSize = 15;
    cancel.onTap = [panel] { qvtPopDialog(panel); };
    SolidSiteBtn::Props ok;
    ok.label = u"OK"_s;
    ok.fontSize = 15;
    ok.onTap = [panel, calendar] { qvtPopDialog(panel, QVariant(calendar->selectedDate())); };
    buttons->addWidget(new OutlineSiteBtn(cancel, panel), 1);
    buttons->addWidget(new SolidSiteBtn(ok, panel), 1);
    layout->addLayout(buttons);
    // Double-clicking or pressing Enter on a day closes the picker with that day at once.
    QObject::connect(calendar, &QCalendarWidget::activated, panel,
                     [panel](QDate day) { qvtPopDialog(panel, QVariant(day)); });
    return panel;
}

QCoro::Task<std::optional<QDate>> showPlatformDatePicker(QWidget *context, QDate initial)
{
    BlurDialogOptions options;
    // The calendar opens without blurring what lies behind it.
    options.blurBackdrop = false;
    QCoro::Task<std::optional<QDate>> shown = qvtShowBlurDialogFor<QDate>(
        context, [initial](DialogRoute *route) { return datePickerPanel(route, initial); }, options);
    const std::optional<QDate> picked = co_await std::move(shown);
    // A cancel, a missing value or an invalid date all come back as none.
    if (!picked || !picked->isValid())
        co_return std::nullopt;
    co_return *picked;
}

} // namespace

PeriodDatePicker &qvtPeriodDatePicker()
{
    // Callers read the hook on each use, so a function assigned to this reference takes effect on
    // the next pick.
    static PeriodDatePicker picker = showPlatformDatePicker;
    return picker;
}

// ---- dialog ---------------------------------------------------------------------------------

// One choice of the dialog: a quick choice (filled in ink when selected, on
// a light tint otherwise) or a day (outlined in ink, bold while custom).
class PeriodChoice : public TapWidget
{
public:
    // The day flag, fixed here, chooses between the outlined day style and the filled quick-choice
    // style.
    PeriodChoice(bool day, QWidget *parent)
        : TapWidget(parent)
        , m_day(day)
    {
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(ThemeMetrics::buttonRadius);
        setFixedHeight(44);
        setMinimumWidth(60);
    }
    void setChoice(const QString &label, bool marked)
    {
        m_label = label;
        m_marked = marked;
        setAccessibleName(label);
        update();
    }
    QString label() const { return m_label; }
    bool marked() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 0.75 inset keeps the 1.2 px outline inside the widget's rectangle.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath path;
        path.addRoundedRect(box, ThemeMetrics::buttonRadius, ThemeMetrics::buttonRadius);
        QColor textColor = KitColor::navy;
        if (m_day) {
            p.setPen(QPen(KitColor::ink, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            textColor = KitColor::ink;
        } else if (m_marked) {
            p.fillPath(path, KitColor::ink);
            textColor = KitColor::onInk;
        } else {
            p.fillPath(path, KitColor::paleFill);
        }
        p.setPen(textColor);
        // Day buttons are bold (700) only while marked as custom, else 500; quick choices always
        // use 600.
        p.setFont(qvtFontIn(this, 15, m_day ? (m_marked ? 700 : 500) : 600));
        const QRectF textBox = box.adjusted(8, 0, -8, 0);
        // Elided to the box less 8 px on each side, so long day labels end in an ellipsis.
        p.drawText(textBox, Qt::AlignCenter,
                   p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(textBox.width())));
        // The ripple is drawn last, over the fill and the text.
        paintRipple(p, box);
    }

private:
    bool m_day = false;
    QString m_label;
    bool m_marked = false;
};

PeriodDialogBody::PeriodDialogBody(PeriodSelection selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
{
    setObjectName(u"periodDialogBody"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *quick = new QHBoxLayout;
    quick->setSpacing(8);
    // The layout is captured by reference, so the helper is used only within this constructor.
    const auto quickChoice = [&](const QString &preset, const QString &name) {
        auto *choice = new PeriodChoice(false, this);
        choice->setObjectName(name);
        choice->setTapAction([this, preset] {
            m_selection.choose(preset);
            refresh();
        });
        quick->addWidget(choice, 1);
        return choice;
    };
    m_today = quickChoice(u"today"_s, u"periodToday"_s);
    m_last7 = quickChoice(u"last7"_s, u"periodLast7"_s);
    m_last30 = quickChoice(u"last30"_s, u"periodLast30"_s);
    layout->addLayout(quick);

    auto *days = new QHBoxLayout;
    days->setSpacing(8);
    m_firstDay = new PeriodChoice(true, this);
    m_firstDay->setObjectName(u"periodFirstDay"_s);
    m_firstDay->setTapAction([this] { pickDay(true); });
    m_lastDay = new PeriodChoice(true, this);
    m_lastDay->setObjectName(u"periodLastDay"_s);
    m_lastDay->setTapAction([this] { pickDay(false); });
    days->addWidget(m_firstDay, 1);
    days->addWidget(m_lastDay, 1);
    layout->addLayout(days);

    layout->addSpacing(4);
    SolidSiteBtn::Props apply;
    apply.label = u"Appliquer"_s;
    // The selection is copied into a QVariant, which needs the Q_DECLARE_METATYPE in the header.
    apply.onTap = [this] { qvtPopDialog(this, QVariant::fromValue(m_selection)); };
    auto *applyButton = new SolidSiteBtn(apply, this);
    applyButton->setObjectName(u"periodApply"_s);
    layout->addWidget(applyButton);
    // The first draw shows the marks and days of the selection passed in.
    refresh();
}

void PeriodDialogBody::refresh()
{
    // A quick preset marks only its own choice; "custom" marks both day buttons; any other preset
    // marks nothing.
    const QString preset = m_selection.preset;
    m_today->setChoice(u"Aujourd’hui"_s, preset == "today"_L1);
    m_last7->setChoice(u"7 jours"_s, preset == "last7"_L1);
    m_last30->setChoice(u"30 jours"_s, preset == "last30"_L1);
    const bool custom = preset == "custom"_L1;
    // Days are shown as midnight date-times through qvtDisplayDay.
    m_firstDay->setChoice(u"Du "_s + qvtDisplayDay(QDateTime(m_selection.first, QTime(0, 0))), custom);
    m_lastDay->setChoice(u"Au "_s + qvtDisplayDay(QDateTime(m_selection.last, QTime(0, 0))), custom);
}

void PeriodDialogBody::pickDay(bool first)
{
    // While a picker is open, taps on either day button are ignored.
    if (m_picking)
        return;
    m_picking = true;
    // Nobody awaits this: it ends here whatever happens.
    [](QPointer<PeriodDialogBody> self, bool first) -> QCoro::Task<> {
        std::optional<QDate> picked;
        try {
            const QDate initial = first ? self->m_selection.first : self->m_selection.last;
            QCoro::Task<std::optional<QDate>> shown = qvtPeriodDatePicker()(self, initial);
            picked = co_await std::move(shown);
        } catch (...) {
            picked.reset();
        }
        // If the body was destroyed while the picker was open, nothing is touched.
        if (!self)
            co_return;
        self->m_picking = false;
        // On a cancel the selection and the display stay as they were.
        if (!picked || !picked->isValid())
            co_return;
        if (first)
            self->m_selection.pickFirst(*picked);
        else
            self->m_selection.pickLast(*picked);
        self->refresh();
    }(QPointer(this), first);
}

QWidget *qvtPeriodDialog(const PeriodSelection &selection)
{
    WhiteSiteDialog::Props props;
    props.title = u"Période"_s;
    // The dialog is at most 460 wide; the body starts without a parent and is handed over through
    // props.child.
    props.maxWidth = 460;
    props.child = new PeriodDialogBody(selection);
    auto *dialog = new WhiteSiteDialog(props);
    dialog->setObjectName(u"periodDialog"_s);
    return dialog;
}
