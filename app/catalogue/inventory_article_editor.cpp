/*
 * Builds the side sheet that adds or edits a catalogue article, and the steps that open it.
 * openEditor on the site tab state reads the option groups, the preparation zones and, for an
 * existing article, its full record and Uber links, then shows InventoryArticleEditor in a side
 * modal. The editor keeps the chosen VAT, availability, rayon, option and zone ids in members,
 * mirrors them into its fields through refresh, and rebuilds the zone and link blocks when they
 * change. save posts the whole form to ajax_article_save.php and closes the sheet with true, which
 * makes openEditor reload the articles; cancel closes it with false and reloads nothing.
 */
#include "inventory_article_editor.h"

#include "catalogue/inventory_article_display.h"
#include "catalogue/inventory_option_editors.h"
#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_zones.h"
#include "client/notices.h"
#include "client/wait_latch.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/modal_select.h"
#include "frame/photo_capture.h"
#include "frame/settings_controls.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "platform/image_picker.h"
#include "platform/task_launch.h"

#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The picture path that counts as no photo: buildInventoryArticlePreview returns no preview for
// any address whose path ends with it.
const QString articleEditorDefaultPicture = u"/shared_restaurants/images/product.png"_s;

// Any mode other than "today" or "indefinite" reads as available.
QString articleEditorModeLabel(const QString &mode)
{
    if (mode == u"today")
        return u"Indisponible aujourd'hui"_s;
    if (mode == u"indefinite")
        return u"Indisponible (duree indeterminee)"_s;
    return u"Disponible"_s;
}

// Footer button: filled gives the dark primary style, otherwise the red outline; both dim when
// disabled, which refresh applies while a save runs.
QPushButton *articleEditorButton(const QString &text, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFont(qvtFont(15, 600));
    b->setStyleSheet(filled ? u"QPushButton { color: white; background: #111929; border: none; border-radius: 8px;"
                              " padding: 10px; } QPushButton:disabled { background: rgba(17,25,41,120); }"_s
                            : u"QPushButton { color: #FF6961; border: 1.5px solid #FF6961; border-radius: 8px;"
                              " background: transparent; padding: 10px; }"
                              " QPushButton:disabled { color: rgba(255,105,97,120); border-color: rgba(255,105,97,120); }"_s);
    return b;
}

// A label over its field.
QWidget *articleEditorLabelled(const QString &label, QWidget *field)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(inventoryModalLabel(label));
    column->addWidget(field);
    return box;
}

// A decoded picture covering its box.
class ArticleEditorDecodedPreview : public QWidget
{
public:
    // Transparent for mouse events, so presses reach the widget beneath rather than stopping on
    // the picture.
    explicit ArticleEditorDecodedPreview(QImage image)
        : m_image(std::move(image))
    {
        setObjectName(u"inventory-article-preview"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull() || width() <= 0 || height() <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Expanding keeps the aspect ratio while covering the whole box: a 400x200 image in a
        // 104x104 box becomes 208x104, placed at x = -52, and the clip trims the overflow on both
        // sides.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                           scaled.height());
        p.setClipRect(rect());
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// Empties a block before it is refilled. Called from inside a zone toggle or link change, so the
// widget that emitted the signal may still be running its handler when its block is cleared.
void articleEditorClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr); // gone from the editor now, deleted once its events are over
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// ---- pure rules ------------------------------------------------------------------------

QStringList inventoryVatRates()
{
    // The VAT picker's choices as bare percent strings; the picker and the field append the "%".
    return {u"4"_s, u"5"_s, u"5.5"_s, u"7"_s, u"10"_s, u"12"_s, u"20"_s, u"21"_s, u"22"_s, u"23"_s};
}

// Any nonzero stock counts as available; with zero stock "today" is kept and every other mode
// becomes "indefinite".
QString inventoryArticleAvailability(const InventoryArticle &article)
{
    if (article.stock != 0)
        return u"available"_s;
    return article.stock_mode == u"today" ? u"today"_s : u"indefinite"_s;
}

// Yields nullopt when no picker is installed, the user cancels, the converted picture has no
// bytes, or anything throws. Otherwise it yields a base64 data: URL whose MIME type is named from
// the converted file's path.
QCoro::Task<std::optional<QString>> pickInventoryImageDataUrl(QWidget *context)
{
    try {
        ImagePicker *picker = qvtImagePicker();
        if (!picker)
            co_return std::nullopt;
        auto pending = picker->pickImage(context, ImagePickSource::Gallery, std::nullopt, std::nullopt, 85);
        const std::optional<PickedImage> picked = co_await std::move(pending);
        if (!picked || picked->path.isEmpty())
            co_return std::nullopt;
        // Sent with a type named from its name: a PNG or a JPEG.
        const PickedImage sent = qvtPngOrJpegPicture(*picked, 85);
        if (sent.bytes.isEmpty())
            co_return std::nullopt;
        co_return u"data:"_s + mimeTypeFromPath(sent.path) + u";base64,"_s + QString::fromLatin1(sent.bytes.toBase64());
    } catch (...) {
        co_return std::nullopt;
    }
}

// Returns null for a blank photo or the default picture. A data: URL is decoded in place, as
// base64 when its header ends in ";base64" and percent-encoded otherwise, and one that does not
// decode gives the placeholder. Any other text becomes a remote ArticleCardPhoto under the origin.
QWidget *buildInventoryArticlePreview(const QString &photo, const QString &origin)
{
    const QString text = photo.trimmed();
    if (text.isEmpty())
        return nullptr;
    // Only the URL path is compared, so a query after the default picture's path still counts as
    // no photo.
    if (QUrl(text).path().toLower().endsWith(articleEditorDefaultPicture))
        return nullptr;
    if (text.left(5).toLower() == u"data:") {
        const qsizetype comma = text.indexOf(u',');
        QImage image;
        // A comma at position 0 or none at all leaves the image null, so the placeholder shows.
        if (comma > 0) {
            const QString head = text.left(comma).toLower();
            const QByteArray payload = text.mid(comma + 1).toLatin1();
            const QByteArray bytes = head.endsWith(u";base64") ? QByteArray::fromBase64(payload)
                                                                : QByteArray::fromPercentEncoding(payload);
            image.loadFromData(bytes);
        }
        if (image.isNull())
            return new InventoryPhotoPlaceholder;
        return new ArticleEditorDecodedPreview(image);
    }
    auto *picture = new ArticleCardPhoto(inventoryResolveArticleImageUrl(text, origin), 208);
    picture->setObjectName(u"inventory-article-preview"_s);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    return picture;
}

// ---- the editor -----------------------------------------------------------------------------

InventoryArticleEditor::InventoryArticleEditor(InventoryArticlesSiteTabState *state, InventoryArticleEditorSetup setup,
                                               QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_setup(std::move(setup))
    , m_links(new InventoryUberLinksModel(this))
{
    setObjectName(u"inventory-article-editor"_s);
    m_origin = inventoryApiOrigin(state ? state->client() : nullptr);
    // Editing seeds every member from the article fetched by openEditor; a blank VAT becomes 20
    // and the availability is derived from the stock.
    const std::optional<InventoryArticle> &article = m_setup.article;
    if (article) {
        m_uuid = article->uuid.trimmed();
        m_photo = article->image;
        m_priceText = article->prix;
        m_vat = article->tva.trimmed().isEmpty() ? u"20"_s : article->tva;
        m_mode = inventoryArticleAvailability(*article);
        m_rayons[0] = article->rayon1;
        m_rayons[1] = article->rayon2;
        m_rayons[2] = article->rayon3;
        const qint64 options[6] = {article->option1, article->option2, article->option3,
                                   article->option4, article->option5, article->option6};
        std::copy(std::begin(options), std::end(options), std::begin(m_options));
    } else {
        // A new article starts at 0.00, 20 % VAT and available, in the rayon the catalogue is
        // showing when one is selected.
        m_priceText = u"0.00"_s;
        m_vat = u"20"_s;
        m_mode = u"available"_s;
        if (m_setup.selectedRayonId > 0)
            m_rayons[0] = m_setup.selectedRayonId;
    }
    // An article without a UUID gets a fresh one here, so the read-only field and the save both
    // carry the same value.
    if (m_uuid.isEmpty())
        m_uuid = generateInventoryUuid();
    // Duplicate zone ids collapse, keeping the first order.
    for (qint64 id : m_setup.selectedZones) {
        if (!m_zones.contains(id))
            m_zones.append(id);
    }
    // Stored links go into the model before its brands load, as brand uuid then product id and
    // name.
    for (const auto &link : m_setup.links)
        m_links->setStored(link.first, link.second.first, link.second.second);

    // Every callback below captures this guarded pointer instead of this, so a tap that arrives
    // after the sheet is destroyed does nothing.
    QPointer<InventoryArticleEditor> self(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 14, 0, 0);
    outer->setSpacing(0);
    auto *headerBox = new QWidget(this);
    auto *headerRow = new QVBoxLayout(headerBox);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->addWidget(inventoryModalHeader(this, article ? u"Modifier un article"_s : u"Ajouter un article"_s));
    outer->addWidget(headerBox);

    auto *scroll = new QScrollArea(this);
    m_form = scroll;
    scroll->setObjectName(u"inventory-article-form"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget;
    form->setStyleSheet(u"background: white;"_s);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(12);

    // Photo, name, price and VAT.
    auto *first = new QHBoxLayout;
    first->setSpacing(12);
    auto *photoColumn = new QVBoxLayout;
    photoColumn->setSpacing(4);
    photoColumn->addWidget(inventoryModalLabel(u"Photo"_s));
    m_photoBox = new QVBoxLayout;
    m_photoBox->setContentsMargins(0, 0, 0, 0);
    photoColumn->addLayout(m_photoBox);
    photoColumn->addStretch(1);
    first->addLayout(photoColumn);
    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    m_name = new QLineEdit(article ? article->nom : QString(), form);
    m_name->setObjectName(u"inventory-article-name"_s);
    m_name->setMaxLength(120);
    inventoryModalInputDecoration(m_name);
    right->addWidget(articleEditorLabelled(u"Nom"_s, m_name));
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(8);
    m_price = new QLineEdit(m_priceText, form);
    m_price->setObjectName(u"inventory-article-price"_s);
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    inventoryModalInputDecoration(m_price, u"0.00"_s);
    // Each edit goes through inventoryPriceFilter; a refused text (nullopt) puts back the last
    // accepted m_priceText, and the cursor is clamped to the resulting length so it never lies
    // past the end.
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int cursor = m_price->cursorPosition();
        const QString next = inventoryPriceFilter(text).value_or(m_priceText);
        m_priceText = next;
        m_price->setText(next);
        m_price->setCursorPosition(std::min<int>(cursor, int(next.size())));
    });
    priceRow->addWidget(articleEditorLabelled(u"Prix"_s, m_price), 42);
    m_vatField = new InventoryModalSelectField(
        [self] {
            if (self)
                qvtLaunch(self->openVatPicker(), "article VAT picker");
        },
        QString(), {}, form);
    m_vatField->setObjectName(u"inventory-article-vat"_s);
    priceRow->addWidget(articleEditorLabelled(u"TVA"_s, m_vatField), 54);
    right->addLayout(priceRow);
    first->addLayout(right, 1);
    column->addLayout(first);

    // The UUID with its copy button.
    auto *uuidBox = new QWidget(form);
    auto *uuidRow = new QHBoxLayout(uuidBox);
    uuidRow->setContentsMargins(0, 0, 0, 0);
    uuidRow->setSpacing(0);
    auto *uuidField = new QLineEdit(m_uuid, uuidBox);
    uuidField->setObjectName(u"inventory-article-uuid"_s);
    uuidField->setReadOnly(true);
    inventoryModalInputDecoration(uuidField);
    uuidRow->addWidget(uuidField, 1);
    auto *copy = new QPushButton(u"copier"_s, uuidField);
    copy->setObjectName(u"inventory-article-uuid-copy"_s);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setStyleSheet(u"QPushButton { color: white; background: #111929; border: none; border-radius: 6px;"
                        " padding: 3px 8px; font-size: 11px; }"_s);
    // The 64 px right text margin keeps the UUID text clear of the copy button laid over the
    // field's right edge.
    uuidField->setTextMargins(0, 0, 64, 0);
    auto *copyLayout = new QHBoxLayout(uuidField);
    copyLayout->setContentsMargins(0, 0, 6, 0);
    copyLayout->addStretch(1);
    copyLayout->addWidget(copy, 0, Qt::AlignVCenter);
    connect(copy, &QPushButton::clicked, this, [self] {
        if (self)
            qvtLaunch(copyInventoryValue(self, self->m_uuid), "article uuid copy");
    });
    column->addWidget(articleEditorLabelled(u"UUID article"_s, uuidBox));

    // Description: two lines.
    m_description = new QPlainTextEdit(article ? article->description : QString(), form);
    m_description->setObjectName(u"inventory-article-description"_s);
    m_description->setTabChangesFocus(true);
    m_description->setStyleSheet(u"QPlainTextEdit { background: #EDF4FA; border: none; border-radius: 8px;"
                                 " padding: 5px 6px; color: #111929; %1 }"_s.arg(qvtKitSelectionCss()));
    m_description->setFont(qvtFont(13, 500));
    {
        const int line = QFontMetrics(m_description->font()).lineSpacing();
        // Fixed to two text lines plus 22 px for the padding, so the box does not grow with its
        // text.
        m_description->setFixedHeight(2 * line + 22);
    }
    column->addWidget(articleEditorLabelled(u"Description"_s, m_description));

    // Rayon slots.
    for (int i = 0; i < 3; ++i) {
        // Each slot captures its index, so the picker and chooseRayon know which of the three
        // slots to change.
        m_rayonFields[i] = new InventoryModalSelectField(
            [self, i] {
                if (self)
                    qvtLaunch(self->openRayonPicker(i), "article rayon picker");
            },
            QString(), {}, form);
        m_rayonFields[i]->setObjectName(u"inventory-article-rayon-"_s + QString::number(i + 1));
    }
    auto *rayonRow = new QHBoxLayout;
    rayonRow->setSpacing(8);
    rayonRow->addWidget(articleEditorLabelled(u"Rayon 1"_s, m_rayonFields[0]), 1);
    rayonRow->addWidget(articleEditorLabelled(u"Rayon 2"_s, m_rayonFields[1]), 1);
    column->addLayout(rayonRow);
    column->addWidget(articleEditorLabelled(u"Rayon 3"_s, m_rayonFields[2]));

    // Option slots: 3 columns from 420 px of width, else 2 (laid out again on resize).
    m_optionGrid = new QGridLayout;
    m_optionGrid->setHorizontalSpacing(8);
    m_optionGrid->setVerticalSpacing(8);
    for (int i = 0; i < 6; ++i) {
        m_optionFields[i] = new InventoryModalSelectField(
            [self, i] {
                if (self)
                    qvtLaunch(self->openOptionPicker(i), "article option picker");
            },
            QString(), {}, form);
        m_optionFields[i]->setObjectName(u"inventory-article-option-"_s + QString::number(i + 1));
        m_optionCells[i] = articleEditorLabelled(u"Option "_s + QString::number(i + 1), m_optionFields[i]);
    }
    // layOutOptions ignores a repeat of the current count, so a resize only moves the cells when
    // the width changes the column count.
    layOutOptions(3);
    column->addLayout(m_optionGrid);

    // Zones.
    m_zonesBox = new QVBoxLayout;
    m_zonesBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_zonesBox);

    // Availability.
    m_modeField = new InventoryModalSelectField(
        [self] {
            if (self)
                qvtLaunch(self->openAvailabilityPicker(), "article availability picker");
        },
        QString(), {}, form);
    m_modeField->setObjectName(u"inventory-article-availability"_s);
    column->addWidget(articleEditorLabelled(u"Disponibilite"_s, m_modeField));

    // Uber links.
    auto *linksTitle = new QLabel(u"Liaison produits Uber par marque"_s, form);
    linksTitle->setFont(qvtFont(14, 600));
    linksTitle->setStyleSheet(u"color: #111929;"_s);
    column->addWidget(linksTitle);
    auto *linksHost = new QWidget(form);
    m_linksBox = new QVBoxLayout(linksHost);
    m_linksBox->setContentsMargins(0, 0, 0, 0);
    m_linksBox->setSpacing(0);
    column->addWidget(linksHost);

    // Hidden until refresh finds a non-blank message.
    m_messageBox = new QLabel(form);
    m_messageBox->setObjectName(u"inventory-article-message"_s);
    m_messageBox->setWordWrap(true);
    m_messageBox->setStyleSheet(u"QLabel { color: #FF6961; border: 1px solid #FF6961; background: rgba(255,105,97,26);"
                                " border-radius: 8px; padding: 8px; }"_s);
    column->addWidget(m_messageBox);
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // The footer.
    auto *footer = new QWidget(this);
    footer->setObjectName(u"inventory-article-footer"_s);
    footer->setStyleSheet(u"#inventory-article-footer { border-top: 1px solid #E3EAF2; background: white; }"_s);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 12, 16, 12);
    footerRow->setSpacing(8);
    m_cancel = articleEditorButton(u"Annuler"_s, false, footer);
    m_submit = articleEditorButton(article ? u"Modifier"_s : u"Ajouter"_s, true, footer);
    // Closing with false tells openEditor that nothing was saved, so it does not reload.
    connect(m_cancel, &QPushButton::clicked, this, [self] {
        if (self)
            qvtPopDialog(self, QVariant(false));
    });
    connect(m_submit, &QPushButton::clicked, this, [self] {
        if (self)
            qvtLaunch(self->save(), "article save");
    });
    footerRow->addWidget(m_cancel, 1);
    footerRow->addWidget(m_submit, 1);
    outer->addWidget(footer);

    // Any change in the links model (loading done, error, choice) rebuilds the whole links block.
    connect(m_links, &InventoryUberLinksModel::changed, this, &InventoryArticleEditor::rebuildLinks);
    // The dynamic parts are filled once here; the links themselves start loading only when the
    // sheet is first shown.
    setPhoto(m_photo);
    rebuildZones();
    rebuildLinks();
    refresh();
}

// Returns early when the count is unchanged; otherwise re-places the six cells row by row: index 4
// goes to row 2, column 0 with 2 columns, and to row 1, column 1 with 3. An unused third column
// gets no stretch.
void InventoryArticleEditor::layOutOptions(int columns)
{
    if (columns == m_optionColumns)
        return;
    m_optionColumns = columns;
    for (QWidget *cell : m_optionCells)
        m_optionGrid->removeWidget(cell);
    for (int c = 0; c < 3; ++c)
        m_optionGrid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < 6; ++i)
        m_optionGrid->addWidget(m_optionCells[i], i / columns, i % columns);
}

void InventoryArticleEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The 32 px are the form's 16 px side margins, so the editor must be at least 452 px wide to
    // show 3 columns.
    layOutOptions(width() - 32 >= 420 ? 3 : 2);
}

// The tile is replaced rather than updated; the old one leaves the layout and is hidden at once,
// then deleted once its events are done.
void InventoryArticleEditor::setPhoto(const QString &photo)
{
    m_photo = photo;
    if (m_photoTile) {
        m_photoBox->removeWidget(m_photoTile);
        m_photoTile->hide();
        m_photoTile->deleteLater();
    }
    QPointer<InventoryArticleEditor> self(this);
    m_photoTile = new InventoryPhotoPicker(104, buildInventoryArticlePreview(m_photo, m_origin), [self] {
        if (self)
            qvtLaunch(self->pickPhoto(), "article photo");
    });
    m_photoTile->setObjectName(u"inventory-article-photo"_s);
    m_photoBox->addWidget(m_photoTile);
}

void InventoryArticleEditor::setVat(const QString &rate)
{
    m_vat = rate;
    refresh();
}

void InventoryArticleEditor::setAvailability(const QString &mode)
{
    m_mode = mode;
    refresh();
}

// Out-of-range slots are ignored. A positive id already held by another slot is cleared there, so
// one rayon fills one slot at most: choosing rayon 7 in slot 2 while slot 0 holds 7 leaves slot 0
// at 0. Negative ids are stored as 0.
void InventoryArticleEditor::chooseRayon(int index, qint64 id)
{
    if (index < 0 || index > 2)
        return;
    if (id > 0) {
        for (int i = 0; i < 3; ++i) {
            if (i != index && m_rayons[i] == id)
                m_rayons[i] = 0;
        }
    }
    m_rayons[index] = std::max<qint64>(0, id);
    refresh();
}

// Same rule as the rayons over six slots: an option group fills one slot at most, and negative ids
// are stored as 0.
void InventoryArticleEditor::chooseOption(int index, qint64 id)
{
    if (index < 0 || index > 5)
        return;
    if (id > 0) {
        for (int i = 0; i < 6; ++i) {
            if (i != index && m_options[i] == id)
                m_options[i] = 0;
        }
    }
    m_options[index] = std::max<qint64>(0, id);
    refresh();
}

// Only the zone block depends on m_zones, so it is rebuilt without a full refresh.
void InventoryArticleEditor::toggleZone(qint64 id)
{
    if (m_zones.contains(id))
        m_zones.removeAll(id);
    else
        m_zones.append(id);
    rebuildZones();
}

// Entry 0 is "Aucun rayon". Virtual rayons and non-positive ids are left out, and each entry
// carries the rayon's name and its parent's name.
QList<QPair<qint64, QPair<QString, QString>>> InventoryArticleEditor::rayonChoices() const
{
    QList<QPair<qint64, QPair<QString, QString>>> out{{0, {u"Aucun rayon"_s, QString()}}};
    for (const InventoryRayon &r : m_setup.rayons) {
        if (!r.is_virtual && r.id > 0)
            out.append({r.id, {r.nom, r.parent_name}});
    }
    return out;
}

// Entry 0 is "Aucune option", followed by every group in the order it was loaded.
QList<QPair<qint64, QString>> InventoryArticleEditor::optionChoices() const
{
    QList<QPair<qint64, QString>> out{{0, u"Aucune option"_s}};
    for (const InventoryOptionGroup &g : m_setup.groups)
        out.append({g.id, g.nom});
    return out;
}

// A stored id missing from the choices, such as a virtual rayon, shows as "Aucun rayon" but stays
// stored, so save still sends it unless the slot is changed.
QString InventoryArticleEditor::rayonSlotText(int index) const
{
    const auto choices = rayonChoices();
    for (const auto &c : choices) {
        if (c.first == m_rayons[index])
            return c.second.first;
    }
    return choices.first().second.first;
}

QString InventoryArticleEditor::optionSlotText(int index) const
{
    const auto choices = optionChoices();
    for (const auto &c : choices) {
        if (c.first == m_options[index])
            return c.second;
    }
    return choices.first().second;
}

// Starts with the empty id "Aucun article", then the brand's loaded products. A chosen product
// that is absent from them is appended under its stored name, or under its id when the name is
// blank, so a saved link stays selectable.
QList<QPair<QString, QString>> InventoryArticleEditor::linkChoices(const QString &brandUuid) const
{
    QList<QPair<QString, QString>> out{{QString(), u"Aucun article"_s}};
    const QString chosen = m_links->chosenId.value(brandUuid);
    bool listed = false;
    for (const InventoryBrandProduct &p : m_links->items.value(brandUuid)) {
        out.append({p.id, p.nom});
        listed = listed || p.id == chosen;
    }
    if (!chosen.isEmpty() && !listed) {
        const QString name = m_links->chosenName.value(brandUuid);
        out.append({chosen, name.trimmed().isEmpty() ? chosen : name});
    }
    return out;
}

// A blank product name and an id found in no choice both read "Aucune liaison".
QString InventoryArticleEditor::linkText(const QString &brandUuid) const
{
    const QString chosen = m_links->chosenId.value(brandUuid);
    for (const auto &c : linkChoices(brandUuid)) {
        if (c.first == chosen)
            return c.second.trimmed().isEmpty() ? u"Aucune liaison"_s : c.second;
    }
    return u"Aucune liaison"_s;
}

// Pushes every member into its field and is called after each change; a rayon slot also shows its
// parent's name, and both footer buttons stay disabled while a save runs.
void InventoryArticleEditor::refresh()
{
    m_vatField->setValue(m_vat + u"%"_s);
    const auto rayons = rayonChoices();
    for (int i = 0; i < 3; ++i) {
        QString parent;
        for (const auto &c : rayons) {
            if (c.first == m_rayons[i])
                parent = c.second.second;
        }
        m_rayonFields[i]->setValue(rayonSlotText(i), parent);
    }
    for (int i = 0; i < 6; ++i)
        m_optionFields[i]->setValue(optionSlotText(i));
    m_modeField->setValue(articleEditorModeLabel(m_mode));
    m_messageBox->setText(m_message);
    m_messageBox->setVisible(!m_message.trimmed().isEmpty());
    m_cancel->setEnabled(!m_saving);
    m_submit->setEnabled(!m_saving);
}

// With no zones at all the block stays empty, and save then sends no preparation_zone_ids.
void InventoryArticleEditor::rebuildZones()
{
    articleEditorClearLayout(m_zonesBox);
    if (m_setup.zones.isEmpty())
        return;
    QPointer<InventoryArticleEditor> self(this);
    ArticlePreparationZoneChecks::Props props;
    props.zones = m_setup.zones;
    props.selectedIds = QSet<qint64>(m_zones.begin(), m_zones.end());
    props.onToggle = [self](qint64 id) {
        if (self)
            self->toggleZone(id);
    };
    auto *checks = new ArticlePreparationZoneChecks(props);
    checks->setObjectName(u"inventory-article-zones"_s);
    m_zonesBox->addWidget(checks);
}

// Shows one of four states in this order: loading, the model's error, no brands, or one row per
// brand with its product picker.
void InventoryArticleEditor::rebuildLinks()
{
    articleEditorClearLayout(m_linksBox);
    const auto addText = [this](const QString &text, bool error) {
        auto *label = new QLabel(text);
        label->setObjectName(u"inventory-article-links-text"_s);
        label->setWordWrap(true);
        label->setFont(qvtFont(13, 500));
        label->setStyleSheet(error ? u"color: #FF6961;"_s : u"color: #111929;"_s);
        m_linksBox->addWidget(label);
    };
    if (m_links->loading) {
        addText(u"Chargement..."_s, false);
    } else if (!m_links->error.trimmed().isEmpty()) {
        addText(m_links->error, true);
    } else if (m_links->brands.isEmpty()) {
        addText(u"Aucune marque Uber trouvée."_s, false);
    } else {
        QPointer<InventoryArticleEditor> self(this);
        for (qsizetype i = 0; i < m_links->brands.size(); ++i) {
            const InventoryBrand &brand = m_links->brands[i];
            const QString uuid = brand.uuid.trimmed();
            auto *row = new QWidget;
            row->setObjectName(u"inventory-article-link-"_s + uuid);
            auto *line = new QHBoxLayout(row);
            // The last brand row gets 20 px below it, the others 10 px.
            line->setContentsMargins(0, 0, 0, i + 1 == m_links->brands.size() ? 20 : 10);
            line->setSpacing(10);
            line->addWidget(new InventoryUberLogoTile);
            // A brand with a blank name shows as "Uber Eats".
            auto *name = new QLabel(brand.name.trimmed().isEmpty() ? u"Uber Eats"_s : brand.name);
            name->setFont(qvtFont(13, 600));
            name->setStyleSheet(u"color: #111929;"_s);
            name->setMinimumWidth(60);
            line->addWidget(name, 1);
            auto *field = new InventoryModalSelectField(
                [self, uuid] {
                    if (self)
                        qvtLaunch(self->openLinkPicker(uuid), "article link picker");
                },
                linkText(uuid));
            line->addWidget(field, 2);
            m_linksBox->addWidget(row);
        }
    }
}

// Starts the links on the first show; startLinks returns at once on later shows.
void InventoryArticleEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startLinks();
}

// Runs once per editor through the model's started flag. The product fetcher holds only a guarded
// client and throws the closed-client failure if the client is gone when a brand's products are
// asked for.
void InventoryArticleEditor::startLinks()
{
    if (m_links->started)
        return;
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    QPointer<QVTMobileApiClient> client(m_state ? m_state->client() : nullptr);
    auto brands = m_state ? m_state->brandsProvider : InventoryUberLinksModel::BrandsProvider();
    qvtLaunch(m_links->load(brands,
                            [client](QString uuid) -> QCoro::Task<QList<QJsonObject>> {
                                if (!client)
                                    throw qvtClientClosedFailure();
                                auto pending = fetchUberBrandProducts(*client, uuid);
                                co_return co_await std::move(pending);
                            }),
              "article links");
}

// The picker opens on the current rate; a dismissed picker (nullopt), or a result that arrives
// after the editor is gone, changes nothing.
QCoro::Task<> InventoryArticleEditor::openVatPicker()
{
    QPointer self(this);
    QList<QVTModalSelectItem> items;
    for (const QString &rate : inventoryVatRates())
        items.append({QVariant(rate), rate + u"%"_s, {}});
    auto picked = openInventorySelectPicker(this, QVariant(m_vat), items);
    const std::optional<QVariant> value = co_await std::move(picked);
    if (self && value)
        setVat(value->toString());
}

QCoro::Task<> InventoryArticleEditor::openAvailabilityPicker()
{
    QPointer self(this);
    QList<QVTModalSelectItem> items{{QVariant(u"available"_s), u"Disponible"_s, {}},
                                    {QVariant(u"today"_s), u"Indisponible aujourd'hui"_s, {}},
                                    {QVariant(u"indefinite"_s), u"Indisponible (duree indeterminee)"_s, {}}};
    auto picked = openInventorySelectPicker(this, QVariant(m_mode), items);
    const std::optional<QVariant> value = co_await std::move(picked);
    if (self && value)
        setAvailability(value->toString());
}

// A stored id that is not among the choices opens the picker on "Aucun rayon" instead of on
// nothing.
QCoro::Task<> InventoryArticleEditor::openRayonPicker(int index)
{
    QPointer self(this);
    QList<QVTModalSelectItem> items;
    bool known = false;
    for (const auto &c : rayonChoices()) {
        items.append({QVariant(c.first), c.second.first, c.second.second});
        known = known || c.first == m_rayons[index];
    }
    const qint64 current = known ? m_rayons[index] : 0;
    auto picked = openInventorySelectPicker(this, QVariant(current), items);
    const std::optional<QVariant> value = co_await std::move(picked);
    if (self && value)
        chooseRayon(index, value->toLongLong());
}

// Same as the rayon picker: an unknown stored group opens the picker on "Aucune option".
QCoro::Task<> InventoryArticleEditor::openOptionPicker(int index)
{
    QPointer self(this);
    QList<QVTModalSelectItem> items;
    bool known = false;
    for (const auto &c : optionChoices()) {
        items.append({QVariant(c.first), c.second, {}});
        known = known || c.first == m_options[index];
    }
    const qint64 current = known ? m_options[index] : 0;
    auto picked = openInventorySelectPicker(this, QVariant(current), items);
    const std::optional<QVariant> value = co_await std::move(picked);
    if (self && value)
        chooseOption(index, value->toLongLong());
}

// The choice goes to the links model rather than to a member; the row's text follows through
// linkText once the links block is rebuilt.
QCoro::Task<> InventoryArticleEditor::openLinkPicker(QString brandUuid)
{
    QPointer self(this);
    QList<QVTModalSelectItem> items;
    const QString chosen = m_links->chosenId.value(brandUuid);
    bool known = false;
    for (const auto &c : linkChoices(brandUuid)) {
        items.append({QVariant(c.first), c.second, {}});
        known = known || c.first == chosen;
    }
    auto picked = openInventorySelectPicker(this, QVariant(known ? chosen : QString()), items);
    const std::optional<QVariant> value = co_await std::move(picked);
    if (self && value)
        m_links->choose(brandUuid, value->toString());
}

// A cancelled pick or a blank result keeps the current photo.
QCoro::Task<> InventoryArticleEditor::pickPhoto()
{
    QPointer self(this);
    auto picking = pickInventoryImageDataUrl(this);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || !picked || picked->trimmed().isEmpty())
        co_return;
    setPhoto(*picked);
}

// A second tap while a save runs is ignored. Name and price must be non-blank after trimming;
// otherwise the message shows, the form scrolls to it, and nothing is sent.
QCoro::Task<> InventoryArticleEditor::save()
{
    if (m_saving)
        co_return;
    QPointer self(this);
    const QString name = m_name->text().trimmed();
    const QString price = m_price->text().trimmed();
    if (name.isEmpty()) {
        m_message = u"Le nom de l’article est obligatoire."_s;
        refresh();
        revealMessage();
        co_return;
    }
    if (price.isEmpty()) {
        m_message = u"Le prix de l’article est obligatoire."_s;
        refresh();
        revealMessage();
        co_return;
    }
    // From here until the reply both footer buttons stay disabled and any earlier message is
    // cleared.
    m_saving = true;
    m_message.clear();
    refresh();

    // The links come from the loaded brands: a save asked while they load
    // waits for them, so that the article's links are not dropped.
    startLinks();
    // Waits one model change at a time until loading ends, checking after each wait that the
    // editor still exists.
    while (self && m_links->loading) {
        QVTLatch latch;
        latch.releaseOn(m_links, &InventoryUberLinksModel::changed);
        co_await qvtWaitFor(latch);
    }
    if (!self)
        co_return;

    // The links are sent with product_id and product_nom keys, taken from the model's current
    // choices.
    const QJsonArray links = m_links->linksJson(u"product_id"_s, u"product_nom"_s);
    const std::optional<InventoryArticle> &article = m_setup.article;
    // An empty slot is sent as an empty string, never as 0.
    const auto slotText = [](qint64 id) { return id > 0 ? QString::number(id) : QString(); };
    // The id is empty for a new article and is the edited article's id otherwise.
    QueryItems form{{u"id"_s, article ? QString::number(article->id) : QString()},
                    {u"uuid"_s, m_uuid.trimmed()},
                    {u"nom"_s, name},
                    {u"description"_s, m_description->toPlainText().trimmed()},
                    {u"prix"_s, price},
                    {u"tva"_s, m_vat},
                    {u"image"_s, m_photo.trimmed()}};
    for (int i = 0; i < 3; ++i)
        form.append({u"rayon"_s + QString::number(i + 1), slotText(m_rayons[i])});
    for (int i = 0; i < 6; ++i)
        form.append({u"option"_s + QString::number(i + 1), slotText(m_options[i])});
    // The colour cannot be edited here; an edited article's colour is sent back as it was, and a
    // new one gets an empty colour.
    form.append({u"couleur"_s, article ? article->couleur : QString()});
    // Sent only when zones exist, as a compact JSON array, e.g. zones 3 and 5 give "[3,5]".
    if (!m_setup.zones.isEmpty()) {
        QJsonArray zones;
        for (qint64 id : m_zones)
            zones.append(id);
        form.append({u"preparation_zone_ids"_s, QString::fromUtf8(QJsonDocument(zones).toJson(QJsonDocument::Compact))});
    }
    form.append({u"article_dispo_mode"_s, m_mode});
    form.append({u"virtual_links_json"_s, QString::fromUtf8(QJsonDocument(links).toJson(QJsonDocument::Compact))});
    form.append({u"entreprise"_s, QString::number(m_state ? m_state->entreprise() : 0)});

    QString failure;
    bool failed = false;
    try {
        if (!m_state || !m_state->client())
            throw qvtClientClosedFailure();
        auto pending = m_state->client()->adminAjaxPost(u"ajax_article_save.php"_s, form);
        const QJsonObject reply = co_await std::move(pending);
        // A refusal is no success: the sheet stays open with its message.
        requireAjaxSuccess(reply);
    } catch (const QVTApiException &e) {
        failed = true;
        failure = e.message.trimmed().isEmpty() ? u"Enregistrement de l’article impossible."_s : e.message;
    } catch (...) {
        failed = true;
        failure = u"Enregistrement de l’article impossible."_s;
    }
    // If the editor was closed during the request, nothing of it is touched.
    if (!self)
        co_return;
    // On failure the sheet stays open with its message; on success it closes with true.
    m_saving = false;
    if (failed) {
        m_message = failure;
        refresh();
        revealMessage();
        co_return;
    }
    refresh();
    qvtPopDialog(this, QVariant(true));
}

void InventoryArticleEditor::revealMessage()
{
    // Once the form has laid out the box just shown.
    QTimer::singleShot(0, this, [this] {
        // The 16 px vertical margin leaves some room around the message once it is scrolled into
        // view.
        if (m_form && m_messageBox && m_messageBox->isVisibleTo(this))
            m_form->ensureWidgetVisible(m_messageBox, 0, 16);
    });
}

// ---- opening ----------------------------------------------------------------------------------

QCoro::Task<> InventoryArticlesSiteTabState::openEditor(std::optional<InventoryArticle> article)
{
    // Opens at most one editor at a time: it returns at once without a client or a dialog context,
    // or while an editor is open. The scope guard clears the flag whenever the coroutine ends, on
    // every path.
    QPointer self(this);
    QVTMobileApiClient *client = m_client.data();
    if (!client || !dialogContext() || articleEditorOpen)
        co_return;
    articleEditorOpen = true;
    auto closed = qScopeGuard([self] {
        if (self)
            self->articleEditorOpen = false;
    });
    InventoryArticleEditorSetup setup;
    QString failure;
    bool failed = false;
    try {
        // The option groups are required: a failure here stops the opening and shows a notice.
        auto groupsRead = client->adminAjaxGet(u"ajax_option_groups_values.php"_s,
                                               {{u"entreprise"_s, QString::number(m_entreprise)}});
        const QJsonObject groupsReply = co_await std::move(groupsRead);
        if (!self)
            co_return;
        for (const QJsonObject &g : qvtMapList(groupsReply.value("groups"_L1)))
            setup.groups.append(InventoryOptionGroup::fromMap(g));
        // The client is read again after each wait, as it may have closed meanwhile.
        client = m_client.data();
        if (!client)
            throw qvtClientClosedFailure();

        // The zones are optional: any failure leaves them empty, so the editor hides the zone
        // block and save omits the zone ids.
        try {
            auto zonesRead = preparationZones(*client);
            setup.zones = co_await std::move(zonesRead);
        } catch (...) {
            setup.zones.clear();
        }
        if (!self)
            co_return;
        // A new article starts with the first zone checked.
        if (!article && !setup.zones.isEmpty())
            setup.selectedZones.append(setup.zones.first().id);
        client = m_client.data();
        if (!client)
            throw qvtClientClosedFailure();

        if (article) {
            auto read = client->adminAjaxGet(
                u"ajax_article_get.php"_s,
                {{u"id"_s, QString::number(article->id)}, {u"entreprise"_s, QString::number(m_entreprise)}});
            const QJsonObject reply = co_await std::move(read);
            if (!self)
                co_return;
            // A refused read would open an empty article under a new UUID.
            requireAjaxSuccess(reply, u"Chargement de l’article impossible."_s);
            const QJsonObject map = reply.value("article"_L1).toObject();
            InventoryArticle got = InventoryArticle::fromGet(map);
            if (got.id <= 0)
                got.id = article->id; // the save must change this article, never make a new one
            setup.article = got;
            // An edited article's zones come from its record, with duplicates dropped.
            for (const QJsonValue &v : map.value("preparation_zone_ids"_L1).toArray()) {
                const qint64 id = qvtInt(v);
                if (!setup.selectedZones.contains(id))
                    setup.selectedZones.append(id);
            }
            // Links with a blank brand or product are skipped; a later link for the same brand
            // overwrites the earlier one, so each brand keeps one link.
            for (const QJsonObject &link : qvtMapList(reply.value("links"_L1))) {
                const QString brand = qvtTextForm(link.value("brand_uuid"_L1)).trimmed();
                const QString id = qvtTextForm(link.value("product_id"_L1)).trimmed();
                const QString nom = qvtTextForm(link.value("product_nom"_L1)).trimmed();
                if (brand.isEmpty() || id.isEmpty())
                    continue;
                bool replaced = false;
                for (auto &entry : setup.links) {
                    if (entry.first == brand) {
                        entry.second = {id, nom};
                        replaced = true;
                    }
                }
                if (!replaced)
                    setup.links.append({brand, {id, nom}});
            }
        }
    } catch (const QVTApiException &e) {
        failed = true;
        failure = e.message;
    } catch (...) {
        failed = true;
        failure = u"Chargement de l’article impossible."_s;
    }
    if (!self)
        co_return;
    // The context is read again; if it is gone, nothing shows, not even a failure.
    QWidget *context = dialogContext();
    if (!context)
        co_return;
    if (failed) {
        qvtShowNoticeFromSnackBar(context, failure.trimmed().isEmpty() ? u"Chargement de l’article impossible."_s
                                                                        : failure);
        co_return;
    }
    // The rayons and the selected rayon are taken from the state now, after the reads, so the
    // editor sees the current list.
    setup.rayons = rayons;
    setup.selectedRayonId = selectedRayonId;
    QPointer<InventoryArticlesSiteTabState> state(this);
    // The factory captures the setup by value and a guarded state; the editor checks for a null
    // state wherever it uses one.
    auto shown = showInventorySideModal(
        [state, setup](DialogRoute *) -> QWidget * { return new InventoryArticleEditor(state, setup); }, context,
        true, true);
    const std::optional<QVariant> result = co_await std::move(shown);
    if (!self)
        co_return;
    // Only a boolean true, which comes from a successful save, reloads the articles; false from
    // cancel or any other result does not.
    if (result && result->typeId() == QMetaType::Bool && result->toBool()) {
        auto refresh = refreshAfterArticleMutation();
        co_await std::move(refresh);
    }
}

// Starts the opening without waiting for it; a null state does nothing.
void openInventoryArticleEditor(InventoryArticlesSiteTabState *state, std::optional<InventoryArticle> article)
{
    if (state)
        qvtLaunch(state->openEditor(std::move(article)), "article editor");
}

// ---- the card controls ---------------------------------------------------------------------------

QWidget *inventoryArticleCardControls(InventoryArticlesSiteTabState *state, const InventoryArticle &article)
{
    // The article card's row: a drag handle on the left, then edit, duplicate and delete controls.
    auto *row = new QWidget;
    row->setObjectName(u"inventory-article-controls-"_s + QString::number(article.id));
    // The dark look follows the theme at the dialog context, and is light when there is none.
    const bool dark = state && state->dialogContext() ? inventoryDarkAt(state->dialogContext()) : false;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto *handle = new InventoryPhotoControl(u"move"_s, u"Déplacer"_s, false, dark);
    handle->setObjectName(u"article-photo-drag-handle"_s);
    handle->setAttribute(Qt::WA_TransparentForMouseEvents); // a press there starts the card's drag
    line->addWidget(handle);
    line->addStretch(1);
    QPointer<InventoryArticlesSiteTabState> s(state);
    const struct {
        const char *icon;
        QString tip;
        QString name;
        bool danger;
    } actions[] = {{"edit-2", u"Modifier"_s, u"inventory-article-edit"_s, false},
                   {"copy", u"Dupliquer"_s, u"inventory-article-duplicate"_s, false},
                   {"trash-2", u"Supprimer"_s, u"inventory-article-delete"_s, true}};
    for (const auto &a : actions) {
        auto *control = new InventoryPhotoControl(QString::fromLatin1(a.icon), a.tip, a.danger, dark);
        control->setObjectName(a.name);
        control->setCursor(Qt::PointingHandCursor);
        const QString which = a.name;
        // Each tap uses the article as it was when the card was built, and a guarded state so a
        // tap after the state is gone does nothing. The action is picked by object name, so any
        // name other than edit or duplicate deletes.
        control->setTapAction([s, article, which] {
            if (!s)
                return;
            if (which == u"inventory-article-edit")
                openInventoryArticleEditor(s, article);
            else if (which == u"inventory-article-duplicate")
                qvtLaunch(s->duplicateArticle(article), "article duplicate");
            else
                qvtLaunch(s->deleteArticle(article), "article delete");
        });
        line->addWidget(control);
    }
    return row;
}
