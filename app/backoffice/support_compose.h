#pragma once

// What a ticket's creation and a reply to a ticket share: the message box,
// the picture button beside the send button, the sending of a message with
// its optional picture, and the emptying of a rebuilt list.

#include "backoffice/mobile_api_client_support.h"
#include "platform/image_picker.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QLayout;
class QPlainTextEdit;
class QVTMobileApiClient;
class QWidget;
class SolidSiteBtn;
struct ThemePalette;

// A picked picture as sent: the file's last path part, "image/png" for a
// ".png" name in any case else "image/jpeg", the whole file in Base64; three
// empty texts without a picture. Throws when the file cannot be read.
QVTSupportAttachment qvtSupportAttachmentOf(const std::optional<PickedImage> &image);
// The file name shown on an image button: the last path part.
QString qvtSupportPickedName(const std::optional<PickedImage> &image);
// Picks a picture to attach from the gallery; a failure of the picker is
// shown over context ("Impossible d'ajouter l'image.") and gives nothing, as
// a cancel does.
QCoro::Task<std::optional<PickedImage>> pickSupportAttachment(QPointer<QWidget> context);

// A plain message box, four to six lines high.
QPlainTextEdit *qvtSupportMessageEdit(const QString &objectName, const QString &placeholder, QWidget *parent);

// The "Ajouter une image" button (in the theme's background) and the send
// button, added to row side by side; the send button takes sendStretch.
struct SupportComposeButtons
{
    SolidSiteBtn *image = nullptr;
    SolidSiteBtn *send = nullptr;
};
SupportComposeButtons qvtSupportComposeButtons(QBoxLayout *row, const ThemePalette &theme,
                                               std::function<void()> onImage, const QString &sendLabel,
                                               int sendStretch, QWidget *parent);
// The picture button names the picked file; the send button shows busyLabel
// and does nothing while busy.
void qvtShowSupportCompose(const SupportComposeButtons &buttons, const std::optional<PickedImage> &image, bool busy,
                           const QString &sendLabel, const QString &busyLabel, std::function<void()> onSend);

// Sends a message with the picked picture through send (the picture read
// first). A failure is shown over context, the backend's message or else
// failureText, unless owner is gone by then. True when sent.
using SupportSend = std::function<QCoro::Task<>(QVTMobileApiClient &client, QVTSupportAttachment attachment)>;
QCoro::Task<bool> qvtSendSupportMessage(QPointer<QObject> owner, QPointer<QWidget> context, QVTMobileApiClient *client,
                                        std::optional<PickedImage> image, SupportSend send, QString failureText);

// Picks a picture for a page's state (its `context`, `pickedImage` and
// `changed()`); a cancel or a failure keeps the one held.
template<typename State>
QCoro::Task<> qvtPickSupportImage(State *state)
{
    QPointer<State> self(state);
    auto pending = pickSupportAttachment(state->context);
    std::optional<PickedImage> picked = co_await std::move(pending);
    if (!self || !picked)
        co_return;
    state->pickedImage = std::move(picked);
    Q_EMIT state->changed();
}

// Hides and drops the widgets of a layout and of the layouts in it, and
// empties it.
void qvtSupportClearLayout(QLayout *layout);
