#pragma once

// The custom item dialog: a new article typed at the till (name, price
// including VAT, VAT rate, preparation zones, quantity), or the note and
// quantity of a custom line already in the cart.

#include "client/order.h"
#include "client/preparation_zones.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CartQuantitySelector;
class ModalDropdownField;
class QLabel;
class QVBoxLayout;
class SolidSiteBtn;
class WhiteField;

// Every keystroke of the price: up to 4 digits, then a point or a comma and up to 2 digits.
const QRegularExpression &customPriceDraft();
// A price that can be saved: 1 to 4 digits with up to 2 decimals, or ",5" / ".25".
const QRegularExpression &customPriceAmount();
// The VAT rates offered, in order, and how one is shown ("5.5" → "5,5 %").
QStringList qvtCustomItemVatRates();
QString qvtCustomItemVatLabel(const QString &rate);

struct CustomCartItemDialogConfig
{
    std::optional<OrderLineItem> item; // none: a new custom item
    std::function<QCoro::Task<QList<PreparationZone>>()> loadZones;
    // name, price (decimal point), VAT rate, quantity, note, zone ids.
    std::function<QCoro::Task<>(QString, QString, QString, qint64, QString, QList<qint64>)> onSave;
};

class CustomCartItemDialog : public QWidget
{
    Q_OBJECT
public:
    explicit CustomCartItemDialog(CustomCartItemDialogConfig config, QWidget *parent = nullptr);

    QWidget *buildFrame();
    QString title() const;

    WhiteField *nameField() const { return m_name; }
    WhiteField *priceField() const { return m_price; }
    WhiteField *noteField() const { return m_note; }
    CartQuantitySelector *quantitySelector() const { return m_quantitySelector; }
    SolidSiteBtn *saveButton() const { return m_save; }
    qint64 quantity() const { return m_quantity; }
    void setQuantity(qint64 quantity);
    QString vatRate() const { return m_vatRate; }
    void setVatRate(const QString &rate);
    std::optional<QString> error() const { return m_error; }
    bool saving() const { return m_saving; }
    std::optional<QList<PreparationZone>> zones() const { return m_zones; }
    QSet<qint64> selectedZoneIds() const { return m_selectedZoneIds; }
    void toggleZone(qint64 id);
    bool zonesLoadFailed() const { return m_zonesLoadFailed; }

    QCoro::Task<> loadZones();
    QCoro::Task<> save();

private:
    void render();
    void renderZones();

    CustomCartItemDialogConfig m_config;
    QString m_vatRate = QStringLiteral("10");
    std::optional<QString> m_error;
    bool m_saving = false;
    std::optional<QList<PreparationZone>> m_zones;
    QSet<qint64> m_selectedZoneIds;
    bool m_zonesLoadFailed = false;
    qint64 m_quantity = 1;

    WhiteField *m_name = nullptr;
    WhiteField *m_price = nullptr;
    WhiteField *m_note = nullptr;
    QWidget *m_keypad = nullptr;
    ModalDropdownField *m_vat = nullptr;
    QVBoxLayout *m_zonesHost = nullptr;
    QPointer<QWidget> m_zonesView;
    QLabel *m_errorLabel = nullptr;
    CartQuantitySelector *m_quantitySelector = nullptr;
    SolidSiteBtn *m_save = nullptr;
};

// Opens the dialog over context; ends when it has closed.
QCoro::Task<> qvtShowCustomCartItemDialog(QWidget *context, CustomCartItemDialogConfig config);
