#pragma once

// The proof photos of an order: the ready photo taken in the kitchen and the
// delivery photo taken at the door. One capture-and-send flow serves every
// screen that offers them; the preview shows a stored photo, zoomable.

#include "client/order.h"
#include "platform/image_picker.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QVTMobileApiClient;
class QWidget;

enum class OrderPhotoKind { Ready, Delivery };

// "image/png" for a path ending in .png (any case), else "image/jpeg".
QString qvtOrderPhotoMimeType(const QString &path);

// What one screen lends the flow. The flow stops, touching nothing, as soon
// as owner is gone or shown() answers false after a wait.
struct OrderPhotoFlow
{
    OrderPhotoKind kind = OrderPhotoKind::Ready;
    QPointer<QObject> owner;
    QPointer<QVTMobileApiClient> client;
    ImagePicker *picker = nullptr; // null: the program's picker
    QPointer<QWidget> context;     // where the capture dialog opens
    // The pick itself (tests); empty: the capture dialog and the picker.
    std::function<QCoro::Task<std::optional<PickedImage>>(ImagePickSource)> pick;
    std::function<bool()> shown;
    std::function<bool(qint64)> isBusy;
    std::function<void(qint64, bool)> setBusy; // marks or clears, and repaints
    std::function<void(const Order &)> store;  // keeps the returned order and tells the shell
    std::function<void(const QString &)> notice;
};

// The flow of a kitchen tab's state: its picker, pick, context, liveness and
// busy marks (photoBusyIds, repainted through touch()); what to keep and what
// to say stay the state's own.
template<typename TabState>
OrderPhotoFlow qvtTabOrderPhotoFlow(TabState *tab, OrderPhotoKind kind, QPointer<QVTMobileApiClient> client,
                                    std::function<void(const Order &)> store,
                                    std::function<void(const QString &)> notice)
{
    OrderPhotoFlow flow;
    flow.kind = kind;
    flow.owner = tab;
    flow.client = client;
    flow.picker = tab->picker;
    flow.pick = tab->pickPhoto;
    flow.context = tab->context;
    flow.shown = [tab] { return tab->shown(); };
    flow.isBusy = [tab](qint64 id) { return tab->photoBusyIds.contains(id); };
    flow.setBusy = [tab](qint64 id, bool on) {
        if (on)
            tab->photoBusyIds.insert(id);
        else
            tab->photoBusyIds.remove(id);
        tab->touch();
    };
    flow.store = std::move(store);
    flow.notice = std::move(notice);
    return flow;
}

// Picks a photo (camera, falling back on the gallery when no camera is
// there) and sends it as the flow's kind. Cancelling sends and shows nothing.
QCoro::Task<> qvtCaptureAndSendOrderPhoto(OrderPhotoFlow flow, Order order, ImagePickSource source);

// The size of the picture at an address: none when blank, on a load error or
// after the time limit.
QCoro::Task<std::optional<QSize>> qvtResolveNetworkImageSize(QString url,
                                                             std::chrono::milliseconds limit = std::chrono::seconds(4));

// The size the preview draws a photo at, in a window of that size.
QSizeF qvtOrderPhotoPreviewSize(OrderPhotoKind kind, const QSizeF &window, std::optional<QSize> photo);

// Where the preview's panel stands in a window of that size, for content of
// that size. Compact: across the whole width at the bottom, the ready photo's
// panel lifted by the keyboard inset (the delivery one stays put); otherwise
// centred, at least 20 from the sides and 24 from the top and bottom.
QRect qvtOrderPhotoPanelBox(OrderPhotoKind kind, bool compact, const QSize &window, const QSize &content,
                            int keyboardInset = 0);

// "#" + the display reference (no second "#"); "#" alone when there is none.
QString qvtOrderPhotoReferenceSign(const Order &order);

// Opens the preview of the stored photo of that kind over context and waits
// until it is closed. guard: the screen; nothing opens once it is gone.
QCoro::Task<> qvtOpenOrderPhotoPreview(QPointer<QObject> guard, QWidget *context, OrderPhotoKind kind, Order order,
                                       std::chrono::milliseconds sizeLimit = std::chrono::seconds(4));
