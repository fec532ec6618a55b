#pragma once

// The support card's part of the home shell's state: the establishment's
// support identifier, a short-lived code counted down second by second and
// renewed when it runs out, the service's state and the line the card's
// picture dials. The shell reaches it as state.support().

#include "backoffice/support_code.h"
#include "frame/shell_part.h"

#include <QString>

#include <chrono>

class QTimer;

class ShellSupport : public ShellPart
{
    Q_OBJECT
public:
    explicit ShellSupport(ShellPartHost &host, QObject *parent = nullptr);

    QString supportIdentifier = QStringLiteral("------");
    QString supportCode = QStringLiteral("----");
    int supportSecondsLeft = 0;
    QTimer *supportTimer = nullptr;
    bool supportLoading = false;
    bool supportOpen = true;
    QString supportStatusLabel = QStringLiteral("ouvert");
    QString supportPhone = qvtDefaultSupportPhone();
    QString supportImageUrl;
    // The countdown's period: a second (tests shorten it).
    std::chrono::milliseconds supportTickPeriod{1000};

    QCoro::Task<> loadSupportModule();
    void startSupportTick();
    void stopSupportTick();
    QString supportTimerLabel() const;
    static QString supportPad2(int value);
    QCoro::Task<> callSupportPhone();
    // A support code is shown (neither blank nor "----").
    bool supportCodeActive() const;
    // The card shows the timer line: a code is shown and its countdown runs
    // (or has time left).
    bool supportTimerShown() const;
    // One tick of the countdown.
    void supportTick();

    void shellDisposed() override { stopSupportTick(); }
};
