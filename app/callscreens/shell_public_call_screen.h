#pragma once

// The public call screen's part of the home shell's state: opening the
// customer screen from the call board's top-bar shortcut. The flag stays set
// while the screen is being opened and while it is shown, so that another
// press does nothing; closing it reads the call board again, silently.

#include "frame/shell_part.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class PublicCallScreenPage;
class QWidget;

class ShellPublicCallScreen : public ShellPart
{
    Q_OBJECT
public:
    static constexpr int callBoardPage = 6;

    explicit ShellPublicCallScreen(ShellPartHost &host, QObject *parent = nullptr);

    // ---- what the shell tells the part (set by its installer) ----------------------
    std::function<bool()> isLocked;              // the idle lock is on
    std::function<bool()> canOpenCallBoard;      // page 6 allowed
    std::function<qint64()> entreprise;          // the signed-in establishment
    std::function<QWidget *()> navigatorContext; // a widget in the shell's navigator
    std::function<QCoro::Task<>()> refreshCallBoard; // silent

    // ---- fields ---------------------------------------------------------------------
    bool openingPublicCallScreen = false;
    QPointer<PublicCallScreenPage> page; // the screen while it is shown

    // ---- operations -----------------------------------------------------------------
    QCoro::Task<> openPublicCallScreen();

    void shellDisposed() override;

private:
    bool m_disposed = false;
};
