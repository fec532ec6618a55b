#pragma once

class HostMessenger;
class MainWindow;

// Registers the three channels on the messenger, in this order:
// "quorvante/desktop_updates" (to the current AppDelegate, looked up at every
// call; not implemented without one), "quorvante/desktop_window" and
// "quorvante/audio" (both hold the window weakly: a call after the window has
// gone touches nothing).
void registerHostChannels(HostMessenger &messenger, MainWindow *window);
