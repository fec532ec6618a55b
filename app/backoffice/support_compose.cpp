/*
 * Builds and drives the compose area shared by the ticket pages: the message box, the picture and
 * send buttons, and the sending of a message with its picture. A page builds the buttons once with
 * qvtSupportComposeButtons. It picks a picture with pickSupportAttachment and refreshes the
 * buttons' labels and send action with qvtShowSupportCompose on each render. It sends through
 * qvtSendSupportMessage, which turns the picture into a Base64 attachment and reports a failure as
 * a notice. qvtSupportClearLayout empties a layout before a list is rebuilt.
 */
#include "backoffice/support_compose.h"

#include "client/api_exception.h"
#include "client/notices.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"

#include <QBoxLayout>
#include <QFile>
#include <QHBoxLayout>
#include <QLayout>
#include <QPlainTextEdit>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

QString qvtSupportPickedName(const std::optional<PickedImage> &image)
{
    if (!image)
        return {};
    const QString path = image->path;
    // lastIndexOf gives -1 when there is no slash, so mid(0) keeps the whole text; "a/b/c.png"
    // gives "c.png".
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QVTSupportAttachment qvtSupportAttachmentOf(const std::optional<PickedImage> &image)
{
    QVTSupportAttachment attachment;
    if (!image)
        return attachment;
    // The whole file goes as Base64 text; the MIME type is chosen from the file name alone.
    attachment.base64 = QString::fromLatin1(image->bytes.toBase64());
    attachment.name = qvtSupportPickedName(image);
    attachment.mime = qvtPictureMimeType(attachment.name);
    return attachment;
}

QCoro::Task<std::optional<PickedImage>> pickSupportAttachment(QPointer<QWidget> context)
{
    std::optional<PickedImage> picked;
    try {
        // Gallery only, at quality 85; a cancel yields an empty optional, which is passed on
        // unchanged.
        auto pending = qvtImagePicker()->pickImage(context, ImagePickSource::Gallery, std::nullopt, std::nullopt, 85);
        picked = co_await std::move(pending);
        // Sent with a type named from its name: a PNG or a JPEG.
        if (picked)
            picked = qvtPngOrJpegPicture(*picked, 85);
    } catch (...) {
        // The widget may be gone after the await; the notice is shown only while it still exists.
        if (context)
            qvtShowNotice(context, u"Impossible d'ajouter l'image."_s, QVTNoticeTone::danger);
        co_return std::nullopt;
    }
    co_return picked;
}

QPlainTextEdit *qvtSupportMessageEdit(const QString &objectName, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    const int line = QFontMetrics(edit->font()).lineSpacing();
    // At least four lines and at most six, each plus 12 of margin: with 16-pixel lines that is 76
    // to 108.
    edit->setMinimumHeight(line * 4 + 12);
    edit->setMaximumHeight(line * 6 + 12);
    return edit;
}

SupportComposeButtons qvtSupportComposeButtons(QBoxLayout *column, const ThemePalette &theme,
                                               std::function<void()> onImage, const QString &sendLabel,
                                               int sendStretch, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    SupportComposeButtons buttons;
    SolidSiteBtn::Props imageProps;
    imageProps.label = u"Ajouter une image"_s;
    imageProps.icon = u"image"_s;
    imageProps.fontSize = 14;
    imageProps.verticalPadding = 4;
    imageProps.background = theme.background;
    imageProps.textColor = theme.text;
    imageProps.onTap = std::move(onImage);
    buttons.image = new SolidSiteBtn(imageProps, parent);
    // The picture button takes stretch 1 and the send button takes sendStretch, so with 1 they
    // share the row evenly.
    row->addWidget(buttons.image, 1);
    SolidSiteBtn::Props sendProps;
    sendProps.label = sendLabel;
    sendProps.fontSize = 14;
    sendProps.verticalPadding = 4;
    // The theme's filled button: ink on a light page, light on a dark one
    // (ink would melt into a dark card).
    sendProps.background = theme.primary;
    sendProps.textColor = theme.onPrimary;
    buttons.send = new SolidSiteBtn(sendProps, parent);
    row->addWidget(buttons.send, sendStretch);
    column->addLayout(row);
    return buttons;
}

void qvtShowSupportCompose(const SupportComposeButtons &buttons, const std::optional<PickedImage> &image, bool busy,
                           const QString &sendLabel, const QString &busyLabel, std::function<void()> onSend)
{
    SolidSiteBtn::Props imageProps = buttons.image->props();
    imageProps.label = image ? qvtSupportPickedName(image) : u"Ajouter une image"_s;
    buttons.image->setProps(imageProps);
    SolidSiteBtn::Props sendProps = buttons.send->props();
    sendProps.label = busy ? busyLabel : sendLabel;
    // While busy the button loses its action as well as being disabled, so a second send cannot
    // start.
    sendProps.onTap = busy ? std::function<void()>() : std::move(onSend);
    buttons.send->setProps(sendProps);
    buttons.send->setEnabled(!busy);
}

QCoro::Task<bool> qvtSendSupportMessage(QPointer<QObject> owner, QPointer<QWidget> context, QVTMobileApiClient *client,
                                        std::optional<PickedImage> image, SupportSend send, QString failureText)
{
    QString failure;
    try {
        // A missing client is thrown, so it ends in the same failure notice as a failed request.
        if (!client)
            throw std::runtime_error("no client");
        QVTSupportAttachment attachment = qvtSupportAttachmentOf(image);
        auto pending = send(*client, std::move(attachment));
        co_await std::move(pending);
        co_return true;
    } catch (const QVTApiException &e) {
        // Only an API error carries a message for the user; any other failure falls back to
        // failureText.
        failure = e.message;
    } catch (...) {
    }
    // Reached only on failure; the notice is skipped when owner was destroyed during the send.
    if (owner)
        qvtShowNotice(context, failure.isEmpty() ? failureText : failure, QVTNoticeTone::danger);
    co_return false;
}

void qvtSupportClearLayout(QLayout *layout)
{
    // Takes items from the front until the layout is empty. A nested layout is emptied first and
    // is then deleted as its own item.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, because deleteLater leaves the widget on screen until the event loop
            // runs.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            qvtSupportClearLayout(inner);
        }
        delete item;
    }
}
