/*
 * Records the reception of a product for traceability: a photo is taken, a dialog opens, the
 * photo's label is read to pre-fill the form, and the entry is then saved.
 * DashboardTracabiliteDialogState holds the form values and the load, read and save tasks, and
 * reports through three signals: changed for any redraw, fieldsFilled when field texts must be
 * rewritten from the state, and saved once the entry is stored. DashboardTracabiliteDialog builds
 * the form, mirrors typing into the state, and in showState swaps between the scan preview and the
 * form. openTracabiliteEntry is the entry point: it picks the photo, then shows the dialog inside
 * a blurred modal frame.
 */
#include "haccp/dashboard_tracabilite_dialog.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/task_limit.h"
#include "frame/badges.h"
#include "frame/layout_helpers.h"
#include "frame/modal_select.h"
#include "frame/photo_capture.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/hygiene_input.h"
#include "haccp/hygiene_save.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Keys paired with their labels, in the order the dropdown lists them. The function-local static
// is built on first call and shared after that. setProductType falls back to the "sec" key.
const QList<std::pair<QString, QString>> &qvtTracabiliteProductTypes()
{
    static const QList<std::pair<QString, QString>> types{{u"sec"_s, u"Produit sec"_s},
                                                          {u"frais"_s, u"Produit frais"_s},
                                                          {u"surgele"_s, u"Produit surgelé"_s},
                                                          {u"sensible"_s, u"Produit sensible"_s},
                                                          {u"chaud"_s, u"Produit chaud"_s}};
    return types;
}

// One shared, process-wide pick hook, returned by reference so callers can assign it. When it is
// set, openTracabiliteEntry calls it instead of the desktop camera picker.
TracabiliteCameraPick &qvtTracabiliteCameraSeam()
{
    static TracabiliteCameraPick pick;
    return pick;
}

// ---- state ---------------------------------------------------------------------------------------

DashboardTracabiliteDialogState::DashboardTracabiliteDialogState(QPointer<QVTMobileApiClient> client,
                                                                 std::function<QCoro::Task<>()> onSaved,
                                                                 QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_onSaved(std::move(onSaved))
{
}

void DashboardTracabiliteDialogState::open(std::optional<PickedImage> photo, const QString &initialMessage)
{
    // The observation time is stamped once, at minute precision with no seconds, when the dialog
    // opens; save sends this stamp, not the time of saving.
    m_observedAt = clock().toString(u"yyyy-MM-dd'T'HH:mm"_s);
    m_message = initialMessage;
    m_photo = std::move(photo);
    qvtLaunch(loadSuppliers(), "Fournisseurs");
    if (m_photo) {
        // Set before the read is launched, so the first showState already shows the scan and save
        // refuses to run until the read ends.
        m_analyzing = true;
        qvtLaunch(analyzePhoto(*m_photo), "Lecture de l'étiquette");
    }
    Q_EMIT changed();
}

QString DashboardTracabiliteDialogState::setTemperature(const QString &typed)
{
    // Returns the cleaned text so the widget can put it back into the field when the clean-up
    // changed what was typed.
    temperature = sanitizeTemperatureInput(typed);
    Q_EMIT changed();
    return temperature;
}

void DashboardTracabiliteDialogState::toggleTemperatureSign()
{
    // The text changed without typing, so fieldsFilled makes the dialog rewrite the temperature
    // field.
    temperature = ::toggleTemperatureSign(temperature);
    Q_EMIT fieldsFilled();
    Q_EMIT changed();
}

void DashboardTracabiliteDialogState::setSupplier(const QString &text)
{
    // No fieldsFilled here, because the field already shows what was typed;
    // updateSupplierSuggestions emits changed.
    supplier = text;
    updateSupplierSuggestions();
}

void DashboardTracabiliteDialogState::chooseSupplier(const QString &name)
{
    supplier = name;
    // Clearing the suggestions hides the list, and fieldsFilled writes the chosen name into the
    // field.
    m_supplierSuggestions.clear();
    Q_EMIT fieldsFilled();
    Q_EMIT changed();
}

void DashboardTracabiliteDialogState::setProductType(const QString &key)
{
    productType = key.isEmpty() ? u"sec"_s : key;
    Q_EMIT changed();
}

void DashboardTracabiliteDialogState::updateSupplierSuggestions()
{
    // The match is a case-insensitive substring of the trimmed text, and it stops at the first 8
    // hits in list order. For example, " ME " becomes "me" and matches "Metro". An empty query
    // leaves no suggestions.
    const QString q = supplier.trimmed().toLower();
    m_supplierSuggestions.clear();
    if (!q.isEmpty()) {
        for (const QString &name : std::as_const(m_suppliers)) {
            if (name.toLower().contains(q))
                m_supplierSuggestions.append(name);
            if (m_supplierSuggestions.size() == 8)
                break;
        }
    }
    // Emitted even when nothing matched, so showState can hide a list that was showing before.
    Q_EMIT changed();
}

bool DashboardTracabiliteDialogState::tempNonConforme() const
{
    const std::optional<double> value = readTemperatureInput(temperature);
    // Only a temperature that parses can be non-conforming; empty or unreadable text keeps the
    // note hidden.
    return value && !isTempConforme(productType, *value);
}

QCoro::Task<> DashboardTracabiliteDialogState::loadSuppliers()
{
    // Skips the load while one is already running or when the client is gone.
    if (m_loadingSuppliers || !m_client)
        co_return;
    // The state can be destroyed during the await; after that point, self is null and no member is
    // touched.
    QPointer self(this);
    m_loadingSuppliers = true;
    std::optional<QStringList> names;
    try {
        auto pending = tracabiliteSuppliers(*m_client);
        names = co_await std::move(pending);
    } catch (...) {
        names.reset();
    }
    if (!self)
        co_return;
    m_loadingSuppliers = false;
    // On failure the previous supplier list is kept, and the loading flag is still cleared so a
    // later load can run.
    if (names) {
        m_suppliers = *names;
        updateSupplierSuggestions();
    }
}

// Two steps run one after the other. First the picture is converted to PNG or JPEG at quality 90
// and uploaded within uploadLimit. Then the stored path is sent for label reading within
// readingLimit. Every failure is thrown into the single catch, so any fault ends with the same
// manual-entry message.
QCoro::Task<> DashboardTracabiliteDialogState::analyzePhoto(PickedImage photo)
{
    QPointer self(this);
    bool failed = false;
    QJsonObject data;
    try {
        if (!m_client)
            throw std::runtime_error("client gone");
        const PickedImage sent = qvtPngOrJpegPicture(photo, 90);
        auto upload = qvtTaskWithin(tracabiliteSavePhoto(*m_client, sent.bytes, qvtPictureMimeType(sent.path)),
                                    uploadLimit);
        const std::optional<QJsonObject> stored = co_await std::move(upload);
        if (!self)
            co_return;
        // A missing reply from the upload gives an empty path, which counts as a failed upload.
        const QString path = stored ? qvtString(stored->value("photo"_L1)) : QString();
        if (path.isEmpty())
            throw std::runtime_error("no stored photo");
        // The path is kept even if the reading below fails, so save still attaches the stored
        // photo.
        m_photoPath = path;
        if (!m_client)
            throw std::runtime_error("client gone");
        auto reading = qvtTaskWithin(tracabiliteExtractAi(*m_client, path), readingLimit);
        const std::optional<QJsonObject> read = co_await std::move(reading);
        if (!self)
            co_return;
        // A reply without "ok" counts as read; only an explicit false, or no reply at all, fails.
        if (!read || !qvtBool(read->value("ok"_L1), true))
            throw std::runtime_error("label not read");
        data = asMapStatic(read->value("data"_L1));
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // This replaces any message open() set, including one about a refused camera pick.
        m_message = u"Problème de connexion internet, vous pouvez remplir manuellement."_s;
    } else {
        // Only blank fields are written, so anything the user typed while the label was read is
        // kept.
        const auto fill = [](QString &field, const QString &value) {
            if (field.trimmed().isEmpty())
                field = value;
        };
        // Each value has a fallback key: "nom_produit" falls back to "nom", and "numero_lot" falls
        // back to "lot".
        QString name = qvtString(data.value("nom_produit"_L1));
        if (name.isEmpty())
            name = qvtString(data.value("nom"_L1));
        QString lotValue = qvtString(data.value("numero_lot"_L1));
        if (lotValue.isEmpty())
            lotValue = qvtString(data.value("lot"_L1));
        fill(productName, name);
        fill(lot, lotValue);
        fill(dlc, normalizeDlc(qvtString(data.value("dlc"_L1))));
        fill(temperature, sanitizeTemperatureInput(qvtString(data.value("temperature"_L1))));
        // Suggestions are recomputed only when the read filled the supplier, since a non-blank
        // supplier is left unchanged.
        const bool supplierWasEmpty = supplier.trimmed().isEmpty();
        fill(supplier, qvtString(data.value("fournisseur"_L1)));
        if (supplierWasEmpty)
            updateSupplierSuggestions();
        Q_EMIT fieldsFilled();
    }
    // Cleared on both paths, which hides the scan and allows saving again.
    m_analyzing = false;
    Q_EMIT changed();
}

QCoro::Task<> DashboardTracabiliteDialogState::save()
{
    // Refuses a second save, and any save while the label is still being read.
    if (m_saving || m_analyzing)
        co_return;
    const QString name = productName.trimmed();
    const QString lotValue = lot.trimmed();
    const QString dlcValue = normalizeDlc(dlc);
    // The required fields are checked first, then the DLC format. For example, "15/04/2026" must
    // pass isValidDlc after normalizeDlc, or the save stops with the format message.
    if (name.isEmpty() || lotValue.isEmpty() || dlcValue.isEmpty()) {
        m_message = u"Nom, lot et DLC sont obligatoires."_s;
        Q_EMIT changed();
        co_return;
    }
    if (!isValidDlc(dlcValue)) {
        m_message = u"DLC invalide (format JJ/MM/AAAA)."_s;
        Q_EMIT changed();
        co_return;
    }
    const QString temperatureValue = sanitizeTemperatureInput(temperature.trimmed());
    QPointer self(this);
    // m_saving and m_message are passed by reference, together with the client, into
    // qvtHygieneSaveRun; the entry request itself is built in the lambda.
    auto sending = qvtHygieneSaveRun(
        this, m_saving, m_message, m_client,
        [&](QVTMobileApiClient &client) {
            return tracabiliteSaveEntry(client, m_photoPath, name, lotValue, dlcValue, productType, temperatureValue,
                                        supplier.trimmed(), m_observedAt);
        },
        u"Erreur enregistrement."_s, HygieneBlankRefusal::AsSent);
    const std::optional<QJsonObject> reply = co_await std::move(sending);
    // With no reply, nothing else happens here and the dialog stays open.
    if (!self || !reply)
        co_return;
    // The caller's onSaved is awaited before saved is emitted, so it finishes before the dialog is
    // popped.
    if (m_onSaved) {
        auto after = m_onSaved();
        co_await std::move(after);
    }
    if (!self)
        co_return;
    // The server's "message" is shown if present; otherwise the default notice is used.
    const QString notice = qvtString(reply->value("message"_L1), u"Traçabilité enregistrée."_s);
    Q_EMIT saved(notice);
}

// ---- screen -------------------------------------------------------------------------------------------

namespace {

// The photo under a veil with a green line sweeping down once every 1.3 s.
class TracabiliteScanPreview : public QWidget
{
public:
    // A 16 ms timer redraws about sixty times a second. The progress is the elapsed time modulo
    // 1300 ms over 1300; for example, 650 ms gives 0.5, the line halfway down.
    TracabiliteScanPreview(const QByteArray &bytes, QWidget *parent)
        : QWidget(parent)
        , m_image(QImage::fromData(bytes))
    {
        setObjectName(u"tracabiliteScan"_s);
        // The preview is 360 px tall on a phone and 460 px otherwise.
        setFixedHeight(qvtIsPhone(parent) ? 360 : 460);
        auto *timer = new QTimer(this);
        timer->setInterval(16);
        connect(timer, &QTimer::timeout, this, [this] {
            m_progress = double(m_clock.elapsed() % sweepMs) / sweepMs;
            update();
        });
        m_clock.start();
        timer->start();
    }
    static constexpr int sweepMs = 1300;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        p.fillRect(rect(), Qt::black);
        if (!m_image.isNull()) {
            // The image is centred without distortion. For example, a 1000x500 photo in a 700x460
            // preview is drawn at 700x350, starting 55 px from the top.
            const QSizeF drawn = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), m_image);
        }
        // A 16% black veil covers the image, with a faint white band across the middle fifth of
        // the height.
        p.fillRect(rect(), QColor(0, 0, 0, int(0.16 * 255)));
        p.fillRect(QRectF(0, height() * 0.4, width(), height() * 0.2), QColor(255, 255, 255, 18));
        // The line's top is placed so that at progress 1 its 3 px still fit inside the widget; an
        // 11 px translucent glow surrounds it.
        const qreal top = (height() - 3) * m_progress;
        p.fillRect(QRectF(0, top - 4, width(), 11), QColor(88, 209, 65, 60));
        p.fillRect(QRectF(0, top, width(), 3), KitColor::green);
        p.setPen(Qt::white);
        p.setFont(qvtFontIn(this, 14, 600));
        p.drawText(rect().adjusted(0, 0, 0, -16), Qt::AlignHCenter | Qt::AlignBottom, u"Analyse IA en cours..."_s);
    }

private:
    QImage m_image;
    QElapsedTimer m_clock;
    double m_progress = 0;
};

// Builds a labelled WhiteField with a callback on each edit and an optional sign button inside the
// field.
WhiteField *tracabiliteField(const QString &label, const QString &hint, const QString &name, QWidget *parent,
                             std::function<void(const QString &)> onChanged, QWidget *sign = nullptr)
{
    WhiteField::Props props;
    props.label = label;
    props.hint = hint;
    props.onChanged = std::move(onChanged);
    props.signButton = sign;
    auto *field = new WhiteField(props, parent);
    field->setObjectName(name);
    return field;
}

} // namespace

// The state is a child of this widget and dies with it. The callbacks hold it through a QPointer,
// so edits arriving after it is gone are ignored.
DashboardTracabiliteDialog::DashboardTracabiliteDialog(QPointer<QVTMobileApiClient> client,
                                                       std::optional<PickedImage> photo, QString initialMessage,
                                                       std::function<QCoro::Task<>()> onSaved, QWidget *parent)
    : QWidget(parent)
    , m_state(new DashboardTracabiliteDialogState(std::move(client), std::move(onSaved), this))
{
    setObjectName(u"tracabiliteDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer<DashboardTracabiliteDialogState> state(m_state);
    // The scan preview exists only when a photo was taken; without one, the form is shown from the
    // start.
    if (photo) {
        m_scan = new TracabiliteScanPreview(photo->bytes, this);
        column->addWidget(m_scan);
    }
    m_form = new QWidget(this);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    m_banner = new QLabel(m_form);
    m_banner->setObjectName(u"tracabiliteMessage"_s);
    m_banner->setWordWrap(true);
    m_banner->setStyleSheet(u"QLabel{background:%1;color:%2;border-radius:8px;padding:8px;}"_s.arg(
        qvtAlpha(KitColor::red, 0.10).name(QColor::HexArgb), KitColor::red.name()));
    form->addWidget(m_banner);
    m_name = tracabiliteField(u"Nom du produit"_s, u"Ex: YAOURT NATURE"_s, u"tracabiliteName"_s, m_form,
                              [state](const QString &t) { if (state) state->productName = t; });
    form->addWidget(m_name);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(8);
    m_lot = tracabiliteField(u"Numéro de lot"_s, u"Ex: L240915A"_s, u"tracabiliteLot"_s, m_form,
                             [state](const QString &t) { if (state) state->lot = t; });
    m_dlc = tracabiliteField(u"DLC"_s, u"Ex: 15/04/2026"_s, u"tracabiliteDlc"_s, m_form,
                             [state](const QString &t) { if (state) state->dlc = t; });
    pair->addWidget(m_lot, 1);
    pair->addWidget(m_dlc, 1);
    form->addLayout(pair);
    QVTLabeledDropdown::Props type;
    type.value = m_state->productType;
    type.labelText = u"Type de produit"_s;
    for (const auto &[key, label] : qvtTracabiliteProductTypes())
        type.items.append(DropdownEntry{key, label, {}});
    type.onChanged = [state](const QVariant &value) {
        if (state)
            state->setProductType(value.toString());
    };
    m_type = new QVTLabeledDropdown(type, m_form);
    m_type->setObjectName(u"tracabiliteType"_s);
    form->addWidget(m_type);
    auto *pair2 = new QHBoxLayout;
    pair2->setSpacing(8);
    auto *sign = new TemperatureSignButton([state] {
        if (state)
            state->toggleTemperatureSign();
    });
    QPointer<DashboardTracabiliteDialog> self(this);
    m_temperature = tracabiliteField(u"Température"_s, u"-10.0"_s, u"tracabiliteTemperature"_s, m_form,
                                     [self](const QString &t) {
                                         if (!self)
                                             return;
                                         // The cleaned text is written back only when the clean-up
                                         // changed it, so input that was already clean is not
                                         // rewritten.
                                         const QString cleaned = self->m_state->setTemperature(t);
                                         if (cleaned != t)
                                             self->m_temperature->setText(cleaned);
                                     },
                                     sign);
    m_supplier = tracabiliteField(u"Fournisseur"_s, u"Ex: Metro"_s, u"tracabiliteSupplier"_s, m_form,
                                  [state](const QString &t) { if (state) state->setSupplier(t); });
    pair2->addWidget(m_temperature, 1);
    pair2->addWidget(m_supplier, 1);
    form->addLayout(pair2);
    m_suggestions = new QWidget(m_form);
    m_suggestions->setObjectName(u"tracabiliteSuggestions"_s);
    auto *suggestions = new QVBoxLayout(m_suggestions);
    suggestions->setContentsMargins(0, 0, 0, 0);
    suggestions->setSpacing(0);
    form->addWidget(m_suggestions);
    m_note = new QLabel(u"température non conforme"_s, m_form);
    m_note->setObjectName(u"tracabiliteNote"_s);
    m_note->setStyleSheet(u"QLabel{background:%1;color:%2;border-radius:8px;padding:8px;}"_s.arg(
        qvtAlpha(KitColor::amber, 0.12).name(QColor::HexArgb), KitColor::amber.name()));
    form->addWidget(m_note);
    SolidSiteBtn::Props save;
    save.label = u"Enregistrer"_s;
    save.onTap = [state] {
        if (state)
            qvtLaunch(state->save(), "Traçabilité");
    };
    column->addWidget(m_form);
    // While saving, a dark bar with a spinner stands at the end of the body
    // in place of the button; the button itself is the body's last item, so
    // the dialog frame lifts it into its footer.
    SolidSiteBtn::Props busy;
    busy.loading = true;
    m_savingBar = new SolidSiteBtn(busy, this);
    m_savingBar->setObjectName(u"tracabiliteSaving"_s);
    m_savingBar->hide();
    column->addWidget(m_savingBar);
    m_save = new SolidSiteBtn(save, this);
    m_save->setObjectName(u"tracabiliteSave"_s);
    column->addWidget(m_save);

    // The signals are connected before open() runs, so the changed and fieldsFilled signals it
    // emits reach the widget.
    connect(m_state, &DashboardTracabiliteDialogState::changed, this, &DashboardTracabiliteDialog::showState);
    connect(m_state, &DashboardTracabiliteDialogState::fieldsFilled, this, [this] {
        // The state is copied into all five text fields. Plain typing never emits fieldsFilled, so
        // typing does not reset the cursor.
        m_name->setText(m_state->productName);
        m_lot->setText(m_state->lot);
        m_dlc->setText(m_state->dlc);
        m_temperature->setText(m_state->temperature);
        m_supplier->setText(m_state->supplier);
    });
    connect(m_state, &DashboardTracabiliteDialogState::saved, this, [this](const QString &notice) {
        // The window is captured before popping, so the notice appears on the window that held the
        // dialog.
        QWidget *overlay = window();
        qvtPopDialog(this);
        qvtShowNotice(overlay, notice);
    });
    m_state->open(std::move(photo), initialMessage);
    showState();
}

bool DashboardTracabiliteDialog::showsScan() const
{
    // True only when a photo gave a preview and that preview is currently shown.
    return m_scan && !m_scan->isHidden();
}

void DashboardTracabiliteDialog::showState()
{
    // During a read, the preview and the form take turns: the form is hidden only when a preview
    // exists.
    const bool scanning = m_state->analyzing() && m_scan;
    if (m_scan)
        m_scan->setVisible(scanning);
    m_form->setVisible(!scanning);
    m_banner->setText(m_state->message());
    m_banner->setVisible(!m_state->message().isEmpty());
    auto *list = static_cast<QVBoxLayout *>(m_suggestions->layout());
    // The old suggestion rows are hidden now and deleted later, because the row being clicked may
    // be the one that started this redraw through chooseSupplier.
    while (QLayoutItem *item = list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<DashboardTracabiliteDialogState> state(m_state);
    for (const QString &name : m_state->supplierSuggestions()) {
        auto *row = new QToolButton(m_suggestions);
        row->setObjectName(u"tracabiliteSuggestion"_s);
        row->setText(name);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setMinimumHeight(30);
        row->setStyleSheet(u"QToolButton{border:none;border-bottom:1px solid %1;text-align:left;padding:0 10px;background:#FFFFFF;color:%2;}"_s
                               .arg(qvtAlpha(KitColor::navy, 0.08).name(QColor::HexArgb), KitColor::navy.name()));
        // Each row keeps its own copy of the name, and a QPointer to the state in case the state
        // is gone.
        connect(row, &QToolButton::clicked, this, [state, name] {
            if (state)
                state->chooseSupplier(name);
        });
        list->addWidget(row);
    }
    m_suggestions->setVisible(!m_state->supplierSuggestions().isEmpty());
    m_note->setVisible(m_state->tempNonConforme());
    // No save while the photo is read; the bar in place of the button while saving.
    m_save->setVisible(!scanning && !m_state->saving());
    m_savingBar->setVisible(!scanning && m_state->saving());
}

QCoro::Task<> openTracabiliteEntry(QPointer<QVTMobileApiClient> client, QWidget *context, ImagePicker *picker,
                                   std::function<QCoro::Task<>()> onSaved)
{
    QPointer<QWidget> where(context);
    // The dialog opens over this context, which may close while the camera is open; it is checked
    // before and after the pick.
    if (!where)
        co_return;
    std::optional<PickedImage> photo;
    QString initialMessage;
    try {
        // The shared hook, when set, replaces the desktop camera picker. The picker given by the
        // caller is used first, then the default picker.
        if (qvtTracabiliteCameraSeam()) {
            auto picking = qvtTracabiliteCameraSeam()(where);
            photo = co_await std::move(picking);
        } else {
            auto picking = DesktopPhotoPicker::pickWithCamera(picker ? picker : qvtImagePicker(), where, 90,
                                                              ImagePickSource::Camera, 1900);
            photo = co_await std::move(picking);
        }
        // An empty pick means the user cancelled, and no dialog opens.
        if (!photo)
            co_return; // cancelled: no dialog
    } catch (const ImagePickError &e) {
        // A file was chosen instead of a photo taken, and refused.
        initialMessage = qvtImagePickFailureText(e) + u" Vous pouvez remplir manuellement."_s;
    } catch (...) {
        // Any other failure still opens the dialog, without a photo, for manual entry.
        initialMessage = u"Impossible d’ouvrir la caméra. Vous pouvez remplir manuellement."_s;
    }
    if (!where)
        co_return;
    // The lambda captures copies of its values, so they remain valid when the frame builds the
    // dialog later. The dialog is titled "Traçabilité" and limited to 760 by 900.
    auto pending = qvtShowBlurDialog(where, [client, photo, initialMessage, onSaved](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Traçabilité"_s;
        props.maxWidth = 760;
        props.maxHeight = 900;
        props.child = new DashboardTracabiliteDialog(client, photo, initialMessage, onSaved);
        return new WhiteSiteDialog(props, route);
    });
    // Finishes when the dialog frame is closed, whether after a save or a dismissal.
    co_await std::move(pending);
}
