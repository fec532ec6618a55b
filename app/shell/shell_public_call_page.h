#pragma once

// Plugs the public call screen into the home shell: the call board's
// shortcut that opens the customer screen, and settings page 36
// "Écran d’appel".
void qvtInstallPublicCallScreen();

class HomeShellState;
class ShellPublicCallScreen;

// The shell's public call screen part (null when none was installed).
ShellPublicCallScreen *qvtShellPublicCallScreen(const HomeShellState &state);
