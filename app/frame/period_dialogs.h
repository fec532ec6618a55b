#pragma once

// The "Période" dialog of the orders and losses periods: its selection (a
// reference day, a preset and the first and last days), the rules of its
// choices, and the dialog content, which closes with the selection when it
// is applied and with nothing otherwise. The shell's period operations open
// it (app/shell/home_shell_periods.cpp).

#include <QCoro/QCoroTask>
#include <QDate>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PeriodChoice;
class SolidSiteBtn;

// "YYYY-MM-DD" (trimmed) as a calendar day, with no range test (2024-02-30
// reads as 1 March 2024); anything else, none.
std::optional<QDate> qvtPerteParseYmd(const QString &text);

// The label of a preset period ("today", "last7", "last30"; trimmed, any
// case): "Aujourd’hui", "7 derniers jours", "30 derniers jours"; none for
// any other preset.
std::optional<QString> qvtPresetPeriodLabel(const QString &preset);

// One opening's choice of days. Presets: "today", "last7", "last30", "custom".
struct PeriodSelection
{
    QDate reference;
    QString preset = QStringLiteral("today");
    QDate first;
    QDate last;

    // The days of a quick choice ("today", "last7", "last30") counted back
    // from the reference day; any other preset leaves the days as they are.
    void choose(const QString &quickPreset);
    // A day from the date picker: the preset becomes "custom"; when the days
    // would cross, the other day moves onto the picked one.
    void pickFirst(const QDate &day);
    void pickLast(const QDate &day);
    // The preset as it is stored: a quick choice's key, else "custom".
    QString storedPreset() const;

    bool operator==(const PeriodSelection &) const = default;
};
Q_DECLARE_METATYPE(PeriodSelection)

// The platform's date picker over a widget: the initial day, days from
// 1 January 2020 to 31 December 2100; none when cancelled. Tests replace it.
using PeriodDatePicker = std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, QDate initial)>;
PeriodDatePicker &qvtPeriodDatePicker();

// The dialog's body: the three quick choices, the two days and "Appliquer".
// Every tap changes its selection and redraws it.
class PeriodDialogBody : public QWidget
{
    Q_OBJECT
public:
    explicit PeriodDialogBody(PeriodSelection selection, QWidget *parent = nullptr);
    const PeriodSelection &selection() const { return m_selection; }

private:
    void refresh();
    void pickDay(bool first);
    PeriodSelection m_selection;
    PeriodChoice *m_today = nullptr;
    PeriodChoice *m_last7 = nullptr;
    PeriodChoice *m_last30 = nullptr;
    PeriodChoice *m_firstDay = nullptr;
    PeriodChoice *m_lastDay = nullptr;
    bool m_picking = false;
};

// The dialog frame "Période" holding the body; "Appliquer" closes its route
// with the selection (a PeriodSelection in the QVariant).
QWidget *qvtPeriodDialog(const PeriodSelection &selection);
