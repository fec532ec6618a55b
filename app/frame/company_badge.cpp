/*
 * Derives a company's display name and a short label of one to three characters, and paints a
 * square badge showing either the company logo or that label. CompanyMenuBadge computes the label
 * and the accessible name at construction. It then takes the logo from the shared loader's cache,
 * or requests it and waits for the loader's finished signal for its key. m_logoLoaded switches
 * painting from the label to the logo, and it is set only once m_picture holds a non-null image.
 */
#include "frame/company_badge.h"

#include "frame/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

QString qvtCompanyDisplayName(const QString &name)
{
    const QString t = name.trimmed();
    // Blank and whitespace-only names fall back to a fixed name.
    return t.isEmpty() ? QStringLiteral("QUORVANTE") : t;
}

QString qvtCompanyShortLabel(const QString &name)
{
    const QString display = qvtCompanyDisplayName(name);
    QString kept;
    for (const QChar c : display) {
        const char16_t u = c.unicode();
        const bool asciiLetter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        const bool asciiDigit = u >= u'0' && u <= u'9';
        // The first pass keeps ASCII letters and digits and the whole U+00C0–U+00FF block.
        // Example: "Le Café du Port" keeps "LeCaféduPort", so the label is "LEC".
        const bool latin1Letter = u >= 0xC0 && u <= 0xFF;
        if (asciiLetter || asciiDigit || latin1Letter)
            kept.append(c);
    }
    // When nothing survives, for instance a name only in another script, the second pass keeps
    // every non-space character.
    if (kept.isEmpty()) {
        for (const QChar c : display) {
            if (!c.isSpace())
                kept.append(c);
        }
    }
    if (kept.isEmpty())
        return QStringLiteral("QVT");
    // First three characters (code points), upper-cased by the full rules (ß → SS).
    QString head;
    int taken = 0;
    // Counts code points: a surrogate pair is appended whole and counts as one, so three such
    // characters give six UTF-16 units.
    for (qsizetype i = 0; i < kept.size() && taken < 3; ++i, ++taken) {
        head.append(kept.at(i));
        if (kept.at(i).isHighSurrogate() && i + 1 < kept.size())
            head.append(kept.at(++i));
    }
    return head.toUpper();
}

CompanyMenuBadge::CompanyMenuBadge(const QString &companyName, const QString &logoUrl, qreal size, QWidget *parent)
    : QWidget(parent), m_initials(qvtCompanyShortLabel(companyName)), m_size(size)
{
    // The size is truncated for the fixed size, so 38.6 becomes 38.
    setFixedSize(int(size), int(size));
    setAccessibleName(qvtCompanyDisplayName(companyName));
    m_logo = articleNetworkImage(logoUrl);
    if (!m_logo)
        return;
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    const QString key = m_logo->key();
    // A cache hit sets the logo at once, with no connection.
    if (QImage hit = loader->cached(key); !hit.isNull()) {
        m_picture.setImage(hit);
        m_logoLoaded = true;
        return;
    }
    connect(loader, &NetworkImageLoader::finished, this, [this, key](const QString &done, bool ok) {
        // Ignores other keys, repeats after the logo has loaded, and failures; a failure leaves
        // the initials showing.
        if (done != key || m_logoLoaded || !ok)
            return;
        m_picture.setImage(NetworkImageLoader::instance()->cached(key));
        // Counts as loaded only when the cached image is non-null.
        m_logoLoaded = !m_picture.isNull();
        update();
    });
    loader->request(*m_logo);
}

void CompanyMenuBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by 0.75, half of the 1.5 border pen, so the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath outer;
    outer.addRoundedRect(box, 12, 12);
    p.fillPath(outer, KitColor::ink);
    // Content 1.5 inside the border, clipped to the rounded box.
    const QRectF inner = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath clip;
    clip.addRoundedRect(inner, 12, 12);
    // Saved and restored so the clip does not cut the border drawn afterwards.
    p.save();
    p.setClipPath(clip);
    if (m_logoLoaded) {
        m_picture.paint(p, inner, ImageFit::Cover);
    } else {
        QFont font = qvtFontIn(this, 14, 700);
        QFontMetricsF fm(font);
        const qreal w = fm.horizontalAdvance(m_initials);
        // The w > 0 test avoids a division by zero. Example: a 38 badge has an inner width of 35,
        // leaving 31; a label 40 wide at 14 pt shrinks to 14 × 31 / 40 ≈ 10.85 pt, with 1 pt as
        // the floor.
        if (w > inner.width() - 4 && w > 0) {
            // Scaled down as a whole to fit.
            const qreal px = font.pointSizeF() * (inner.width() - 4) / w;
            font.setPointSizeF(qMax<qreal>(1, px));
        }
        p.setFont(font);
        p.setPen(KitColor::white);
        p.drawText(inner, Qt::AlignCenter, m_initials);
    }
    p.restore();
    // The border is drawn last, over the edges of the logo, in the current theme's primary colour.
    p.setPen(QPen(qvtTheme().primary, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outer);
}
