#pragma once

// Options of an article: the selection model with the group rules, the
// options dialog that adds an article (or redeems a reward in gift mode),
// the line editor that changes a line of the cart, and the quantity
// controls shared with the custom item dialog.

#include "client/catalog_records.h"
#include "client/order.h"
#include "frame/tap_widget.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;
class SolidSiteBtn;
class WhiteField;

// ---- selection --------------------------------------------------------------

// A group with quantities: neither single choice nor on/off (type 3).
bool qvtOptionGroupHasQuantities(const ProductOptionGroup &group);
// Max choices when 1 or more, else the number of options; at least 1.
qint64 qvtOptionGroupMaximum(const ProductOptionGroup &group);

// How many units of each option are chosen in each group.
class ProductOptionSelection
{
public:
    qint64 quantity(const ProductOptionGroup &group, const ProductOptionItem &option) const;
    qint64 total(const ProductOptionGroup &group) const;
    void setQuantity(const ProductOptionGroup &group, const ProductOptionItem &option, qint64 count);
    // A tap: toggles in single-choice and on/off groups; ±1 within the
    // maximum in groups with quantities.
    void change(const ProductOptionGroup &group, const ProductOptionItem &option, int delta);
    // One entry per chosen unit, groups and options in catalogue order.
    QList<OrderLineOption> optionsFor(const QList<ProductOptionGroup> &groups) const;
    // The message of the first group that breaks a rule, or none.
    std::optional<QString> firstError(const QList<ProductOptionGroup> &groups) const;
    // firstError shown as a danger notice over context; true when none.
    bool validate(QObject *context, const QList<ProductOptionGroup> &groups) const;

private:
    QHash<qint64, QHash<qint64, qint64>> m_counts; // group id → option id → count
};

// The ids above 0 of the options, in order.
QList<qint64> qvtOptionIdsOf(const QList<OrderLineOption> &options);

// What the options dialog closes with.
struct ProductSelectionResult
{
    qint64 quantity = 1;
    QList<OrderLineOption> options;
    QList<qint64> optionIds;
    QString note;
};
Q_DECLARE_METATYPE(ProductSelectionResult)

// (base + options) × quantity, exact; the base is 0 in gift mode.
QVTMoney qvtProductOptionsTotal(const CatalogProduct &product, const QList<OrderLineOption> &options,
                                qint64 quantity, bool gift);
// "Ajouter • 21.00€", "Ajouter le cadeau • 1.50€" or "Ajouter le cadeau".
QString qvtProductOptionsButtonLabel(QVTMoney total, bool gift);

// ---- line editor rules ------------------------------------------------------

// The article of a line: by id when the line has one, else by exact name.
std::optional<CatalogProduct> qvtCatalogProductForLine(const QList<CatalogProduct> &products,
                                                       const OrderLineItem &line);
// A line option stands for a catalogue option: same uuid when both have one,
// else same group name and option name.
bool qvtLineOptionMatches(const OrderLineOption &lineOption, const ProductOptionGroup &group,
                          const ProductOptionItem &option);
// The selection of a line's options in the groups.
ProductOptionSelection qvtLineEditorSelection(const QList<ProductOptionGroup> &groups, const OrderLineItem &line);

// ---- controls ---------------------------------------------------------------

// A small square button with a border and an icon; dimmed without action.
class QtyIconBtn : public TapWidget
{
    Q_OBJECT
public:
    QtyIconBtn(const QString &icon, std::function<void()> action, const QColor &borderColor, qreal borderWidth,
               QWidget *parent = nullptr);
    void setAction(std::function<void()> action);
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    QColor m_border;
    qreal m_borderWidth;
};

// A bordered box: minus, the quantity, plus. A missing action disables its button.
class CartQuantitySelector : public QWidget
{
    Q_OBJECT
public:
    explicit CartQuantitySelector(QWidget *parent = nullptr);
    void setQuantity(qint64 quantity, std::function<void()> decrement, std::function<void()> increment);
    qint64 quantity() const { return m_quantity; }
    QtyIconBtn *decrementButton() const { return m_minus; }
    QtyIconBtn *incrementButton() const { return m_plus; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qint64 m_quantity = 1;
    QtyIconBtn *m_minus = nullptr;
    QLabel *m_value = nullptr;
    QtyIconBtn *m_plus = nullptr;
};

// A round 20 × 20 icon button of an option tile.
class OptionQuantityButton : public TapWidget
{
    Q_OBJECT
public:
    OptionQuantityButton(const QString &icon, const QColor &color, const QString &tooltip, QWidget *parent = nullptr);
    void setOnPressed(std::function<void()> action);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    QColor m_color;
};

// One option: name, price, and with a counter the −/count/+ row.
class OptionTile : public TapWidget
{
    Q_OBJECT
public:
    OptionTile(const ProductOptionItem &option, bool counterShown, QWidget *parent = nullptr);
    // Read-only tile of a line option ("Sauce: BBQ").
    OptionTile(const QString &name, double price, QWidget *parent = nullptr);
    void setState(qint64 count, std::function<void()> onAdd, std::function<void()> onRemove);
    qint64 count() const { return m_count; }
    QString name() const { return m_name; }
    OptionQuantityButton *addButton() const { return m_add; }
    OptionQuantityButton *removeButton() const { return m_remove; }
    int tileHeight(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString m_name;
    double m_price = 0;
    bool m_counterShown = false;
    qint64 m_count = 0;
    qreal m_chosenLevel = 0; // 0 idle … 1 chosen, animated over 200 ms
    QVariantAnimation *m_fade = nullptr;
    OptionQuantityButton *m_remove = nullptr;
    OptionQuantityButton *m_add = nullptr;
};

// The title of a group, its "n / max choix" line and its tiles, 4 (wide) or 3 a row.
class ProductOptionGroupCard : public QWidget
{
    Q_OBJECT
public:
    using OnChange = std::function<void(const ProductOptionItem &, int)>;
    ProductOptionGroupCard(const ProductOptionGroup &group, OnChange onChange, QWidget *parent = nullptr);
    // Shows the counts of a selection.
    void setSelection(const ProductOptionSelection &selection);
    const ProductOptionGroup &group() const { return m_group; }
    QList<OptionTile *> tiles() const { return m_tiles; }
    QString counterText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    int headerHeight() const;
    ProductOptionGroup m_group;
    OnChange m_onChange;
    QLabel *m_title = nullptr;
    QLabel *m_counter = nullptr;
    QList<OptionTile *> m_tiles;
};

// A centred flow of read-only tiles (a line whose article is not in the catalogue).
class ReadOnlyOptionTiles : public QWidget
{
    Q_OBJECT
public:
    ReadOnlyOptionTiles(const QList<OrderLineOption> &options, QWidget *parent = nullptr);
    QList<OptionTile *> tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QList<OptionTile *> m_tiles;
};

// ---- dialogs ----------------------------------------------------------------

// The options of an article to add, with the quantity and a note. Its frame
// (buildFrame) is shown by qvtShowProductOptionsDialog.
class ProductOptionsDialog : public QWidget
{
    Q_OBJECT
public:
    ProductOptionsDialog(CatalogProduct product, bool gift, QWidget *parent = nullptr);

    QWidget *buildFrame();
    const QList<ProductOptionGroup> &groups() const { return m_groups; }
    QList<ProductOptionGroupCard *> cards() const { return m_cards; }
    const ProductOptionSelection &selection() const { return m_selection; }
    qint64 quantity() const { return m_quantity; }
    void setQuantity(qint64 quantity);
    WhiteField *noteField() const { return m_note; }
    QString buttonLabel() const;
    CartQuantitySelector *quantitySelector() const { return m_quantitySelector; }
    // The primary button's tap: closes with the result when the groups pass.
    void confirm();

private:
    void rebuild();
    CatalogProduct m_product;
    bool m_gift;
    QList<ProductOptionGroup> m_groups;
    ProductOptionSelection m_selection;
    qint64 m_quantity = 1;
    QList<ProductOptionGroupCard *> m_cards;
    WhiteField *m_note = nullptr;
    CartQuantitySelector *m_quantitySelector = nullptr;
    SolidSiteBtn *m_button = nullptr;
};

// Opens the options dialog over context; none when dismissed.
QCoro::Task<std::optional<ProductSelectionResult>> qvtShowProductOptionsDialog(QWidget *context,
                                                                               CatalogProduct product, bool gift);

// The save of the line editor: quantity, note, option ids (none: keep the
// line's options); true when the line was saved.
using CatalogLineSave = std::function<QCoro::Task<bool>(qint64, QString, std::optional<QList<qint64>>)>;

// The line editor's body: the line's groups (or its options read-only), the
// note, the quantity and "Enregistrer".
class CatalogOrderLineEditor : public QWidget
{
    Q_OBJECT
public:
    CatalogOrderLineEditor(std::function<bool()> stillEditable, const QList<CatalogProduct> &products,
                           OrderLineItem line, CatalogLineSave onSave, QWidget *parent = nullptr);

    QWidget *buildFrame();
    QString title() const;
    const QList<ProductOptionGroup> &groups() const { return m_groups; }
    QList<ProductOptionGroupCard *> cards() const { return m_cards; }
    ReadOnlyOptionTiles *readOnlyTiles() const { return m_readOnly; }
    const ProductOptionSelection &selection() const { return m_selection; }
    qint64 quantity() const { return m_quantity; }
    void setQuantity(qint64 quantity);
    WhiteField *noteField() const { return m_note; }
    bool hasQuantityControl() const { return m_quantitySelector != nullptr; }
    // "Enregistrer".
    QCoro::Task<> save();

private:
    void rebuild();
    std::function<bool()> m_stillEditable;
    OrderLineItem m_line;
    CatalogLineSave m_onSave;
    bool m_articleFound = false;
    QList<ProductOptionGroup> m_groups;
    ProductOptionSelection m_selection;
    qint64 m_quantity = 1;
    bool m_saving = false;
    QList<ProductOptionGroupCard *> m_cards;
    ReadOnlyOptionTiles *m_readOnly = nullptr;
    WhiteField *m_note = nullptr;
    CartQuantitySelector *m_quantitySelector = nullptr;
};

// Opens the line editor over context; ends when it has closed.
QCoro::Task<> showCatalogOrderLineEditor(QWidget *context, std::function<bool()> stillEditable,
                                         QList<CatalogProduct> catalogProducts, OrderLineItem line,
                                         CatalogLineSave onSave);
