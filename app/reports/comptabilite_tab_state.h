#pragma once

// The accounting page's data side: its inputs from the shell, the period rule
// that decides when it reloads, the record of the period, the CSV export
// saved byte for byte, the print decision (the backend's print dispatch or
// the browser) and the periodic Z preview.

#include "reports/compta_record.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVTMobileApiClient;

struct ComptabiliteTabInputs
{
    QVTMobileApiClient *client = nullptr;
    QString periodStart; // YYYY-MM-DD HH:MM:SS, the first business day's service start
    QString periodEnd;   // YYYY-MM-DD HH:MM:SS, midnight of the last business day
    QString serviceTime; // H:MM:SS
    QString periodLabel; // the shell's label of the period
    bool shellFlag = true;
    std::function<void()> onPeriod; // opens the shell's period dialog
};

// Both dates, or both empty.
struct ComptaRangeYmd
{
    QString start;
    QString end;
    bool operator==(const ComptaRangeYmd &) const = default;
};

// Where a print goes.
enum class ComptaPrintRoute { Dispatch, Browser };
// The route of a print address and mode: the four print views always go to
// the dispatch; otherwise "agent" and "expedy" do, anything else opens in the
// browser.
ComptaPrintRoute qvtComptaPrintRoute(const QString &address, const QString &mode);

class ComptabiliteTabState : public QObject
{
    Q_OBJECT
public:
    // context: the page, for dialogs and notices.
    ComptabiliteTabState(ComptabiliteTabInputs inputs, QWidget *context, QObject *parent = nullptr);

    bool loading = true;
    bool exporting = false;
    QString error;
    QVTComptaResult record;
    QString lastRangeKey;

    const ComptabiliteTabInputs &inputs() const { return m_inputs; }
    // Trimmed start, end and service time, then "1", joined with "|".
    QString rangeKey() const;
    ComptaRangeYmd selectedRangeYmd() const;

    // The first load.
    void start();
    // New inputs: a reload when the range key changed.
    void setInputs(ComptabiliteTabInputs inputs);
    // Silent: no change until the answer, and a failure keeps what is shown.
    QCoro::Task<> refresh(bool silent = false);
    QCoro::Task<> downloadExport(QString link);
    // Opens an http(s) address in the browser; a refusal says so.
    void openLink(const QString &link);
    QCoro::Task<> openPrint(QString address, QString mode);
    QCoro::Task<> openPeriodicTicket(QString address);

Q_SIGNALS:
    void changed();

private:
    // Opens the address (or, without one, the print address) in the
    // browser; false when it could not be opened.
    bool openInBrowser(const QString &address);

    ComptabiliteTabInputs m_inputs;
    QPointer<QWidget> m_context;
};
