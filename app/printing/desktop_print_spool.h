#pragma once

// This computer's print queues (CUPS): listing the installed queues and
// handing raw printer bytes (ESC/POS, TSPL) to one of them unchanged, through
// the system's command-line print tools run as child processes.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>

// Where the print tools are and how long a print may take; tests change them.
struct QVTDesktopPrintTools
{
    QString lpstat = QStringLiteral("/usr/bin/lpstat");
    QString lp = QStringLiteral("/usr/bin/lp");
    std::chrono::milliseconds limit{15000};
};
QVTDesktopPrintTools &qvtDesktopPrintTools();

// The print tool did not end within the limit (it was terminated).
struct QVTPrintQueueTimeout : std::exception
{
    const char *what() const noexcept override { return "print queue time-out"; }
};

// A print tool that could not be started.
struct QVTPrintToolUnavailable : std::exception
{
    const char *what() const noexcept override { return "print tool could not be started"; }
};

// The names of the installed queues, distinct, in ascending order. Fails with
// QVTApiException("Imprimantes macOS indisponibles.") when the listing tool
// ends with a non-zero code.
QCoro::Task<QStringList> listDesktopPrinters();

// Sends the bytes to the queue as a raw job; completes once the print system
// accepted it. Fails with QVTApiException (the texts of this file),
// QVTPrintQueueTimeout or QVTPrintToolUnavailable. The print command is
// ended in every case.
QCoro::Task<> spoolDesktopPrint(QString queue, QByteArray bytes);

// The queue names of a listing's text.
QStringList qvtParseDesktopPrinterListing(const QString &text);
