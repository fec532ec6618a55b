#pragma once

// The rayon editor of the catalogue pages (in the side sheet): its photo
// control, which turns a picked picture into a PNG of at most 960 px a side,
// the form (name, UUID, parent, colour) and the save. The Articles page and
// the Rayons page open the same editor with their own options.

#include "catalogue/inventory_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ImagePicker;
class QLabel;
class QLineEdit;
class QPushButton;
class QVTMobileApiClient;
class InventoryColorPicker;
class InventoryPhotoPicker;
class InventoryRayonParentField;

// The longest side of a rayon photo.
inline constexpr int inventoryRayonPhotoMaxSide = 960;
// The size a picture of that size is sent at: scaled by 960 / its longer
// side (never up), each side rounded half away from zero, at least 1.
QSize inventoryRayonPhotoTargetSize(const QSize &source);
// The picture's bytes decoded (first frame) at its target size and encoded as
// PNG; none when it cannot be read, decoded or encoded.
std::optional<QByteArray> inventoryRayonPhotoPng(const QByteArray &bytes);
// The editor's title: "Modifier un rayon" for an existing rayon, else
// "Ajouter un sous-rayon" under a parent, else "Ajouter un rayon".
QString inventoryRayonEditorTitle(bool existing, qint64 newParentId);

// The photo tile beside the name and UUID fields.
class InventoryRayonPhotoFields : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QLineEdit *name = nullptr; // the editor's, placed here
        QLineEdit *uuid = nullptr; // the editor's, placed here (read-only)
        QString imageUrl;
        QString origin;
        std::function<void(const QByteArray &png)> onPhoto;
        std::function<void()> onCopy;
        ImagePicker *picker = nullptr; // null: the program's picker
    };
    explicit InventoryRayonPhotoFields(Props props, QWidget *parent = nullptr);

    const std::optional<QByteArray> &preview() const { return m_preview; }
    bool busy() const { return m_busy; }
    InventoryPhotoPicker *tile() const { return m_tile; }
    QPushButton *copyButton() const { return m_copy; }
    // Asks the picker for one picture and keeps it as a PNG; a failure shows
    // "Impossible de charger cette photo." and keeps what was there.
    QCoro::Task<> pickPhoto();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildTile();
    int tileSide() const;

    Props m_props;
    std::optional<QByteArray> m_preview;
    bool m_busy = false;
    QWidget *m_tileHost = nullptr;
    InventoryPhotoPicker *m_tile = nullptr;
    QPushButton *m_copy = nullptr;
};

// What differs between the pages that open the editor.
struct InventoryRayonEditorOptions
{
    // The parent of a new rayon (0: top level).
    qint64 newParentId = 0;
    // The rayons the parent field offers (their top-level ones).
    QList<InventoryRayon> parentCandidates;
    // The side sheet's width on a phone.
    bool fullWidthOnPhone = true;
    // The action bar kept at the sheet's bottom rather than under the form.
    bool pinActionBar = false;
    ImagePicker *picker = nullptr; // null: the program's picker
};

class InventoryRayonEditor : public QWidget
{
    Q_OBJECT
public:
    InventoryRayonEditor(QVTMobileApiClient *client, qint64 entreprise, std::optional<InventoryRayon> rayon,
                         InventoryRayonEditorOptions options, QWidget *parent = nullptr);

    // The rayon's stored details ("rayon" of its read) over the list's values.
    void applyDetails(const QJsonObject &rayon);
    // Whether the stored details are in (always for a new rayon).
    bool detailsRead() const { return m_detailsRead; }
    // A new random UUID when the field is blank.
    void ensureUuid();

    QString title() const;
    bool existing() const { return m_rayon.has_value(); }
    qint64 rayonId() const { return m_rayonId; }
    qint64 parentId() const { return m_parentId; }
    void setParentId(qint64 id);
    QString colourClass() const { return m_colourClass; }
    void setColourClass(const QString &colourClass);
    QString imageUrl() const { return m_imageUrl; }
    const std::optional<QByteArray> &photo() const { return m_photo; }
    void setPhoto(const QByteArray &png);
    QString message() const { return m_message; }
    bool saving() const { return m_saving; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *uuidField() const { return m_uuid; }
    InventoryRayonPhotoFields *photoFields() const { return m_photoFields; }
    InventoryRayonParentField *parentField() const { return m_parentField; }
    InventoryColorPicker *colorPicker() const { return m_colorPicker; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *submitButton() const { return m_submit; }

    // Builds the sheet's content (once the details are in).
    void build();
    // Checks the name, sends the form, closes the sheet with true on success;
    // a refusal or a failure stays in the form's message. Without the stored
    // details, their UUID is read first; when that fails nothing is sent.
    QCoro::Task<> save();

Q_SIGNALS:
    void changed();

private:
    QWidget *buildFormContent();
    QWidget *buildActionButtons();
    void refresh();
    // The rayon's stored UUID, trimmed (empty when it has none); none when
    // the read fails.
    QCoro::Task<std::optional<QString>> readStoredUuid();

    QPointer<QVTMobileApiClient> m_client;
    qint64 m_entreprise = 0;
    std::optional<InventoryRayon> m_rayon;
    InventoryRayonEditorOptions m_options;
    bool m_detailsRead = true;
    QString m_colourClass;
    qint64 m_rayonId = 0;
    qint64 m_parentId = 0;
    bool m_hasChildren = false;
    QString m_imageUrl;
    std::optional<QByteArray> m_photo;
    QString m_message;
    bool m_saving = false;
    bool m_built = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_uuid = nullptr;
    InventoryRayonPhotoFields *m_photoFields = nullptr;
    InventoryRayonParentField *m_parentField = nullptr;
    InventoryColorPicker *m_colorPicker = nullptr;
    QLabel *m_messageBox = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
};

// Opens the editor over the context: an existing rayon's details are read
// first (a failed read opens it with the list's values and a new UUID; its
// save then reads the stored UUID again and sends nothing without it).
// True after a save.
QCoro::Task<bool> openInventoryRayonEditor(QWidget *context, QVTMobileApiClient *client, qint64 entreprise,
                                           std::optional<InventoryRayon> rayon, InventoryRayonEditorOptions options);

// The controls laid over the top right of a rayon card of the Articles
// page: on a photo card the "Déplacer" handle, "Modifier" and "Supprimer"
// photo controls; on a text card the small edit and delete buttons.
QWidget *inventoryRayonCardActions(QWidget *card, qint64 rayonId, bool photo, std::function<void()> onEdit,
                                   std::function<void()> onDelete);
