#pragma once

// The catalogue's one palette: the rayons' colour classes ("vert-bg") and
// border colour names ("defaut"), the four page tones in both themes, the
// colour picker and the parent field of the rayon editors, and the rules
// every rayon screen applies to the hierarchy.

#include "catalogue/inventory_records.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QTimer;

// The display colour of a colour class; #9CA3AF for anything not listed.
QColor inventoryColorFromCss(const QString &colourClass);
// The colour of a border colour name ("-border" removed); #1F304F at 8 %
// for anything not listed ("-bg" is not removed).
QColor inventoryVarColor(const QString &name);
// The fallback of inventoryVarColor.
QColor inventoryVarFallbackColor();

// The page tones of the catalogue pages.
QColor inventoryTextPrimary(bool dark);
QColor inventoryTextMuted(bool dark);
QColor inventoryCardBorder(bool dark);
QColor inventoryCardBg(bool dark);
// The same, for the theme in force at a widget.
bool inventoryDarkAt(const QWidget *context);
// The theme-aware ring colour of a rayon: "defaut" the primary tone, "second"
// the muted tone, a listed name its colour, anything else the card border tone.
QColor inventoryVarColorForUi(const QString &name, bool dark);

// The label of a colour class in the Rayons table ("Défaut" when not listed).
QString rayonColorLabel(const QString &colourClass);
// The nine classes the picker offers, in order ("" first).
QStringList inventoryPickerColourClasses();

// A turning arc while a blocking load runs: 28 px, centred across, its top
// top px down, or centred in height when top is negative.
class InventorySpinner : public QWidget
{
public:
    InventorySpinner(const QString &objectName, qreal top, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    qreal m_top;
    qreal m_angle = 0;
};

// A control laid over a card photo: 26 × 26, radius 5, the card background
// at 60 %, a 13 px icon (white at 70 % with a white border at 20 %, or red
// with a red border at 20 % in the danger style) and the text as tooltip. A
// tap runs its action; without one it is a plain box (the "Déplacer" handle).
class InventoryPhotoControl : public TapWidget
{
public:
    InventoryPhotoControl(const QString &icon, const QString &tip, bool danger, bool dark, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    bool m_danger;
    bool m_dark;
    QPixmap m_picture; // its look, drawn once for all the controls alike
    qreal m_pictureRatio = 0;
};

// The small action button of the catalogue pages: outlined in the card
// border tone, 33 × 30, radius 5, a 12.5 px icon in the colour given (none:
// the muted tone); the name is its accessible name and tooltip.
QPushButton *inventorySmallActionButton(const QString &icon, const QString &name, QWidget *parent,
                                        std::optional<QColor> iconColor = std::nullopt);
// Its style sheet (outline, no padding, a light fill under the pointer).
QString inventorySmallActionButtonSheet(bool dark);

// The colour choice of the rayon editors: nine round swatches; the one whose
// class equals the current class exactly has a 2 px ring.
class InventoryColorPicker : public QWidget
{
    Q_OBJECT
public:
    InventoryColorPicker(std::function<void(const QString &)> onSelect, const QString &current,
                         QWidget *parent = nullptr);
    // The swatch boxes, in picker order.
    QList<QRectF> swatchRects() const;
    // The index of the marked swatch, -1 when none.
    int markedIndex() const;
    void setCurrent(const QString &current);
    QSize sizeHint() const override { return {9 * 30 + 8 * 8, 30}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(const QString &)> m_onSelect;
    QString m_current;
};

QWidget *buildInventoryColorPicker(std::function<void(const QString &)> onSelect, const QString &current,
                                   QWidget *parent = nullptr);

// The choices of the "Rayon parent" field, in order: 0 "Rayon principal";
// unless the edited rayon has children, every top-level candidate above 0
// other than itself; the current parent "Rayon #<id>" last when missing.
QList<QPair<qint64, QString>> inventoryRayonParentChoices(qint64 rayonId, bool hasChildren, qint64 parentId,
                                                          const QList<InventoryRayon> &rayons);

// The "Rayon parent" control: the chosen parent's label, a chevron when there
// is a choice; a tap opens the modal select picker.
class InventoryRayonParentField : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        qint64 rayonId = 0;
        bool hasChildren = false;
        qint64 parentId = 0;
        QList<InventoryRayon> rayons;
        std::function<void(qint64)> onChanged;
        TextStyle textStyle{14, 500, KitColor::navy};
        QColor fill = KitColor::paleFill;
        qreal radius = 8;
    };
    explicit InventoryRayonParentField(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    QList<QPair<qint64, QString>> choices() const;
    QString shownLabel() const;
    bool showsChevron() const { return choices().size() > 1; }
    QSize sizeHint() const override { return {220, 44}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> openPicker();
    Props m_props;
};

QWidget *inventoryRayonParentField(InventoryRayonParentField::Props props, QWidget *parent = nullptr);

// ---- rayon rules -----------------------------------------------------------

inline constexpr int inventoryRayonNameMaxLength = 190;
// "Le nom du rayon est obligatoire." for a blank name, else empty.
QString inventoryRayonNameError(const QString &name);
// A rayon read without a name: "Rayon #<id>".
QString inventoryRayonFallbackName(qint64 id);
// Whether dragged may take target's place: both above 0, different, same parent.
bool inventoryRayonsMayReorder(const InventoryRayon &dragged, const InventoryRayon &target);
// The ids a reorder saves: above 0 and not virtual, in order; empty when
// fewer than two remain.
QList<qint64> inventoryRayonOrderIds(const QList<InventoryRayon> &rows);
// Only a real rayon above 0 can be deleted.
bool inventoryRayonDeletable(const InventoryRayon &rayon);
