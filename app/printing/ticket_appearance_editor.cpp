// The ticket appearance editor on the embedded web view.

#include "printing/ticket_appearance_editor.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "frame/theme.h"
#include "platform/image_picker.h"
#include "platform/keyboard_inset.h"
#include "platform/web_view.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMap>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// Name of the page-to-app message channel; handleMessage only receives messages that arrive on it.
const QString TicketAppearanceEditorState::channelName = u"QVTTicketAppearance"_s;
// Evaluates to the height of the page's main element rounded up, or 0 when the appearance root is
// absent; pageLoaded treats 0 or a non-number as a failed load.
const QString TicketAppearanceEditorState::sizeScript =
    u"document.querySelector('.qvt-ticket-appearance') ? "
    "Math.ceil(document.querySelector('main').getBoundingClientRect().height) : 0"_s;

namespace {

// Builds a JSON string literal, with quotes and escapes, by serialising a one-element array and
// cutting off the brackets: a"b becomes ["a\"b"], then "a\"b", ready to paste into a script call.
QString appearanceJsonText(const QString &text)
{
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

} // namespace

// Scrolls only as far as needed to keep the band between 10% and 90% of the visible height. With
// viewport 500, top 400, bottom 600 and current 0: atTenth 350, atNinth 150, so current is clamped
// up to 150. When the band is taller than 80% of the viewport, atTenth drops below atNinth and the
// top goes to 10%. Moves of one pixel or less give none; the result stays within 0 and maximum.
std::optional<int> qvtRevealScrollOffset(int current, int maximum, double viewport, double top, double bottom)
{
    const double atTenth = top - 0.1 * viewport;
    const double atNinth = bottom - 0.9 * viewport;
    const double target = atTenth >= atNinth ? std::clamp<double>(current, atNinth, atTenth) : atTenth;
    if (std::abs(target - current) <= 1)
        return std::nullopt;
    return std::clamp(int(std::lround(target)), 0, std::max(maximum, 0));
}

// The single-shot timer is the load deadline: load starts it, resize and showLoadError stop it,
// and its expiry shows the load error.
TicketAppearanceEditorState::TicketAppearanceEditorState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_controller(qvtCreateWebViewController(this))
{
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &TicketAppearanceEditorState::showLoadError);
}

// None without a client or a token, which start turns into the signed-out state. The theme is part
// of the address, so switching theme yields a different address and a reload.
std::optional<QUrl> TicketAppearanceEditorState::pageAddress(bool dark) const
{
    if (!m_client || m_client->token().isEmpty())
        return std::nullopt;
    QUrl url(m_client->baseUrl() + u"/ticket_appearance_webview.php"_s);
    // The page needs the token to load: it stays in this address only, never logged.
    url.setQuery(u"token="_s + QString::fromLatin1(QUrl::toPercentEncoding(m_client->token())) + u"&theme="_s
                 + (dark ? u"dark"_s : u"light"_s) + u"&embedded=1&picker=app"_s);
    return url;
}

void TicketAppearanceEditorState::start(bool dark)
{
    const std::optional<QUrl> address = pageAddress(dark);
    if (!address) {
        const QString signedOut = u"Reconnectez-vous pour personnaliser les tickets."_s;
        // Already signed out with nothing loading: return without emitting changed again, since
        // restart calls this on every screen, keyboard or window change.
        if (!m_loading && m_error == signedOut && !m_current)
            return;
        m_loadTimer.stop();
        m_loading = false;
        m_error = signedOut;
        m_current.reset();
        Q_EMIT changed();
        return;
    }
    // An unchanged address is not reloaded, so repeated restarts keep the page that is already
    // loaded.
    if (!m_current || *m_current != *address)
        load(*address);
}

void TicketAppearanceEditorState::configureWebView()
{
    if (m_configured)
        return;
    m_configured = true;
    m_controller->setJavaScriptEnabled(true);
    m_controller->addJavaScriptChannel(channelName);
    connect(m_controller, &WebViewController::javaScriptMessage, this,
            [this](const QString &channel, const QString &message) {
                if (channel == channelName)
                    handleMessage(message);
            });
    QPointer<TicketAppearanceEditorState> self(this);
    // Navigation is allowed only to the current editor address; the QPointer makes the filter
    // refuse everything once the state is gone.
    m_controller->setNavigationFilter([self](const QUrl &url, bool) { return self && self->matchesEditor(url); });
    connect(m_controller, &WebViewController::loadFinished, this, &TicketAppearanceEditorState::pageLoaded);
    connect(m_controller, &WebViewController::loadFailed, this, &TicketAppearanceEditorState::showLoadError);
}

// State is updated and changed emitted before the view is touched, so the progress layer appears
// at once; the URL itself is only loaded while the editor is shown.
void TicketAppearanceEditorState::load(const QUrl &address)
{
    m_current = address;
    m_loading = true;
    m_error.clear();
    m_focusBand.reset();
    m_loadTimer.start(loadLimit);
    Q_EMIT changed();
    configureWebView();
    if (shown && m_current == address)
        m_controller->loadUrl(address);
}

bool TicketAppearanceEditorState::matchesEditor(const QUrl &address) const
{
    if (!m_current)
        return false;
    const QUrl &current = *m_current;
    // Scheme, host, port and path must equal the current address exactly; the query is then
    // compared as a decoded key map, so parameter order and encoding do not matter, and a repeated
    // key counts with its last value.
    if (address.scheme() != current.scheme() || address.host() != current.host() || address.port() != current.port()
        || address.path() != current.path())
        return false;
    const auto items = [](const QUrl &url) {
        QMap<QString, QString> map;
        for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            map.insert(key, value);
        return map;
    };
    return items(address) == items(current);
}

// A failed or hidden load is ignored here; failures are reported through loadFailed or the
// deadline timer instead.
void TicketAppearanceEditorState::pageLoaded(bool ok)
{
    if (!ok || !shown)
        return;
    QPointer<TicketAppearanceEditorState> self(this);
    // The page background is set to the app surface as six uppercase hex digits, e.g. QColor(18,
    // 52, 86) gives '#123456'.
    const QString colour = surface.name(QColor::HexRgb).mid(1).toUpper();
    m_controller->runJavaScript(u"document.documentElement.style.backgroundColor = '#"_s + colour + u"';"_s);
    // The callback may run after the state is destroyed, hence the guard; a positive height ends
    // loading through resize, and anything else shows the error.
    m_controller->runJavaScript(sizeScript, [self](const QVariant &result) {
        if (!self)
            return;
        bool number = false;
        const double height = result.toDouble(&number);
        if (number && height > 0)
            self->resize(int(std::ceil(height)));
        else
            self->showLoadError();
    });
}

void TicketAppearanceEditorState::showLoadError()
{
    // While hidden, errors are ignored, a deadline expiry included.
    if (!shown)
        return;
    m_loadTimer.stop();
    m_loading = false;
    m_error = u"Impossible de charger la personnalisation des tickets."_s;
    Q_EMIT changed();
}

void TicketAppearanceEditorState::resize(int height)
{
    if (height <= 0)
        return;
    // No signal fires when the page repeats its height after a successful load. The first positive
    // height ends loading and clears any error.
    if (!m_loading && m_error.isEmpty() && height == m_height)
        return;
    m_loadTimer.stop();
    m_height = height;
    m_loading = false;
    m_error.clear();
    Q_EMIT changed();
}

void TicketAppearanceEditorState::setKeyboardInset(int inset)
{
    if (inset == m_keyboardInset)
        return;
    m_keyboardInset = inset;
    revealEditor();
}

// A reveal needs both a keyboard on screen and a focused band reported by the page.
void TicketAppearanceEditorState::revealEditor()
{
    if (m_keyboardInset == 0 || !m_focusBand)
        return;
    Q_EMIT revealRequested();
}

void TicketAppearanceEditorState::handleMessage(const QString &message)
{
    if (!shown)
        return;
    // Messages are JSON objects with type and value; unparsable text yields an empty type and is
    // ignored, as are unknown types.
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString type = object.value("type"_L1).toString();
    const QJsonValue value = object.value("value"_L1);
    if (type == "height"_L1) {
        if (value.isDouble())
            resize(int(std::ceil(value.toDouble())));
    } else if (type == "focus"_L1) {
        const QJsonArray band = value.toArray();
        // The value holds the band's top and bottom within the page; a malformed band clears the
        // previous one so no stale band is revealed.
        if (value.isArray() && band.size() >= 2 && band.at(0).isDouble() && band.at(1).isDouble())
            m_focusBand = TicketAppearanceFocusBand{band.at(0).toDouble(), band.at(1).toDouble()};
        else
            m_focusBand.reset();
        revealEditor();
    } else if (type == "pickImage"_L1) {
        const QString slot = value.toString();
        // Only the two image slots open the picker; the task runs detached through QCoro::connect
        // with an empty continuation.
        if (slot == "header_image"_L1 || slot == "footer_image"_L1)
            QCoro::connect(pickImage(slot), this, [] {});
    } else if (type == "saved"_L1) {
        Q_EMIT notice(value.toString(), QVTNoticeTone::success);
    } else if (type == "error"_L1) {
        Q_EMIT notice(value.toString(), QVTNoticeTone::danger);
    }
}

QCoro::Task<> TicketAppearanceEditorState::pickImage(QString slot)
{
    // One picker at a time: a request made while picking is dropped.
    if (m_picking)
        co_return;
    QPointer<TicketAppearanceEditorState> self(this);
    m_picking = true;
    Q_EMIT changed();
    try {
        const std::optional<PickedImage> picked =
            co_await qvtImagePicker()->pickImage(pickerContext, ImagePickSource::Gallery, std::nullopt, std::nullopt, 95);
        // The state may have been destroyed while the picker was open; self guards every later
        // access.
        if (!self)
            co_return;
        if (picked && shown) {
            const QFileInfo info(picked->path);
            const QString refused = u"Choisissez une image PNG ou JPEG de 2 Mo maximum."_s;
            const QByteArray &bytes = picked->bytes;
            // The size is checked first, then the type from the leading bytes rather than the file
            // name; both failures share the refusal message.
            if (bytes.size() > maxImageBytes)
                throw QVTApiException(refused);
            QString mime;
            if (bytes.size() >= 8 && bytes.startsWith("\x89PNG"))
                mime = u"image/png"_s;
            else if (bytes.size() >= 3 && bytes.startsWith("\xff\xd8\xff"))
                mime = u"image/jpeg"_s;
            else
                throw QVTApiException(refused);
            // Each argument is escaped by appearanceJsonText, and the image reaches the page as
            // Base64 along with its file name and MIME type.
            m_controller->runJavaScript(u"window.qvtSetTicketImage("_s + appearanceJsonText(slot) + u", "_s
                                        + appearanceJsonText(info.fileName()) + u", "_s + appearanceJsonText(mime)
                                        + u", "_s + appearanceJsonText(QString::fromLatin1(bytes.toBase64()))
                                        + u");"_s);
        }
    } catch (const QVTApiException &e) {
        if (self && shown)
            Q_EMIT notice(e.message, QVTNoticeTone::danger);
    } catch (const ImagePickError &e) {
        // Above the picker's own limit is above this page's 2 Mo too.
        if (self && shown)
            Q_EMIT notice(e.tooLarge() ? u"Choisissez une image PNG ou JPEG de 2 Mo maximum."_s
                                       : u"Impossible de charger cette image."_s,
                          QVTNoticeTone::danger);
    } catch (...) {
        if (self && shown)
            Q_EMIT notice(u"Impossible de charger cette image."_s, QVTNoticeTone::danger);
    }
    // m_picking is reset only while the state still exists; changed lets the view follow the end
    // of the pick.
    if (!self)
        co_return;
    m_picking = false;
    Q_EMIT changed();
}

TicketAppearanceEditor::TicketAppearanceEditor(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
    , m_state(new TicketAppearanceEditorState(client, this))
{
    setObjectName(u"ticketAppearanceEditor"_s);
    m_state->pickerContext = this;
    m_layers = new QStackedLayout(this);
    // StackAll keeps the page, progress bar and error box stacked on one another; refresh sets
    // their visibility and raises the one to show on top.
    m_layers->setStackingMode(QStackedLayout::StackAll);
    QWidget *page = m_state->controller()->view();
    page->setParent(this);
    m_layers->addWidget(page);
    m_progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator without progress.
    static_cast<QProgressBar *>(m_progress)->setRange(0, 0);
    m_progress->setMaximumWidth(160);
    m_layers->addWidget(m_progress);
    m_errorBox = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(m_errorBox);
    errorLayout->addStretch(1);
    m_errorText = new QLabel(m_errorBox);
    m_errorText->setObjectName(u"ticketAppearanceError"_s);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorText);
    m_retry = new QPushButton(u"Réessayer"_s, m_errorBox);
    // Retry reloads the last address even though it is unchanged, because load skips start's
    // address comparison.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_state->currentAddress())
            m_state->load(*m_state->currentAddress());
    });
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_layers->addWidget(m_errorBox);
    connect(m_state, &TicketAppearanceEditorState::changed, this, &TicketAppearanceEditor::refresh);
    // After the next frame: the page's new height is laid out by then.
    connect(m_state, &TicketAppearanceEditorState::revealRequested, this, &TicketAppearanceEditor::revealFocusBand,
            Qt::QueuedConnection);
    // The keyboard: shown, hidden or resized, another layout or direction.
    qvtFollowKeyboardInset(this, [this] { restart(); });
    QInputMethod *keyboard = QGuiApplication::inputMethod();
    connect(keyboard, &QInputMethod::localeChanged, this, &TicketAppearanceEditor::restart);
    connect(keyboard, &QInputMethod::inputDirectionChanged, this, &TicketAppearanceEditor::restart);
    connect(m_state, &TicketAppearanceEditorState::notice, this,
            [this](const QString &text, QVTNoticeTone tone) { qvtShowNotice(this, text, tone); });
    // Hidden until the first showEvent, so nothing loads before the widget is on screen.
    m_state->shown = false;
    m_dark = qvtTheme().isDark();
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, [this](ThemeMode mode) {
        m_state->surface = ThemePalette::forMode(mode).surface;
        setDark(mode == ThemeMode::Dark);
    });
    // Placeholder owner of the screen connections, so followScreenMetrics can delete it to drop
    // them all at once.
    m_screenChecks = new QObject(this);
    refresh();
}

TicketAppearanceEditor::~TicketAppearanceEditor()
{
    // Cleared before the child state is destroyed, so callbacks still pending on it load nothing
    // and emit no notices.
    m_state->shown = false;
}

void TicketAppearanceEditor::setDark(bool dark)
{
    m_dark = dark;
    restart();
}

// Ignored until shown; the inset is updated before start so a keyboard change can reveal the band
// even when the address is unchanged.
void TicketAppearanceEditor::restart()
{
    if (!m_state->shown)
        return;
    m_state->setKeyboardInset(qvtKeyboardInset(this));
    m_state->start(m_dark);
}

void TicketAppearanceEditor::followScreenMetrics()
{
    // Tracks the current top-level window: the filter moves to a new window so that its resizes
    // restart the editor.
    QWidget *top = window();
    if (top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        top->installEventFilter(this);
    }
    // The window's screen, and that screen's size and density.
    delete m_screenChecks;
    // Deleting the previous holder removed every connection made with it as context, so only the
    // current screen is followed.
    m_screenChecks = new QObject(this);
    QWindow *handle = top->windowHandle();
    if (!handle)
        return;
    connect(handle, &QWindow::screenChanged, m_screenChecks, [this] {
        followScreenMetrics();
        restart();
    });
    if (QScreen *screen = handle->screen()) {
        connect(screen, &QScreen::geometryChanged, m_screenChecks, [this] { restart(); });
        connect(screen, &QScreen::logicalDotsPerInchChanged, m_screenChecks, [this] { restart(); });
        connect(screen, &QScreen::physicalDotsPerInchChanged, m_screenChecks, [this] { restart(); });
        connect(screen, &QScreen::orientationChanged, m_screenChecks, [this] { restart(); });
    }
}

bool TicketAppearanceEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        restart();
    return QWidget::eventFilter(watched, event);
}

void TicketAppearanceEditor::revealFocusBand()
{
    const std::optional<TicketAppearanceFocusBand> band = m_state->focusBand();
    if (!band || m_state->keyboardInset() == 0)
        return;
    // The nearest enclosing scroll area is the one scrolled; without one nothing moves.
    QAbstractScrollArea *scroller = nullptr;
    for (QWidget *up = parentWidget(); up && !scroller; up = up->parentWidget())
        scroller = qobject_cast<QAbstractScrollArea *>(up);
    if (!scroller)
        return;
    QWidget *viewport = scroller->viewport();
    QScrollBar *bar = scroller->verticalScrollBar();
    // The band across the editor, in the scrolled content's pixels.
    const int editorTop = mapTo(viewport, QPoint(0, 0)).y() + bar->value();
    // The part of the viewport above the keyboard.
    const QWidget *window = viewport->window();
    const int viewportBottom = viewport->mapTo(window, QPoint(0, viewport->height())).y();
    // The part of the viewport below the keyboard's top edge. With window height 800, inset 300
    // and the viewport bottom at 700, covered is 200, and a 600 pixel viewport leaves 400 visible;
    // at least 1 is kept.
    const int covered = std::max(0, viewportBottom - (window->height() - m_state->keyboardInset()));
    const double visible = std::max(1, viewport->height() - covered);
    if (const std::optional<int> offset = qvtRevealScrollOffset(bar->value(), bar->maximum(), visible,
                                                                editorTop + band->top, editorTop + band->bottom))
        bar->setValue(*offset);
}

void TicketAppearanceEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Screen tracking is redone on every show, since the widget may now be in another window; the
    // load starts only on the first show.
    followScreenMetrics();
    if (!m_state->shown) {
        m_state->shown = true;
        m_state->surface = qvtTheme().surface;
        restart();
    }
}

void TicketAppearanceEditor::refresh()
{
    setFixedHeight(m_state->height());
    const bool error = !m_state->error().isEmpty();
    m_state->controller()->view()->setVisible(!error);
    m_progress->setVisible(m_state->loading() && !error);
    m_errorBox->setVisible(error);
    m_errorText->setText(m_state->error());
    // Retry is offered only when there is an address to reload, which the signed-out error lacks.
    m_retry->setVisible(error && m_state->currentAddress().has_value());
    if (error)
        m_errorBox->raise();
    else if (m_state->loading())
        m_progress->raise();
}
