#pragma once

// HACCP labels: the preview "Étiquette HACCP" laid out like the printed
// label, and its print (the backend composes the print instruction, the print
// dispatch carries it out). Two kinds: the label of a thermal process and the
// DLC label of a product with its lots. The data come from the backend and
// are shown and sent as they are, with their own defaults.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVTMobileApiClient;
class QLabel;
class SolidSiteBtn;

// The seven values of a thermal label.
struct HygieneThermalLabel
{
    QString type;
    QString productName;
    QString startedAt;
    QString endedAt;
    QString status;
    QString operatorName;
    QString printedAt;
};
// For the preview every blank value shows "-"; the print request sends a
// blank product and printing time as "" and the others as "-".
HygieneThermalLabel qvtThermalLabelForPreview(const QJsonObject &data);
HygieneThermalLabel qvtThermalLabelForPrint(const QJsonObject &data);

// The six values of a DLC label (type "-" when blank, the others "").
struct HygieneDlcLabel
{
    QString type;
    QString productName;
    QStringList lots; // the texts of a "lots" list, trimmed, blanks dropped
    QString dlc;
    QString operatorName;
    QString printedAt;
};
HygieneDlcLabel qvtDlcLabelFromData(const QJsonObject &data);
// The lots joined by ", ", "-" when there is none.
QString qvtDlcLotsText(const QStringList &lots);

// Asks the backend for the label's print instruction and carries it out:
// none when every printer printed, a warning when some failed; fails when
// nothing printed (or the request is refused).
QCoro::Task<std::optional<QString>> printThermalLabel(QVTMobileApiClient &client, QJsonObject data);
QCoro::Task<std::optional<QString>> printDlcLabel(QVTMobileApiClient &client, QJsonObject data);

// One line of the thermal preview: the label at the left in small type, the
// value at the right in bold, each on half the width.
QWidget *labelPrintLine(const QString &label, const QString &value, QWidget *parent = nullptr);

// What a preview needs of whoever opens it (the home shell).
struct HygieneLabelHost
{
    QPointer<QVTMobileApiClient> client;
    QPointer<QWidget> context;      // where the dialog opens and notices show
    std::function<bool()> alive;    // the opener is still there
};

// The preview's body: the label box and the button "Imprimer l'étiquette".
class HygieneLabelPreview : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Thermal, Dlc };
    HygieneLabelPreview(Kind kind, QJsonObject data, HygieneLabelHost host, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    bool printing() const { return m_printing; }
    SolidSiteBtn *printButton() const { return m_button; }
    // The texts of the label box, top to bottom (tests, screenshots).
    QStringList labelTexts() const;
    // "Imprimer l'étiquette".
    void print();

private:
    void setPrinting(bool printing);
    static QCoro::Task<> runPrint(QPointer<HygieneLabelPreview> self, Kind kind, QJsonObject data,
                                  HygieneLabelHost host);
    Kind m_kind;
    QJsonObject m_data;
    HygieneLabelHost m_host;
    SolidSiteBtn *m_button = nullptr;
    QWidget *m_box = nullptr;
    bool m_printing = false;
};

// Shows the preview; completes when it closes.
QCoro::Task<> qvtOpenThermalLabelPreview(HygieneLabelHost host, QJsonObject data);
QCoro::Task<> qvtOpenDlcLabelPreview(HygieneLabelHost host, QJsonObject data);
