#pragma once

// The article editor of the Articles page (in the catalogue side sheet): the
// photo, name, price, VAT rate, description, rayon and option slots,
// preparation zones, availability and the links to the Uber shop fronts'
// products; the photo pick and preview; the article cards' action controls.
// Opening it: InventoryArticlesSiteTabState::openEditor, or
// openInventoryArticleEditor from a control.

#include "catalogue/inventory_articles_state.h"
#include "catalogue/inventory_options.h"
#include "client/preparation_zones.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class InventoryModalSelectField;
class InventoryPhotoPicker;
class InventoryUberLinksModel;

// Starts the editor of a new article (article absent: in the open rayon
// when one is open) or of an existing one; the page refreshes after a save.
void openInventoryArticleEditor(InventoryArticlesSiteTabState *state, std::optional<InventoryArticle> article);

// The ten VAT rates offered, in order.
QStringList inventoryVatRates();
// The availability of an article as the editor opens it: "available",
// "today" or "indefinite".
QString inventoryArticleAvailability(const InventoryArticle &article);

// A picture of the gallery as a data URL ("data:<type>;base64,…"), or none
// (nothing chosen, the file unreadable).
QCoro::Task<std::optional<QString>> pickInventoryImageDataUrl(QWidget *context);
// What the photo tile shows for a photo text: none for a blank text or the
// backend's default product picture; a data URL decoded; an address loaded
// under the origin. A picture that fails shows the placeholder.
QWidget *buildInventoryArticlePreview(const QString &photo, const QString &origin);

// What the editor opens with.
struct InventoryArticleEditorSetup
{
    std::optional<InventoryArticle> article; // none: a new article
    QList<InventoryOptionGroup> groups;
    QList<PreparationZone> zones;
    QList<qint64> selectedZones;
    // Links read with the article: brand uuid → (product id, product name).
    QList<QPair<QString, QPair<QString, QString>>> links;
    QList<InventoryRayon> rayons;
    qint64 selectedRayonId = 0;
};

// The sheet's content.
class InventoryArticleEditor : public QWidget
{
    Q_OBJECT
public:
    InventoryArticleEditor(InventoryArticlesSiteTabState *state, InventoryArticleEditorSetup setup,
                           QWidget *parent = nullptr);

    // ---- the working values -------------------------------------------------------
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *priceField() const { return m_price; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QString uuid() const { return m_uuid; }
    QString photo() const { return m_photo; }
    void setPhoto(const QString &photo);
    QString vat() const { return m_vat; }
    void setVat(const QString &rate);
    QString availability() const { return m_mode; }
    void setAvailability(const QString &mode);
    // Slots 0..2 (rayons) and 0..5 (option groups): a choice above 0 clears
    // the other slots of the same kind that hold it.
    qint64 rayonSlot(int index) const { return m_rayons[index]; }
    void chooseRayon(int index, qint64 id);
    qint64 optionSlot(int index) const { return m_options[index]; }
    void chooseOption(int index, qint64 id);
    QList<qint64> selectedZones() const { return m_zones; }
    void toggleZone(qint64 id);
    InventoryUberLinksModel *links() const { return m_links; }
    QString message() const { return m_message; }
    bool saving() const { return m_saving; }

    // ---- what the fields show -------------------------------------------------------
    // The rayon or option picker's items (value, label, parent label).
    QList<QPair<qint64, QPair<QString, QString>>> rayonChoices() const;
    QList<QPair<qint64, QString>> optionChoices() const;
    // The text a slot's field shows.
    QString rayonSlotText(int index) const;
    QString optionSlotText(int index) const;
    // A brand's picker items (value, label): "Aucun article", its products,
    // then its chosen product when no longer listed.
    QList<QPair<QString, QString>> linkChoices(const QString &brandUuid) const;
    // What a brand's field shows ("Aucune liaison" for a blank label).
    QString linkText(const QString &brandUuid) const;

    // Begins the links load (once; the first show does it).
    void startLinks();
    // The footer's main button: checks, then the save; the sheet closes
    // with true when it is done.
    QCoro::Task<> save();
    // A tap on the photo tile.
    QCoro::Task<> pickPhoto();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOutOptions(int columns);
    void refresh();
    // Scrolls the form so that the message box is in view (after a refusal).
    void revealMessage();
    void rebuildZones();
    void rebuildLinks();
    QCoro::Task<> openRayonPicker(int index);
    QCoro::Task<> openOptionPicker(int index);
    QCoro::Task<> openVatPicker();
    QCoro::Task<> openAvailabilityPicker();
    QCoro::Task<> openLinkPicker(QString brandUuid);

    QPointer<InventoryArticlesSiteTabState> m_state;
    InventoryArticleEditorSetup m_setup;
    QString m_origin;
    QString m_uuid;
    QString m_photo;
    QString m_priceText;
    QString m_vat;
    QString m_mode;
    qint64 m_rayons[3] = {0, 0, 0};
    qint64 m_options[6] = {0, 0, 0, 0, 0, 0};
    QList<qint64> m_zones;
    bool m_saving = false;
    QString m_message;
    InventoryUberLinksModel *m_links = nullptr;

    QVBoxLayout *m_photoBox = nullptr;
    InventoryPhotoPicker *m_photoTile = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_price = nullptr;
    QPlainTextEdit *m_description = nullptr;
    InventoryModalSelectField *m_vatField = nullptr;
    InventoryModalSelectField *m_rayonFields[3] = {nullptr, nullptr, nullptr};
    InventoryModalSelectField *m_optionFields[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    QWidget *m_optionCells[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    QGridLayout *m_optionGrid = nullptr;
    int m_optionColumns = 0;
    InventoryModalSelectField *m_modeField = nullptr;
    QVBoxLayout *m_zonesBox = nullptr;
    QVBoxLayout *m_linksBox = nullptr;
    QLabel *m_messageBox = nullptr;
    QScrollArea *m_form = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
};

// The controls laid over an article card's photo: the drag handle, then
// "Modifier", "Dupliquer" and "Supprimer".
QWidget *inventoryArticleCardControls(InventoryArticlesSiteTabState *state, const InventoryArticle &article);
