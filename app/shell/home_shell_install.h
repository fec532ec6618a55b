#pragma once

// Plugs the home shell into the session gate (its home-shell destination)
// and, unless the frame installed its own, the route a signed-out shell takes:
// the shell is replaced where it stands by the gate's login screen.
void qvtInstallHomeShell();
