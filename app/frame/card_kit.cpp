/*
 * Builds the small widgets that cards share: a title label, a thin horizontal rule and a person's
 * avatar. The title takes its colour from the parent's theme when it is created, while the rule
 * reads the theme each time it paints. PersonAvatar resolves its address once in its constructor
 * and uses the loader's cache when that already holds the image. Otherwise it connects to the
 * shared loader's finished signal and requests the image, and take accepts only the reply for its
 * own key. Until a picture arrives, the avatar paints a tinted tile with a person glyph.
 */
#include "card_kit.h"

#include "client/app_settings.h"
#include "frame/icons.h"
#include "frame/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace {

class CardRule : public QWidget
{
public:
    CardRule(int thickness, QWidget *parent)
        : QWidget(parent)
    {
        // The height is fixed at the thickness and the width expands, so the rule spans the card.
        setFixedHeight(thickness);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The theme is looked up on each paint, so the rule follows theme changes.
        p.fillRect(rect(), qvtThemeAt(this).border);
    }
};

} // namespace

QWidget *qvtCardTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(u"dashboardCardTitle"_s);
    title->setFont(qvtFontIn(parent, 22, 600));
    // The colour is read once, with its alpha (HexArgb), and fixed into the style sheet.
    title->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(parent).text.name(QColor::HexArgb)));
    return title;
}

QWidget *qvtCardRule(QWidget *parent, int thickness)
{
    return new CardRule(thickness, parent);
}

QString qvtDefaultPersonPictureUrl()
{
    QString origin = qvtSetting("QVT_WEB_ORIGIN", u"https://quorvante.fr"_s);
    // Trailing slashes are removed so that appending the path gives exactly one slash, even when
    // the setting ends in several.
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin + u"/shared_restaurants/images/product.png"_s;
}

PersonAvatar::PersonAvatar(const QString &url, QWidget *parent, WhenBlank whenBlank)
    : QWidget(parent)
{
    setObjectName(u"dashboardAvatar"_s);
    setFixedSize(40, 40);
    // Blank means empty after trimming whitespace. Only with DefaultPicture is the default address
    // used instead; otherwise the blank address is passed on as it is.
    const bool blank = url.trimmed().isEmpty();
    const std::optional<ImageSource> source = articleNetworkImage(
        blank && whenBlank == WhenBlank::DefaultPicture ? qvtDefaultPersonPictureUrl() : url, 80);
    if (!source)
        return;
    m_key = source->key();
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    const QImage cached = loader->cached(m_key);
    // A cache hit needs no connection and no request.
    if (!cached.isNull()) {
        m_picture.setImage(cached);
        return;
    }
    connect(loader, &NetworkImageLoader::finished, this, &PersonAvatar::take);
    loader->request(*source);
}

void PersonAvatar::take(const QString &key, bool ok)
{
    // The loader reports every finished image to all its listeners, so replies for other keys are
    // ignored.
    if (key != m_key)
        return;
    // Once its own result arrives, success or failure, the avatar drops every connection from the
    // loader to itself, so no further callbacks come.
    disconnect(NetworkImageLoader::instance(), nullptr, this, nullptr);
    // On failure m_picture stays null and paintEvent draws the tile.
    if (ok)
        m_picture.setImage(NetworkImageLoader::instance()->cached(m_key));
    update();
}

void PersonAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The clip gives both the picture and the tile the rounded corners of 8.
    p.setClipPath(path);
    if (!m_picture.isNull()) {
        m_picture.paint(p, QRectF(rect()), ImageFit::Cover);
        return;
    }
    // The theme's text colour: navy on the light surfaces, white on the dark ones.
    const QColor ink = qvtThemeAt(this).text;
    p.fillPath(path, qvtAlpha(ink, 0.10));
    // The 16 × 16 glyph is centred in the 40 × 40 tile: 12 + 16 + 12.
    qvtPaintIcon(p, QRectF(12, 12, 16, 16), u"user"_s, ink);
}
