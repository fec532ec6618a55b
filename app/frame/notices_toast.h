#pragma once

// The toast of a notice (client/notices.h decides what is shown): a widget
// over the whole window, sliding in and out, one at a time. It stands above
// the dialogs of its window and their backdrops, also those opened while it
// shows.

#include <QtGlobal>

class QWidget;

// Makes the toast the notices' presenter; the program does it at start-up.
void qvtInstallNoticeToast();

// Removes the current notice at once, without animation; nothing without one.
void qvtDismissNotice();

// Puts the current notice, when it stands on that window, back on top of
// what opened over the window after it (a dialog and its backdrop). The
// update barrier, which watches its window, raises itself over it again.
void qvtRaiseNotice(const QWidget *window);

// Layout: compact (a bar along the bottom edge) when the window's shortest
// side is below 700 or unknown (an empty size); else a wide card whose width
// is at most the window width less 30 (1200 less 30 when unknown), a limit
// never below 260.
bool qvtNoticeIsCompact(int windowWidth, int windowHeight);
int qvtNoticeCardMaxWidth(int windowWidth);

// The current notice's widget (object name "qvtNotice"), or null. For tests
// and for screens that must keep clear of it.
QWidget *qvtCurrentNotice();

// Durations in milliseconds; tests shorten them.
struct QVTNoticeTimings
{
    int visibleMs = 3000; // until it hides by itself
    int slideMs = 220;    // slide in, slide out, and removal after hiding
};
QVTNoticeTimings &qvtNoticeTimings();
