/*
 * Builds the rayon add/edit dialog: a scrolling form (photo tile, name, read-only UUID with a copy
 * button, parent field, colour picker, error box) above a Cancel/Submit bar.
 * openInventoryRayonEditor creates the editor, reads the stored rayon when editing, fills in a
 * UUID if none is set, builds it and shows it in a side modal. It returns true only when the
 * dialog pops with true. The editor keeps its values in members, and every setter goes through
 * refresh(), which pushes them into the widgets once built and emits changed(). save() checks the
 * name, reads the stored UUID first when the details were never read, and posts the form. Also the
 * rayon card's edit and delete controls and the Articles page's entry point.
 */
#include "inventory_rayon_editor.h"

#include "catalogue/inventory_article_display.h"
#include "catalogue/inventory_articles_state.h"
#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/photo_capture.h"
#include "frame/white_site_dialog.h"
#include "platform/image_picker.h"
#include "platform/task_launch.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A picked photo, covering its box.
class RayonEditorPreview : public QWidget
{
public:
    explicit RayonEditorPreview(const QByteArray &png)
    {
        // If the bytes do not decode as PNG, the image stays null and paintEvent draws nothing.
        m_image.loadFromData(png, "PNG");
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF box = size();
        // Cover scaling keeps the ratio until both sides fill the box, and the overflow is centred
        // and clipped. A 200 × 100 image in an 80 × 80 box is drawn at 160 × 80, starting at x =
        // −40.
        QSizeF shown = QSizeF(m_image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
        const QRectF target((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The read-only UUID field with its "copier" button inside, on the right.
class RayonEditorUuidField : public QLineEdit
{
public:
    explicit RayonEditorUuidField(QWidget *parent = nullptr)
        : QLineEdit(parent)
        , m_copy(new QPushButton(u"copier"_s, this))
    {
        setReadOnly(true);
        setFixedHeight(36);
        m_copy->setObjectName(u"inventory-rayon-copy-uuid"_s);
        m_copy->setCursor(Qt::PointingHandCursor);
        m_copy->setFont(qvtFont(13, 500));
        m_copy->setStyleSheet(u"QPushButton { color: white; background: #111929; border: none; border-radius: 6px;"
                              " padding: 0 8px; }"_s);
    }
    QPushButton *copyButton() const { return m_copy; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        // The button is 68 px wide (74 − 6), inset 3 px from the top, right and bottom. The
        // editor's 74 px right text margin keeps the UUID text clear of it.
        const int w = 74 - 6;
        m_copy->setGeometry(width() - 3 - w, 3, w, height() - 6);
    }

private:
    QPushButton *m_copy;
};

QString rayonEditorMessageStyle()
{
    return u"QLabel { color: #FF6961; border: 1px solid #FF6961; background: rgba(255,105,97,26);"
           " border-radius: 6px; padding: 8px; font-size: 13px; }"_s;
}

QPushButton *rayonEditorButton(const QString &text, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // Disabled while saving, in the same colours.
    b->setStyleSheet(filled ? u"QPushButton, QPushButton:disabled { color: white; background: #111929; border: none;"
                              " border-radius: 8px; padding: 10px; }"_s
                            : u"QPushButton, QPushButton:disabled { color: #FF6961; border: 1.5px solid #FF6961;"
                              " border-radius: 8px; background: transparent; padding: 10px; }"_s);
    return b;
}

} // namespace

// ---- photo rules ----------------------------------------------------------------------

QSize inventoryRayonPhotoTargetSize(const QSize &source)
{
    // Zero sides become 1, and s never exceeds 1, so an image is only ever shrunk. With max side
    // M, a 3000 × 1500 source gets s = M / 3000 and a size of M × M/2. Each side is rounded and
    // kept at least 1.
    const int w = std::max(source.width(), 1);
    const int h = std::max(source.height(), 1);
    const double s = std::min(1.0, double(inventoryRayonPhotoMaxSide) / double(std::max(w, h)));
    const int tw = std::max(1, int(std::lround(w * s)));
    const int th = std::max(1, int(std::lround(h * s)));
    return {tw, th};
}

std::optional<QByteArray> inventoryRayonPhotoPng(const QByteArray &bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Auto-transform applies the orientation stored in the file when the image is read.
    reader.setAutoTransform(true);
    QSize size = reader.size();
    QImage image;
    if (size.isValid() && !size.isEmpty()) {
        const QSize target = inventoryRayonPhotoTargetSize(size);
        // The reader is asked to decode straight to the target size. If the format's reader
        // ignores that, the result is scaled afterwards.
        reader.setScaledSize(target);
        image = reader.read();
        if (!image.isNull() && image.size() != target)
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // A format that tells no size before decoding.
        image = reader.read();
        if (!image.isNull()) {
            const QSize target = inventoryRayonPhotoTargetSize(image.size());
            if (image.size() != target)
                image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    // A read that fails on either path returns nullopt, which pickPhoto reports as a failure.
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    // An empty or failed PNG encoding also counts as a failure.
    if (!writer.write(image) || png.isEmpty())
        return std::nullopt;
    return png;
}

QString inventoryRayonEditorTitle(bool existing, qint64 newParentId)
{
    if (existing)
        return u"Modifier un rayon"_s;
    // A new rayon with a parent of 1 or more is titled as a sub-rayon.
    return newParentId >= 1 ? u"Ajouter un sous-rayon"_s : u"Ajouter un rayon"_s;
}

// ---- photo control --------------------------------------------------------------------

InventoryRayonPhotoFields::InventoryRayonPhotoFields(Props props, QWidget *parent)
    : QWidget(parent)
    , m_props(std::move(props))
{
    setObjectName(u"inventory-rayon-photo-fields"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *left = new QWidget(this);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(4);
    leftColumn->addWidget(inventoryModalLabel(u"Photo"_s));
    m_tileHost = new QWidget(left);
    auto *tileLayout = new QVBoxLayout(m_tileHost);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(m_tileHost);
    leftColumn->addStretch(1);
    row->addWidget(left, 0, Qt::AlignTop);

    auto *right = new QWidget(this);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(4);
    rightColumn->addWidget(inventoryModalLabel(u"Nom"_s));
    if (m_props.name) {
        m_props.name->setParent(right);
        rightColumn->addWidget(m_props.name);
    }
    rightColumn->addSpacing(4);
    rightColumn->addWidget(inventoryModalLabel(u"UUID rayon"_s));
    if (m_props.uuid) {
        m_props.uuid->setParent(right);
        rightColumn->addWidget(m_props.uuid);
        if (auto *field = dynamic_cast<RayonEditorUuidField *>(m_props.uuid)) {
            m_copy = field->copyButton();
            QPointer<InventoryRayonPhotoFields> self(this);
            connect(m_copy, &QPushButton::clicked, this, [self] {
                if (self && self->m_props.onCopy)
                    self->m_props.onCopy();
            });
        }
    }
    row->addWidget(right, 1, Qt::AlignTop);
    rebuildTile();
}

int InventoryRayonPhotoFields::tileSide() const
{
    // Before the first layout the width is 0, so 400 is assumed, giving 100. Otherwise the tile is
    // a quarter of the width clamped to 56–100: a width of 300 gives 75.
    const int available = width() > 0 ? width() : 400;
    return std::clamp(available / 4, 56, 100);
}

void InventoryRayonPhotoFields::rebuildTile()
{
    if (m_tile) {
        // The old tile is hidden at once so it never shows beside the new one before deleteLater
        // removes it.
        m_tile->hide();
        m_tile->deleteLater();
    }
    QWidget *content = nullptr;
    // A newly picked photo takes precedence over the stored image URL; with neither, the picker
    // shows no content.
    if (m_preview)
        content = new RayonEditorPreview(*m_preview);
    else if (!m_props.imageUrl.trimmed().isEmpty())
        content = articleCardPhoto(inventoryResolveArticleImageUrl(m_props.imageUrl, m_props.origin), 240);
    QPointer<InventoryRayonPhotoFields> self(this);
    m_tile = new InventoryPhotoPicker(tileSide(), content, [self] {
        if (self)
            qvtLaunch(self->pickPhoto(), "rayon photo");
    });
    // These properties record which content the tile shows.
    m_tile->setProperty("showsPreview", m_preview.has_value());
    m_tile->setProperty("showsImage", !m_preview && content != nullptr);
    m_tileHost->layout()->addWidget(m_tile);
}

void InventoryRayonPhotoFields::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tile is resized only when the side actually changes.
    if (m_tile && m_tile->width() != tileSide())
        m_tile->setFixedSize(tileSide(), tileSide());
}

QCoro::Task<> InventoryRayonPhotoFields::pickPhoto()
{
    // m_busy drops further taps while the gallery picker is open.
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer self(this);
    // An injected picker from Props takes precedence over the program's default one.
    ImagePicker *picker = m_props.picker ? m_props.picker : qvtImagePicker();
    bool failed = false;
    std::optional<QByteArray> png;
    try {
        auto pending = picker->pickImage(this, ImagePickSource::Gallery, inventoryRayonPhotoMaxSide,
                                         inventoryRayonPhotoMaxSide, 88);
        const std::optional<PickedImage> picked = co_await std::move(pending);
        if (!self)
            co_return;
        // An empty result means the pick was cancelled: no notice and no change. A photo that
        // cannot be converted sets failed.
        if (picked) {
            png = inventoryRayonPhotoPng(picked->bytes);
            failed = !png;
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        qvtShowNotice(this, u"Impossible de charger cette photo."_s, QVTNoticeTone::danger);
    } else if (png) {
        // The PNG is kept as the preview, so later rebuilds of the tile keep showing it, and it is
        // handed on to the owner.
        m_preview = *png;
        rebuildTile();
        if (m_props.onPhoto)
            m_props.onPhoto(*png);
    }
    m_busy = false;
}

// ---- editor ----------------------------------------------------------------------------

InventoryRayonEditor::InventoryRayonEditor(QVTMobileApiClient *client, qint64 entreprise,
                                           std::optional<InventoryRayon> rayon, InventoryRayonEditorOptions options,
                                           QWidget *parent)
    : QWidget(parent)
    , m_client(client)
    , m_entreprise(entreprise)
    , m_rayon(std::move(rayon))
    , m_options(std::move(options))
    , m_detailsRead(!m_rayon)
{
    // The constructor makes the name and UUID fields before build(), so applyDetails and
    // ensureUuid can fill them first. m_detailsRead starts true for a new rayon, which has nothing
    // stored to read.
    setObjectName(u"inventory-rayon-editor"_s);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"inventory-rayon-name"_s);
    m_name->setMaxLength(inventoryRayonNameMaxLength);
    inventoryModalInputDecoration(m_name);
    auto *uuid = new RayonEditorUuidField(this);
    uuid->setObjectName(u"inventory-rayon-uuid"_s);
    inventoryModalInputDecoration(uuid);
    // Reserves room on the right for the copy button laid inside the field.
    uuid->setTextMargins(0, 0, 74, 0);
    m_uuid = uuid;
    // Seeds the values from the list row; applyDetails may overwrite them with the stored record.
    if (m_rayon) {
        m_name->setText(m_rayon->nom);
        m_colourClass = m_rayon->couleur;
        m_rayonId = m_rayon->id;
        m_parentId = m_rayon->parent_id;
        m_hasChildren = m_rayon->has_children;
        m_imageUrl = m_rayon->image;
    } else {
        m_parentId = m_options.newParentId;
    }
}

void InventoryRayonEditor::applyDetails(const QJsonObject &r)
{
    // id, couleur, parent_id and has_children keep their current value when the reply lacks them.
    // uuid and image are taken without that fallback.
    m_rayonId = qvtInt(r.value("id"_L1), m_rayonId);
    m_uuid->setText(qvtString(r.value("uuid"_L1)));
    m_imageUrl = qvtString(r.value("image"_L1));
    m_colourClass = qvtString(r.value("couleur"_L1), m_colourClass);
    m_parentId = qvtInt(r.value("parent_id"_L1), m_parentId);
    m_hasChildren = qvtBool(r.value("has_children"_L1), m_hasChildren);
    m_detailsRead = true;
}

void InventoryRayonEditor::ensureUuid()
{
    // Only a blank UUID is replaced, so a stored one read by applyDetails is kept.
    if (m_uuid->text().trimmed().isEmpty())
        m_uuid->setText(generateInventoryUuid());
}

QString InventoryRayonEditor::title() const
{
    return inventoryRayonEditorTitle(existing(), m_options.newParentId);
}

void InventoryRayonEditor::build()
{
    // Guards against building the layout twice.
    if (m_built)
        return;
    m_built = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(0);
    auto *header = inventoryModalHeader(this, title());
    header->setContentsMargins(16, 0, 16, 0);
    column->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"inventory-rayon-form-scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *form = buildFormContent();
    scroll->setWidget(form);
    if (qvtIsPhone(this))
        scroll->setMaximumHeight(500);
    // With a pinned bar the scroll area takes the extra height and the bar sits at the bottom.
    // Otherwise a stretch below the bar keeps the form and the bar together at the top.
    column->addWidget(scroll, m_options.pinActionBar ? 1 : 0);
    column->addWidget(buildActionButtons());
    if (!m_options.pinActionBar)
        column->addStretch(1);
    // Fills the parent field, picker, message and buttons from the current members.
    refresh();
}

QWidget *InventoryRayonEditor::buildFormContent()
{
    auto *form = new QWidget;
    form->setObjectName(u"inventory-rayon-form"_s);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(0);
    QPointer<InventoryRayonEditor> self(this);
    InventoryRayonPhotoFields::Props photo;
    photo.name = m_name;
    photo.uuid = m_uuid;
    photo.imageUrl = m_imageUrl;
    photo.origin = inventoryApiOrigin(m_client);
    photo.picker = m_options.picker;
    // The callbacks check the QPointer, so they do nothing once the editor is gone.
    photo.onPhoto = [self](const QByteArray &png) {
        if (self)
            self->setPhoto(png);
    };
    photo.onCopy = [self] {
        if (self)
            qvtLaunch(copyInventoryValue(self, self->m_uuid->text()), "rayon uuid copy");
    };
    m_photoFields = new InventoryRayonPhotoFields(std::move(photo), form);
    column->addWidget(m_photoFields);

    column->addSpacing(8);
    column->addWidget(inventoryModalLabel(u"Rayon parent"_s));
    column->addSpacing(4);
    // Created with empty props; refresh() gives it the real choices.
    m_parentField = new InventoryRayonParentField({}, form);
    m_parentField->setObjectName(u"inventory-rayon-parent"_s);
    column->addWidget(m_parentField);

    column->addSpacing(8);
    column->addWidget(inventoryModalLabel(u"Couleur"_s));
    column->addSpacing(6);
    m_colorPicker = new InventoryColorPicker(
        [self](const QString &cls) {
            if (self)
                self->setColourClass(cls);
        },
        m_colourClass, form);
    m_colorPicker->setObjectName(u"inventory-rayon-colours"_s);
    column->addWidget(m_colorPicker);

    column->addSpacing(15);
    m_messageBox = new QLabel(form);
    m_messageBox->setObjectName(u"inventory-editor-error"_s);
    m_messageBox->setWordWrap(true);
    m_messageBox->setStyleSheet(rayonEditorMessageStyle());
    column->addWidget(m_messageBox);
    // With a pinned bar the form ends with 16 px of space above the bar.
    column->addSpacing(m_options.pinActionBar ? 16 : 0);
    column->addStretch(1);
    return form;
}

QWidget *InventoryRayonEditor::buildActionButtons()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"inventory-rayon-actions"_s);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *rule = new QWidget(bar);
    rule->setFixedHeight(2);
    rule->setStyleSheet(u"background: rgba(31,48,79,20);"_s);
    column->addWidget(rule);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(14, 20, 14, 12);
    row->setSpacing(8);
    m_cancel = rayonEditorButton(u"Annuler"_s, false, bar);
    m_submit = rayonEditorButton(existing() ? u"Modifier"_s : u"Ajouter"_s, true, bar);
    QPointer<InventoryRayonEditor> self(this);
    // Cancel pops with false; Submit starts save(), which pops with true on success.
    connect(m_cancel, &QPushButton::clicked, this, [self] {
        if (self)
            qvtPopDialog(self, QVariant(false));
    });
    connect(m_submit, &QPushButton::clicked, this, [self] {
        if (self)
            qvtLaunch(self->save(), "rayon save");
    });
    row->addWidget(m_cancel, 1);
    row->addWidget(m_submit, 1);
    column->addLayout(row);
    return bar;
}

void InventoryRayonEditor::refresh()
{
    // Before build() there are no widgets to update, and only changed() is emitted.
    if (m_built) {
        InventoryRayonParentField::Props props;
        props.rayonId = m_rayonId;
        props.hasChildren = m_hasChildren;
        props.parentId = m_parentId;
        props.rayons = m_options.parentCandidates;
        QPointer<InventoryRayonEditor> self(this);
        props.onChanged = [self](qint64 id) {
            if (self)
                self->setParentId(id);
        };
        props.textStyle = inventoryModalSelectTextStyle(13);
        props.fill = InventoryKit::fill;
        // setProps recomputes the choices, so a new parentId or candidate list shows at once.
        m_parentField->setProps(std::move(props));
        m_colorPicker->setCurrent(m_colourClass);
        m_messageBox->setText(m_message);
        // The message box is hidden while the message is blank.
        m_messageBox->setVisible(!m_message.trimmed().isEmpty());
        m_cancel->setEnabled(!m_saving);
        m_submit->setEnabled(!m_saving);
    }
    Q_EMIT changed();
}

void InventoryRayonEditor::setParentId(qint64 id)
{
    m_parentId = id;
    refresh();
}

void InventoryRayonEditor::setColourClass(const QString &colourClass)
{
    m_colourClass = colourClass;
    refresh();
}

void InventoryRayonEditor::setPhoto(const QByteArray &png)
{
    m_photo = png;
    refresh();
}

QCoro::Task<> InventoryRayonEditor::save()
{
    // A save already running drops the click; refresh() has also disabled both buttons.
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    // A blank name is caught here, before any request is sent.
    if (name.isEmpty()) {
        m_message = u"Le nom du rayon est obligatoire."_s;
        refresh();
        co_return;
    }
    QPointer self(this);
    m_saving = true;
    m_message.clear();
    refresh();
    // Reached only for an existing rayon whose details failed to load when the editor opened.
    if (!m_detailsRead) {
        // The UUID shown was made here: the stored one is read first, so that
        // the save never replaces it.
        auto stored = readStoredUuid();
        const std::optional<QString> uuid = co_await std::move(stored);
        if (!self)
            co_return;
        // nullopt means the read failed, and the save stops. An empty string means nothing is
        // stored, so the UUID shown is kept.
        if (!uuid) {
            m_saving = false;
            m_message = u"Les informations du rayon n'ont pas pu être lues. Réessayez."_s;
            refresh();
            co_return;
        }
        m_detailsRead = true;
        if (!uuid->isEmpty())
            m_uuid->setText(*uuid);
    }
    // The id is sent empty for a new rayon (any id below 1).
    QueryItems form{{u"id"_s, m_rayonId < 1 ? QString() : QString::number(m_rayonId)},
                    {u"uuid"_s, m_uuid->text().trimmed()},
                    {u"nom"_s, name}};
    // The photo is sent only when one was picked in this dialog.
    if (m_photo)
        form.append({u"rayon_photo_base64"_s, QString::fromLatin1(m_photo->toBase64())});
    form.append({u"parent_id"_s, QString::number(m_parentId)});
    form.append({u"couleur"_s, m_colourClass});
    form.append({u"apply_color_all"_s, u"0"_s});
    form.append({u"entreprise"_s, QString::number(m_entreprise)});
    auto posted = postInventoryAjax(m_client, u"ajax_rayon_save.php"_s, form);
    const std::optional<QString> failure = co_await std::move(posted);
    if (!self)
        co_return;
    m_saving = false;
    // The failure text is shown in the message box and the dialog stays open; a success pops it
    // with true.
    if (failure) {
        m_message = *failure;
        refresh();
        co_return;
    }
    refresh();
    qvtPopDialog(this, QVariant(true));
}

QCoro::Task<std::optional<QString>> InventoryRayonEditor::readStoredUuid()
{
    QPointer<QVTMobileApiClient> api(m_client);
    // The row's id is preferred; otherwise the id as read by applyDetails.
    const qint64 id = m_rayon ? m_rayon->id : m_rayonId;
    try {
        // A client already gone and any exception, including one from requireAjaxSuccess, all give
        // nullopt. The caller treats that as a failed read.
        if (!api)
            co_return std::nullopt;
        auto pending = api->adminAjaxGet(u"ajax_rayon_get.php"_s, {{u"id"_s, QString::number(id)}});
        const QJsonObject reply = co_await std::move(pending);
        requireAjaxSuccess(reply);
        co_return qvtString(reply.value("rayon"_L1).toObject().value("uuid"_L1)).trimmed();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> openInventoryRayonEditor(QWidget *context, QVTMobileApiClient *client, qint64 entreprise,
                                           std::optional<InventoryRayon> rayon, InventoryRayonEditorOptions options)
{
    // The awaits below may outlive the page or the client, so both are held as QPointers.
    QPointer<QWidget> page(context);
    QPointer<QVTMobileApiClient> api(client);
    if (!page)
        co_return false;
    const bool fullWidthOnPhone = options.fullWidthOnPhone;
    // The editor has no parent until the sheet takes it, so this function deletes it on every path
    // where it is not shown or not adopted.
    QPointer<InventoryRayonEditor> editor(new InventoryRayonEditor(client, entreprise, rayon, std::move(options)));
    if (rayon) {
        // A failed read is not reported: the editor opens with the list's
        // values, and its save reads the stored UUID again first.
        try {
            // A client already gone throws, which the empty catch below swallows like any other
            // failed read.
            if (!api)
                throw qvtClientClosedFailure();
            auto pending = api->adminAjaxGet(u"ajax_rayon_get.php"_s, {{u"id"_s, QString::number(rayon->id)}});
            const QJsonObject reply = co_await std::move(pending);
            requireAjaxSuccess(reply);
            if (editor)
                editor->applyDetails(reply.value("rayon"_L1).toObject());
        } catch (...) {
        }
    }
    // Deleting through a null QPointer is a no-op, so this is correct whether it was the page or
    // the editor that vanished.
    if (!page || !editor) {
        delete editor.data();
        co_return false;
    }
    // The UUID is filled only after the stored details, so a stored UUID is never replaced by a
    // generated one.
    editor->ensureUuid();
    editor->build();
    InventoryRayonEditor *content = editor.data();
    auto shown = showInventorySideModal([content](DialogRoute *) -> QWidget * { return content; }, page,
                                        fullWidthOnPhone, true);
    const std::optional<QVariant> result = co_await std::move(shown);
    if (editor && !editor->parent())
        delete editor.data(); // the sheet never took it
    // Anything but a Bool true, including a dismissed sheet with no result, counts as not saved.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

// ---- the Articles page's rayon controls ----------------------------------------------------

namespace {

// The controls kept at the top right of a rayon card: over a photo, the
// "Déplacer" handle, "Modifier" and "Supprimer" as photo controls; on a text
// card, the small edit and delete buttons.
class RayonEditorCardActions : public QWidget
{
public:
    RayonEditorCardActions(QWidget *card, qint64 rayonId, bool photo, std::function<void()> onEdit,
                           std::function<void()> onDelete)
        : QWidget(card)
        , m_inset(photo ? 8 : 6)
    {
        setObjectName(u"inventory-rayon-actions-"_s + QString::number(rayonId));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const bool dark = inventoryDarkAt(card);
        if (photo) {
            auto *handle = new InventoryPhotoControl(u"move"_s, u"Déplacer"_s, false, dark, this);
            handle->setObjectName(u"rayon-photo-drag-handle"_s);
            handle->setAttribute(Qt::WA_TransparentForMouseEvents); // a press there starts the card's drag
            row->addWidget(handle);
        }
        const auto add = [&](const QString &icon, const QString &name, bool danger, std::function<void()> action) {
            // The name is either "edit" or "delete", so anything but "edit" gets "Supprimer".
            const QString tip = name == u"edit" ? u"Modifier"_s : u"Supprimer"_s;
            const QString objectName = u"inventory-rayon-"_s + name + u'-' + QString::number(rayonId);
            if (photo) {
                auto *control = new InventoryPhotoControl(icon, tip, danger, dark, this);
                control->setObjectName(objectName);
                control->setCursor(Qt::PointingHandCursor);
                control->setTapAction([action = std::move(action)] {
                    if (action)
                        action();
                });
                row->addWidget(control);
                return;
            }
            // On a text card, delete gets a red icon; edit keeps the muted default.
            QPushButton *b = inventorySmallActionButton(icon, tip, this,
                                                        danger ? std::optional<QColor>(InventoryKit::red) : std::nullopt);
            b->setObjectName(objectName);
            QObject::connect(b, &QPushButton::clicked, this, [action = std::move(action)] {
                if (action)
                    action();
            });
            row->addWidget(b);
        };
        add(u"edit-2"_s, u"edit"_s, false, std::move(onEdit));
        add(u"trash-2"_s, u"delete"_s, true, std::move(onDelete));
        adjustSize();
        // Watching the card's resizes keeps the controls pinned to its top-right corner; raise()
        // keeps them above the card's content.
        card->installEventFilter(this);
        place();
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    void place()
    {
        const auto *card = parentWidget();
        // Pins the controls to the top-right corner, m_inset px in from the edges.
        move(card->width() - width() - m_inset, m_inset);
    }

    int m_inset;
};

} // namespace

QWidget *inventoryRayonCardActions(QWidget *card, qint64 rayonId, bool photo, std::function<void()> onEdit,
                                   std::function<void()> onDelete)
{
    auto *actions = new RayonEditorCardActions(card, rayonId, photo, std::move(onEdit), std::move(onDelete));
    actions->show();
    return actions;
}

// ---- the Articles page's editor ------------------------------------------------------------

bool InventoryArticlesSiteTabState::offersNewRayon() const
{
    // List view never offers it and the rayon overview always does. Inside a rayon, only a real
    // top-level one with an id of 1 or more offers it, so sub-rayons go one level deep.
    if (listView)
        return false;
    if (!inRayon())
        return true;
    const std::optional<InventoryRayon> open = selectedRayon();
    return open && !open->is_virtual && open->id >= 1 && open->parent_id == 0;
}

qint64 InventoryArticlesSiteTabState::newRayonParentId() const
{
    // Inside a rayon the new rayon goes under it; otherwise it is created at top level (0).
    return inRayon() && selectedRayonId >= 1 ? selectedRayonId : 0;
}

QCoro::Task<> InventoryArticlesSiteTabState::openRayonEditor(std::optional<InventoryRayon> rayon, qint64 parentId)
{
    QPointer self(this);
    QWidget *context = dialogContext();
    if (!context)
        co_return;
    InventoryRayonEditorOptions options;
    // When editing, the parent comes from the rayon itself and parentId is ignored.
    options.newParentId = rayon ? 0 : parentId;
    options.parentCandidates = currentRayons();
    auto opened = openInventoryRayonEditor(context, m_client, m_entreprise, rayon, std::move(options));
    const bool saved = co_await std::move(opened);
    // The list is refreshed only after a successful save and only if this state still exists.
    if (!self || !saved)
        co_return;
    auto refresh = refreshAfterRayonMutation();
    co_await std::move(refresh);
}
