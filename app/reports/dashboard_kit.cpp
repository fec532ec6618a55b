/*
 * Implements the dashboard's shared pieces: alert tone colours and icon names, module permission
 * gates, a rounded card frame, a painted icon and the alert line. The alert line takes its colour
 * and icon from the alert's tone and icon name, then fills a rich-text label in one of two forms.
 * In the combined form, each of the two bold links taps through with a copy of the alert. In the
 * plain form, key phrases and amounts are bold and the whole line taps through. The card frame and
 * the alert line paint their background in the theme's surface colour.
 */
#include "dashboard_kit.h"

#include "client/money.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

QColor toneColor(const QString &tone)
{
    const QString key = tone.trimmed().toLower();
    if (key == "success"_L1 || key == "up"_L1)
        return KitColor::green;
    if (key == "danger"_L1 || key == "down"_L1)
        return KitColor::red;
    return KitColor::amber;
}

QString featherIcon(const QString &name)
{
    static const QStringList known{u"trending-up"_s, u"trending-down"_s, u"thermometer"_s, u"filter"_s,
                                   u"x-circle"_s,    u"alert-triangle"_s, u"check-circle"_s, u"pie-chart"_s,
                                   u"package"_s,     u"settings"_s,      u"download"_s,     u"file-text"_s,
                                   u"tag"_s,         u"camera"_s,        u"check-square"_s};
    // Trimming and lower-casing happen before the lookup, so " Trending-Up" gives "trending-up".
    const QString key = name.trimmed().toLower();
    return known.contains(key) ? key : u"alert-circle"_s;
}

QString haccpModuleIcon(const QString &moduleKey)
{
    static const QMap<QString, QString> icons{
        {u"temperatures"_s, u"thermometer"_s}, {u"tracabilite"_s, u"camera"_s},
        {u"nettoyage"_s, u"check-square"_s},   {u"congelation"_s, u"tag"_s},
        {u"refroidissement"_s, u"wind"_s},     {u"rechauffement"_s, u"sun"_s},
        {u"decongelation"_s, u"droplet"_s},
    };
    // The key is looked up exactly as given, not trimmed or lower-cased, so "Temperatures" falls
    // back to "filter".
    return icons.value(moduleKey, u"filter"_s);
}

bool dashboardModuleGate(const QVTDashboardResult &record, const QMap<QString, bool> &sessionPermissions,
                         const QString &key)
{
    // A record entry wins even when it is false; the session map is only consulted when the record
    // has no entry for the key.
    if (const auto it = record.module_permissions.constFind(key); it != record.module_permissions.constEnd())
        return *it;
    if (const auto it = sessionPermissions.constFind(key); it != sessionPermissions.constEnd())
        return *it;
    return true;
}

bool dashboardCompactType(const QWidget *context)
{
    // Desktop controls make the type compact whatever the window size.
    return qvtIsPhone(context) || qvtUsesDesktopControls();
}

// ---- card --------------------------------------------------------------------------------

DashboardCardShell::DashboardCardShell(QWidget *child, QMargins inset, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    auto *layout = new QVBoxLayout(this);
    // The inset keeps the child inside the rounded surface painted below.
    layout->setContentsMargins(inset);
    layout->setSpacing(0);
    layout->addWidget(child);
}

void DashboardCardShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, qvtThemeAt(this).surface);
}

DashboardIcon::DashboardIcon(const QString &name, const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
{
    setFixedSize(size, size);
    // Presses pass through the icon so the surrounding tappable line receives them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashboardIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qvtPaintIcon(p, QRectF(rect()), m_name, m_color);
}

// ---- alert line ----------------------------------------------------------------------------

namespace {

const QRegularExpression &dashboardCleaningPattern()
{
    // Built once and matches phrases such as "Nettoyer 3 éléments" in any case.
    static const QRegularExpression pattern(u"nettoyer\\s+\\d+\\s+élément(?:s)?"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool dashboardAlertIsCombined(const QVTDashboardAlert &alert)
{
    const QString lower = alert.text.toLower();
    // All three conditions are needed: the trimmed, lower-cased action is "temperature_due" and
    // the lower-cased text has both phrases.
    return alert.action.trimmed().toLower() == "temperature_due"_L1 && lower.contains(u"relever la température"_s)
           && lower.contains(u"nettoyer"_s);
}

QString dashboardBold(const QString &text, const QColor &color, const QString &link = {})
{
    // The text is HTML-escaped before wrapping, and the colour is written as #rrggbb.
    const QString span = u"<span style=\"font-weight:700; color:%1;\">%2</span>"_s.arg(color.name(), text.toHtmlEscaped());
    if (link.isEmpty())
        return span;
    // The link takes the same colour with no underline, so it reads as bold text rather than a
    // default link.
    return u"<a href=\"%1\" style=\"text-decoration:none; color:%2;\">%3</a>"_s.arg(link, color.name(), span);
}

} // namespace

QStringList DashboardAlertLine::combinedPieces(const QString &text)
{
    // The cleaning piece is copied from the text when present ("nettoyer 2 éléments"), otherwise
    // it is the bare word "nettoyer".
    const QRegularExpressionMatch cleaning = dashboardCleaningPattern().match(text);
    static const QRegularExpression momentPattern(u"(aujourd'hui|depuis hier|depuis le \\d{2}/\\d{2}/\\d{4})\\.?$"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
    // The moment must end the trimmed text, with an optional final dot. captured(1) leaves that
    // dot out and exactly one is added, so "… depuis hier." gives "depuis hier.", never "depuis
    // hier..".
    const QRegularExpressionMatch moment = momentPattern.match(text.trimmed());
    return {u"Il faut"_s, u"relever la température"_s, u"et"_s,
            cleaning.hasMatch() ? cleaning.captured(0) : u"nettoyer"_s,
            (moment.hasMatch() ? moment.captured(1) : u"aujourd'hui"_s) + u"."_s};
}

QList<QPair<QString, bool>> DashboardAlertLine::plainSpans(const QString &text)
{
    static const QRegularExpression highlights(
        u"relever la température|nettoyer\\s+\\d+\\s+élément(?:s)?|\\d+(?:[.,]\\d{2})?€"_s,
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<QString, bool>> spans;
    qsizetype at = 0;
    // Text between matches becomes a plain span and each match a bold span. "Perte de 12,50€ hier"
    // gives ("Perte de ", false), ("12,50€", true), (" hier", false).
    for (QRegularExpressionMatchIterator it = highlights.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at)
            spans.append({text.mid(at, m.capturedStart() - at), false});
        spans.append({m.captured(0), true});
        at = m.capturedEnd();
    }
    // Trailing text is kept, and an empty text still yields one span ("", false), so callers
    // always get at least one span.
    if (at < text.size() || spans.isEmpty())
        spans.append({text.mid(at), false});
    return spans;
}

DashboardAlertLine::DashboardAlertLine(const QVTDashboardAlert &alert, bool compact, OnTap onTap, QWidget *parent)
    : TapWidget(parent)
    , m_color(toneColor(alert.tone))
    , m_iconName(featherIcon(alert.icon))
    , m_combined(dashboardAlertIsCombined(alert))
    , m_radius(dashboardSize(compact, 8, 10))
{
    setObjectName(u"dashboardAlertLine"_s);
    setRippleRadius(m_radius);
    auto *layout = new QHBoxLayout(this);
    if (compact)
        layout->setContentsMargins(10, 7, 10, 7);
    else
        layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(int(dashboardSize(compact, 6, 8)));
    layout->addWidget(new DashboardIcon(m_iconName, m_color, int(dashboardSize(compact, 18, 22)), this), 0,
                      Qt::AlignTop);

    m_label = new QLabel(this);
    m_label->setObjectName(u"dashboardAlertText"_s);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::RichText);
    QFont font = qvtFontIn(this, dashboardSize(compact, 13, 18), 500);
    m_label->setFont(font);
    m_label->setStyleSheet(u"color: %1;"_s.arg(m_color.name()));
    QString html;
    if (m_combined) {
        const QStringList pieces = combinedPieces(alert.text);
        // combinedPieces always returns five pieces, so indexes 0 to 4 are valid here.
        html = pieces.at(0).toHtmlEscaped() + u" "_s + dashboardBold(pieces.at(1), m_color, u"temperature_due"_s)
               + u" "_s + pieces.at(2).toHtmlEscaped() + u" "_s
               + dashboardBold(pieces.at(3), m_color, u"cleaning_due"_s) + u" "_s + pieces.at(4).toHtmlEscaped();
        m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // The alert is captured by value. Each link press sends a copy whose action is the link
        // name.
        connect(m_label, &QLabel::linkActivated, this, [alert, onTap](const QString &link) {
            if (!onTap)
                return;
            QVTDashboardAlert part = alert;
            part.action = link;
            // The cleaning part drops slot_key; the temperature part keeps the alert's slot_key.
            if (link == "cleaning_due"_L1)
                part.slot_key.clear();
            onTap(part);
        });
    } else {
        for (const auto &[text, bold] : plainSpans(alert.text))
            html += bold ? dashboardBold(text, m_color) : text.toHtmlEscaped();
        // Presses pass through the label to the line's own tap handling. In the combined form the
        // label keeps mouse input so its links work.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Tap action and pointer cursor are set only when the action is non-blank and a callback
        // exists; otherwise the line is inert.
        if (!alert.action.trimmed().isEmpty() && onTap) {
            setTapAction([alert, onTap] { onTap(alert); });
            setCursor(Qt::PointingHandCursor);
        }
    }
    m_label->setText(html);
    layout->addWidget(m_label, 1);
}

QString DashboardAlertLine::richText() const
{
    return m_label->text();
}

void DashboardAlertLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half the 1.5 pen width so the border stroke is not clipped at the
    // widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    p.fillPath(path, qvtThemeAt(this).surface);
    p.setPen(QPen(m_color, 1.5));
    p.drawPath(path);
    // The ripple is drawn last, over the fill and border, inside the same rounded box.
    paintRipple(p, box);
}
