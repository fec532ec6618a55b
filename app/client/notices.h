#pragma once

// Notices: the one way the program reports a result or an error to the user.
// A short toast over the whole window, one at a time, for 3 s, coloured by
// its tone; the tone is the caller's or inferred from the French wording, a
// few messages are rewritten to a fixed wording and a few are never shown.
//
// The rules are free functions (tested with tables). The toast itself is a
// widget of the frame (frame/notice_toast.h), which installs itself as the
// presenter at start-up: this layer only decides what is shown and how.

#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

class QObject;

enum class QVTNoticeTone { success, warning, danger };

// Background colour of a notice.
QRgb qvtNoticeBackground(QVTNoticeTone tone);
// Colour of its text.
inline constexpr QRgb kQvtNoticeTextColor = 0xFF111929;

// ---- rules ----------------------------------------------------------------

// Trimmed, every run of white space as one space, lower case.
QString qvtNoticeNormalize(const QString &text);
// The text shown for a message (its fixed rewrites, else the message trimmed).
QString qvtNoticeNormalizeMessage(const QString &message);
// Whether a display text is never shown (applied to its normalised form).
bool qvtNoticeShouldSkip(const QString &displayText);
// The tone inferred from a display text (applied to its normalised form).
QVTNoticeTone qvtNoticeInferTone(const QString &displayText);
// The tone a notice takes: danger for marketplace and offline errors whatever
// the caller asked, else the caller's tone, else the inferred one.
QVTNoticeTone qvtNoticeEffectiveTone(const QString &message, std::optional<QVTNoticeTone> tone);

// ---- showing ----------------------------------------------------------------

// What puts a notice on screen over the window of a context widget: the
// display text (already rewritten) and its effective tone. The frame installs
// its toast (qvtInstallNoticeToast); without a presenter notices go nowhere.
using QVTNoticePresenter = std::function<void(QObject *context, const QString &text, QVTNoticeTone tone)>;
void qvtSetNoticePresenter(QVTNoticePresenter presenter);

// Shows a notice over the window of `context` (nothing without a context).
// Replaces the current notice at once. Never fails.
void qvtShowNotice(QObject *context, const QString &message, std::optional<QVTNoticeTone> tone = std::nullopt);
// A screen's snack bar shown as a notice instead: its plain text trimmed, or
// when empty the plain text of its rich text (HTML) trimmed; nothing when
// both are empty.
void qvtShowNoticeFromSnackBar(QObject *context, const QString &plainText, const QString &richText = {},
                               std::optional<QVTNoticeTone> tone = std::nullopt);
// The notice callback of preparation prints, bound to a screen: while that
// screen exists it shows "Commande envoyée en préparation. " followed by
// "Ticket envoyé aux imprimantes disponibles." for the warning tone, else by
// "Impression impossible.", a line break and the message, in that tone.
std::function<void(const QString &message, QVTNoticeTone tone)> qvtPreparationPrintNoticeHandler(QObject *context);
