#pragma once

// Plugs the call board into the home shell: its part of the shell's state
// and page 6 "Appel".
void qvtInstallCallBoard();

class HomeShellState;
class ShellCallBoard;
class QWidget;

// The shell's call-board part (null when none was installed).
ShellCallBoard *qvtShellCallBoard(const HomeShellState &state);
// The ready flash over the whole shell while page 6 is shown and the flash is
// on: made, placed and raised, or dropped (overlay is the one held so far).
QWidget *qvtPlaceCallReadyFlash(const HomeShellState &state, QWidget *shell, QWidget *overlay);
