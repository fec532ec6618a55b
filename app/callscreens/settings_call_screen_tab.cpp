/*
 * The settings tab for the call screen. A state object loads the server's call-screen settings and
 * holds the edited colours, logo and ticked categories. It saves either the appearance card or the
 * display card. The widget rebuilds its whole body from that state each time the state emits
 * changed. Load, save and logo picking are coroutines launched through qvtLaunch. They check a
 * QPointer after every wait, turn QVTApiException into an error text or a notice, and rethrow any
 * other exception once the page is updated. While `saving` holds an action name, a second save is
 * dropped, toggles, logo removal and logo picking are refused, and the cards are disabled.
 */
#include "settings_call_screen_tab.h"

#include "callscreens/mobile_api_client_public_call.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/settings_controls.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/image_picker.h"
#include "platform/task_launch.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The label handed to qvtLaunch with every task this tab starts.
const char settingsCallScreenWhat[] = "Écran d’appel";

// Undefined and null become an empty string, so a key missing from the reply clears its field
// instead of keeping the previous text; any other value goes through qvtString and is trimmed.
QString settingsCallScreenText(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QString() : qvtString(value).trimmed();
}

// The 92 px logo tile: the logo shown, else a plain image glyph.
class SettingsCallScreenLogoTile : public TapWidget
{
public:
    // The ripple radius matches the 14 px corner radius of the tile's painted box.
    explicit SettingsCallScreenLogoTile(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"callScreenLogoTile"_s);
        setFixedSize(92, 92);
        setToolTip(u"Choisir un logo"_s);
        setAccessibleName(u"Choisir un logo"_s);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(14);
    }
    void setImage(const QImage &image)
    {
        m_picture.setImage(image);
        update();
    }
    bool showsImage() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtThemeAt(this);
        // The half-pixel inset puts the 1 px border on whole device pixels instead of blurring it
        // across two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(palette.border, 1));
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(box, 14, 14);
        if (!m_picture.isNull()) {
            painter.save();
            QPainterPath clip;
            // The image is clipped 4 px inside the border with radius 10 (14 less the 4 px inset),
            // so its corners follow the border's curve.
            clip.addRoundedRect(box.adjusted(4, 4, -4, -4), 10, 10);
            painter.setClipPath(clip);
            m_picture.paint(painter, box.adjusted(4, 4, -4, -4), ImageFit::Contain);
            painter.restore();
        } else {
            const QPixmap glyph = qvtIconPixmap(u"image"_s, palette.textMuted, 28, devicePixelRatioF());
            // The 28 px glyph is centred: in the 92 px tile it starts at (92 - 28) / 2 = 32 on
            // both axes.
            painter.drawPixmap(QPointF((width() - 28) / 2.0, (height() - 28) / 2.0), glyph);
        }
        paintRipple(painter, box);
    }

private:
    FittedImage m_picture;
};

// A rebuild can delete the tile while the image loads, so the QPointer is checked after the wait;
// a failed load (no image) leaves the glyph.
QCoro::Task<> settingsCallScreenLoadStored(QPointer<SettingsCallScreenLogoTile> tile, ImageSource source)
{
    auto pending = NetworkImageLoader::instance()->load(std::move(source));
    const std::optional<QImage> image = co_await std::move(pending);
    if (tile && image)
        tile->setImage(*image);
}

} // namespace

// ---- state ------------------------------------------------------------------------------------------------

const QList<SettingsCallScreenTabState::ColourSetting> &SettingsCallScreenTabState::colourSettings()
{
    // Each entry is the settings key sent and read, the field label, and the fallback colour
    // handed to the colour field; the table is static so the references returned stay valid.
    static const QList<ColourSetting> table{
        {u"background_color"_s, u"Couleur du fond"_s, QColor(0xF0, 0xF2, 0xF6)},
        {u"secondary_color"_s, u"Couleur en préparation"_s, QColor(0x17, 0x1C, 0x2B)},
        {u"primary_color"_s, u"Couleur prête"_s, QColor(0xFF, 0x6F, 0x00)},
    };
    return table;
}

SettingsCallScreenTabState::SettingsCallScreenTabState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
    // Every colour key exists with empty text before any load, so rebuild and saveBody find each
    // key.
    for (const ColourSetting &setting : colourSettings())
        colourTexts.insert(setting.key, QString());
}

QVTMobileApiClient *SettingsCallScreenTabState::client() const
{
    return m_client;
}

QCoro::Task<> SettingsCallScreenTabState::load()
{
    QPointer self(this);
    // Setting loading and emitting at once makes the rebuild show the spinner while the request
    // runs.
    loading = true;
    error.clear();
    Q_EMIT changed();
    std::optional<QVTCallScreenSettingsReply> reply;
    QString failure;
    // A non-API exception is kept here rather than thrown at once, so loading is cleared and the
    // page rebuilt before it is rethrown at the end.
    std::exception_ptr other;
    try {
        if (!m_client)
            throw QVTApiException(u"Session API absente."_s);
        auto pending = fetchCallScreenSettings(*m_client);
        reply = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        other = std::current_exception();
    }
    // If the state was destroyed during the wait, nothing of it is touched.
    if (!self)
        co_return;
    if (reply) {
        applyAppearance(reply->map);
        applyDisplay(*reply);
    } else if (!other) {
        error = failure;
    } else {
        // A non-API failure shows this generic text; the exception itself still reaches the
        // launcher through the rethrow below.
        error = u"Chargement impossible."_s;
    }
    loading = false;
    Q_EMIT changed();
    if (other)
        std::rethrow_exception(other);
}

// The reply is treated as the stored state: any picked logo and any pending removal are discarded.
void SettingsCallScreenTabState::applyAppearance(const QJsonObject &map)
{
    for (const ColourSetting &setting : colourSettings())
        colourTexts[setting.key] = settingsCallScreenText(map.value(setting.key));
    logoUrl = qvtString(map.value(u"logo"_s));
    pickedLogo.reset();
    removeLogo = false;
}

void SettingsCallScreenTabState::applyDisplay(const QVTCallScreenSettingsReply &reply)
{
    // A reply without the lists keeps what the page shows.
    const QJsonObject &map = reply.map;
    // The categories are replaced only when the reply's map holds an object under that key;
    // otherwise the list on screen is kept.
    if (map.value(u"categories"_s).isObject()) {
        categories.clear();
        for (const auto &[key, label] : reply.categories)
            categories.append({key, qvtString(label)});
    }
    const QJsonValue ticked = map.value(u"display_categories"_s);
    // Non-strings and repeats are skipped: ["a", "a", 3] gives ["a"].
    if (ticked.isArray()) {
        displayCategories.clear();
        for (const QJsonValue &item : ticked.toArray()) {
            if (item.isString() && !displayCategories.contains(item.toString()))
                displayCategories.append(item.toString());
        }
    }
}

// The display action sends only the ticked list. Any other action sends the three trimmed colours,
// plus logo_base64 when a logo was picked and remove_logo when removal was asked. pickLogo clears
// removeLogo and dropLogo resets pickedLogo, so the two are never both sent.
QJsonObject SettingsCallScreenTabState::saveBody(const QString &action) const
{
    QJsonObject body{{u"action"_s, action}};
    if (action == u"display") {
        body.insert(u"display_categories"_s, QJsonArray::fromStringList(displayCategories));
        return body;
    }
    for (const ColourSetting &setting : colourSettings())
        body.insert(setting.key, colourTexts.value(setting.key).trimmed());
    if (pickedLogo)
        body.insert(u"logo_base64"_s, QString::fromLatin1(pickedLogo->toBase64()));
    if (removeLogo)
        body.insert(u"remove_logo"_s, true);
    return body;
}

QCoro::Task<> SettingsCallScreenTabState::save(QString action)
{
    // A save asked while another runs is dropped, not queued.
    if (!saving.isEmpty())
        co_return;
    QPointer self(this);
    saving = action;
    Q_EMIT changed();
    const QJsonObject body = saveBody(action);
    std::optional<QVTCallScreenSettingsReply> reply;
    QString failure;
    std::exception_ptr other;
    try {
        if (!m_client)
            throw QVTApiException(u"Session API absente."_s);
        auto pending = saveCallScreenSettings(*m_client, body);
        reply = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        other = std::current_exception();
    }
    if (!self)
        co_return;
    // saving is cleared before changed is emitted, so the rebuilt buttons show as idle and the
    // grid is enabled again.
    saving.clear();
    if (reply) {
        // Only the saved card is refreshed from the reply; unsaved edits on the other card stay as
        // typed.
        if (action == u"display")
            applyDisplay(*reply);
        else
            applyAppearance(reply->map);
        Q_EMIT changed();
        Q_EMIT notice(qvtString(reply->map.value(u"message"_s)), QVTNoticeTone::success);
    } else {
        Q_EMIT changed();
        // Non-API failures give no notice here; they go to the launcher through the rethrow.
        if (!other)
            Q_EMIT notice(failure, QVTNoticeTone::danger);
    }
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<> SettingsCallScreenTabState::pickLogo()
{
    QPointer self(this);
    try {
        ImagePicker *picker = qvtImagePicker();
        // No size limit and no quality: the logo is the chosen file as it is.
        auto pending =
            picker->pickImage(pickerContext, ImagePickSource::Gallery, std::nullopt, std::nullopt, std::nullopt);
        const std::optional<PickedImage> picked = co_await std::move(pending);
        if (!self || !picked)
            co_return;
        // The picker read the file once (and refused one far too large).
        const QByteArray bytes = picked->bytes;
        // A file past maxLogoBytes gives a notice and keeps the previous choice.
        if (bytes.size() > maxLogoBytes) {
            Q_EMIT notice(u"Choisissez un logo PNG ou JPEG de 2 Mo maximum."_s, QVTNoticeTone::danger);
            co_return;
        }
        // This QVTApiException is caught by the last handler below, which shows the generic load
        // failure.
        if (bytes.isEmpty())
            throw QVTApiException(u"Impossible de charger le logo."_s);
        // Picking a logo cancels a pending removal, so the save sends the new logo.
        pickedLogo = bytes;
        removeLogo = false;
        Q_EMIT changed();
    } catch (const ImagePickError &e) {
        if (self)
            Q_EMIT notice(e.tooLarge() ? u"Choisissez un logo PNG ou JPEG de 2 Mo maximum."_s
                                       : u"Impossible de charger le logo."_s,
                          QVTNoticeTone::danger);
    } catch (...) {
        if (self)
            Q_EMIT notice(u"Impossible de charger le logo."_s, QVTNoticeTone::danger);
    }
}

// No changed is emitted: a rebuild would replace the field being typed in.
void SettingsCallScreenTabState::setColourText(const QString &key, const QString &text)
{
    colourTexts[key] = text;
}

void SettingsCallScreenTabState::toggleCategory(const QString &key)
{
    if (!saving.isEmpty())
        return;
    // removeAll rather than a single removal, so a key is cleared fully even if it were listed
    // twice.
    if (displayCategories.contains(key))
        displayCategories.removeAll(key);
    else
        displayCategories.append(key);
    Q_EMIT changed();
}

void SettingsCallScreenTabState::dropLogo()
{
    if (!saving.isEmpty())
        return;
    // The stored logoUrl is kept; removeLogo hides it until the next applyAppearance resets the
    // flag.
    pickedLogo.reset();
    removeLogo = true;
    Q_EMIT changed();
}

bool SettingsCallScreenTabState::showsLogo() const
{
    // A logo shows when one was picked, or when a stored address exists and its removal was not
    // asked.
    return pickedLogo || (!removeLogo && !logoUrl.trimmed().isEmpty());
}

// ---- page ---------------------------------------------------------------------------------------------------

SettingsCallScreenTab::SettingsCallScreenTab(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingsCallScreenTab"_s);
    m_state = new SettingsCallScreenTabState(client, this);
    // The tab is given to the image picker as its context.
    m_state->pickerContext = this;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Every state change rebuilds the whole body.
    connect(m_state, &SettingsCallScreenTabState::changed, this, &SettingsCallScreenTab::rebuild);
    connect(m_state, &SettingsCallScreenTabState::notice, this,
            [this](const QString &message, QVTNoticeTone tone) { qvtShowNotice(this, message, tone); });
    // The first rebuild gives the page a body before start launches the load.
    rebuild();
}

void SettingsCallScreenTab::start()
{
    qvtLaunch(m_state->load(), settingsCallScreenWhat);
}

void SettingsCallScreenTab::rebuild()
{
    // The old body is hidden at once but deleted later, because the press that led here may still
    // be running inside it.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    const ThemePalette &palette = qvtThemeAt(this);
    // Handlers capture this QPointer, so a press that arrives after the state is gone does
    // nothing.
    QPointer<SettingsCallScreenTabState> state = m_state;
    if (m_state->loading) {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        auto *spinner = qvtSettingsSpinner(u"callScreenSettingsSpinner"_s, box);
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
        m_body = box;
        m_layout->addWidget(box);
        return;
    }
    if (!m_state->error.isEmpty()) {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->addStretch(1);
        auto *text = qvtSettingsLabel(m_state->error, qvtFont(14, 500), palette.text, box);
        text->setObjectName(u"callScreenSettingsError"_s);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        auto *retry = new QVTCardActionButton({.onPressed =
                                                   [state] {
                                                       if (state)
                                                           qvtLaunch(state->load(), settingsCallScreenWhat);
                                                   },
                                               .label = u"Réessayer"_s,
                                               .style = {.foreground = palette.text,
                                                         .border = qvtAlpha(palette.text, 0.2)}},
                                              box);
        retry->setAccessibleName(u"Réessayer"_s);
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch(1);
        m_body = box;
        m_layout->addWidget(box);
        return;
    }

    const bool busy = !m_state->saving.isEmpty();
    // A card's "Enregistrer": saves that action, busy while it runs.
    const auto saveButton = [this, state](const QString &action, const QString &name, QWidget *parent) {
        // Only the button whose action is being saved shows as busy.
        auto *button = new SettingsSaveButton({.label = u"Enregistrer"_s,
                                               .busy = m_state->saving == action,
                                               .onPressed =
                                                   [state, action] {
                                                       if (state)
                                                           qvtLaunch(state->save(action), settingsCallScreenWhat);
                                                   }},
                                              parent);
        button->setObjectName(name);
        return button;
    };
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    // "Écran d’appel": the colours, the logo and the card's save.
    auto *appearance = new QWidget;
    auto *appearanceColumn = new QVBoxLayout(appearance);
    appearanceColumn->setContentsMargins(0, 0, 0, 0);
    appearanceColumn->setSpacing(12);
    for (const SettingsCallScreenTabState::ColourSetting &setting : SettingsCallScreenTabState::colourSettings()) {
        const QString key = setting.key;
        auto *field = new SettingsColorField({.label = setting.label,
                                              .fallbackColor = setting.fallback,
                                              .onChanged =
                                                  [state, key](const QString &text) {
                                                      if (state)
                                                          state->setColourText(key, text);
                                                  },
                                              .placeholder = {}},
                                             appearance);
        // Object names are built from the settings key, one per colour.
        field->setObjectName(u"callScreenColour_"_s + key);
        field->setText(m_state->colourTexts.value(key));
        appearanceColumn->addWidget(field);
    }
    appearanceColumn->addWidget(logoField(appearance));
    appearanceColumn->addWidget(saveButton(u"appearance"_s, u"callScreenSaveAppearance"_s, appearance));

    // "Commandes à afficher": one tick per category.
    auto *display = new QWidget;
    auto *displayColumn = new QVBoxLayout(display);
    displayColumn->setContentsMargins(0, 0, 0, 0);
    displayColumn->setSpacing(8);
    // std::as_const keeps the range-for from detaching the shared list.
    for (const auto &[key, label] : std::as_const(m_state->categories)) {
        const QString categoryKey = key;
        auto *check = new SiteCommandCheck({.label = label,
                                            .checked = m_state->displayCategories.contains(key),
                                            .onTap =
                                                [state, categoryKey] {
                                                    if (state)
                                                        state->toggleCategory(categoryKey);
                                                }},
                                           display);
        check->setObjectName(u"callScreenCategory_"_s + key);
        displayColumn->addWidget(check);
    }
    displayColumn->addWidget(saveButton(u"display"_s, u"callScreenSaveDisplay"_s, display));

    auto *grid = new SettingsResponsiveGrid(
        {new SettingsSectionCard({.title = u"Écran d’appel"_s, .child = appearance}),
         new SettingsSectionCard({.title = u"Commandes à afficher"_s, .child = display})});
    // During a save the whole grid is disabled, both cards included.
    grid->setEnabled(!busy);
    // The page's margin all round, as on the other settings pages.
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(ThemeMetrics::spacing, ThemeMetrics::spacing, ThemeMetrics::spacing,
                                   ThemeMetrics::spacing);
    pageColumn->addWidget(grid);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    m_body = scroll;
    m_layout->addWidget(scroll);
}

QWidget *SettingsCallScreenTab::logoField(QWidget *parent)
{
    const ThemePalette &palette = qvtThemeAt(this);
    QPointer<SettingsCallScreenTabState> state = m_state;
    auto *field = new QWidget(parent);
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(qvtSettingsLabel(u"Logo"_s, qvtFont(12, 600), palette.textMuted, field));
    auto *tile = new SettingsCallScreenLogoTile(field);
    tile->setTapAction([state] {
        if (state && state->saving.isEmpty())
            qvtLaunch(state->pickLogo(), settingsCallScreenWhat);
    });
    if (m_state->pickedLogo) {
        // The picked bytes are decoded for display; bytes that do not decode give a null image,
        // and the tile then shows the glyph.
        tile->setImage(QImage::fromData(*m_state->pickedLogo));
    } else if (!m_state->removeLogo && !m_state->logoUrl.trimmed().isEmpty() && m_state->client()) {
        // The stored logo address is resolved against the API's base URL, so a relative path
        // points at the API host; only http and https addresses are loaded.
        const QUrl address = QUrl(m_state->client()->baseUrl()).resolved(QUrl(m_state->logoUrl.trimmed()));
        if (address.scheme() == u"http" || address.scheme() == u"https")
            qvtLaunch(settingsCallScreenLoadStored(QPointer(tile), ImageSource{address, 184}), settingsCallScreenWhat);
    }
    column->addWidget(tile, 0, Qt::AlignLeft);
    // The remove button appears under the same condition as showsLogo, whether the logo is picked
    // or stored.
    if (m_state->showsLogo()) {
        auto *remove = new QVTCardActionButton({.onPressed =
                                                    [state] {
                                                        if (state)
                                                            state->dropLogo();
                                                    },
                                                .label = u"Retirer le logo"_s,
                                                .style = {.foreground = palette.text,
                                                          .border = qvtAlpha(palette.text, 0.2)}},
                                               field);
        remove->setAccessibleName(u"Retirer le logo"_s);
        remove->setObjectName(u"callScreenRemoveLogo"_s);
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
    return field;
}
