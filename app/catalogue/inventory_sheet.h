#pragma once

// The catalogue's editor side sheet and its form kit, shared by every
// catalogue page: the sheet (from the right edge on a desktop window, from
// the bottom on a phone), the photo tile, the header, labels, field looks,
// select fields and picker, the copy action and the delete confirmation.

#include "frame/tap_widget.h"
#include "frame/theme.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class DialogRoute;
struct QVTModalSelectItem;

// The sheet's box in a window: desktop, at the right edge, min(width, 560)
// wide and the window's height; phone, at the bottom centre, the window's
// width (or the content's when not fullWidthOnPhone), at most the window's
// height or, fitted, min(0.92 × height, 820), the content's height within.
QRect inventorySideSheetGeometry(const QSize &window, bool phone, const QSize &content, bool fullWidthOnPhone,
                                 bool phoneFitContent);

// Opens the sheet with the content built; the value it closes with, or none
// (the scrim).
QCoro::Task<std::optional<QVariant>> showInventorySideModal(std::function<QWidget *(DialogRoute *)> builder,
                                                            QWidget *context, bool fullWidthOnPhone = true,
                                                            bool phoneFitContent = false);

// The camera glyph of a tile without a photo.
class InventoryPhotoPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryPhotoPlaceholder(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The square photo tile of the editors: the preview or the placeholder, on
// the light fill; a tap runs the action ("Choisir une photo").
class InventoryPhotoPicker : public TapWidget
{
    Q_OBJECT
public:
    InventoryPhotoPicker(qreal size, QWidget *preview, std::function<void()> onTap, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *m_content = nullptr;
};

// The Uber logo ("assets/images/logo-uber.png") on a 35 × 35 dark square of
// the marketplace link rows; a small white icon when the image is missing.
class InventoryUberLogoTile : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryUberLogoTile(QWidget *parent = nullptr);
    bool hasLogo() const { return !m_logo.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_logo;
};

// Kit colours.
namespace InventoryKit {
inline const QColor ink{0x11, 0x19, 0x29};
inline const QColor fill{0xED, 0xF4, 0xFA};
inline const QColor red{0xFF, 0x69, 0x61};
} // namespace InventoryKit

// The sheet header: the title centred, a round close button that closes
// the sheet with false, a 2 px rule under it.
QWidget *inventoryModalHeader(QWidget *context, const QString &title);
// A field label: 12 px, medium, dark.
QWidget *inventoryModalLabel(const QString &text);
// The value style (13 px unless given).
TextStyle inventoryModalSelectTextStyle(qreal fontSize = 13);
// The text field look: filled, no border, radius 8, 10 × 9 inner spacing.
void inventoryModalInputDecoration(QLineEdit *field, const QString &hint = {});

// A 40 px box showing a choice (with its parent label) and a chevron.
class InventoryModalSelectField : public TapWidget
{
    Q_OBJECT
public:
    InventoryModalSelectField(std::function<void()> onTap, const QString &value, const QString &parentLabel = {},
                              QWidget *parent = nullptr);
    void setValue(const QString &value, const QString &parentLabel = {});
    QString shownText() const;
    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_value;
    QString m_parentLabel;
};

QWidget *inventoryModalSelectField(std::function<void()> onTap, const QString &value,
                                   const QString &parentLabel = {});
// The modal select picker in the kit's colours; none when dismissed or empty.
QCoro::Task<std::optional<QVariant>> openInventorySelectPicker(QWidget *context, QVariant current,
                                                               QList<QVTModalSelectItem> items);
// Puts the trimmed text on the clipboard ("Copié dans le presse-papiers");
// a blank text does nothing.
QCoro::Task<> copyInventoryValue(QWidget *context, QString text);
// The delete confirmation: true only on "Supprimer". On a phone it opens in
// the side sheet, as wide as the window unless told otherwise.
QCoro::Task<bool> confirmInventoryDelete(QWidget *context, QString message, QString title,
                                         bool fullWidthOnPhone = true);
// A full-width check row (18 × 18 box and its label); a tap runs the action.
QWidget *inventoryGroupToggle(const QString &label, std::function<void()> onTap, bool on);
