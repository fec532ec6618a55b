#pragma once

// Help centre answers: HTML parsed with gumbo into a small tree, the rules
// that read it (tone, icon, element text, visible border, picture source),
// and the widgets that draw an answer natively. Nothing in an answer runs or
// navigates: links are drawn, never opened; scripts are dropped.

#include "frame/theme.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

// One node of a parsed answer: an element (tag lower-cased, attributes in
// source order) or a text.
struct QVTHelpHtmlNode
{
    bool element = false;
    QString tag;
    QList<QPair<QString, QString>> attributes;
    QString text; // text nodes
    QList<QVTHelpHtmlNode> children;

    bool hasAttribute(const QString &name) const;
    QString attribute(const QString &name) const;
};

// What an answer may hold: longer answers are not drawn; elements nested
// deeper are flattened to their text; answers that would make more widgets
// than this are not drawn.
inline constexpr qsizetype kHelpHtmlMaxLength = 1024 * 1024; // UTF-16 code units
inline constexpr int kHelpHtmlMaxDepth = 64;
inline constexpr int kHelpHtmlMaxNodes = 20000;
inline constexpr int kHelpHtmlMaxWidgets = 3000;

// The body's nodes of an HTML text (an empty list for a blank one). Tags
// nested past kHelpHtmlMaxDepth are left out before parsing (their text
// stays), and so are inline formatting tags left open past a few dozen; an
// element deeper than that in the tree is drawn as its text. A text over
// kHelpHtmlMaxLength, one whose misnested formatting the parser would copy
// over and over, or one giving over kHelpHtmlMaxNodes nodes, gives an empty
// list and sets refused.
QList<QVTHelpHtmlNode> qvtHelpHtmlParse(const QString &html, bool *refused = nullptr);

// The node written back as HTML (attributes as name="value").
QString qvtHelpHtmlOuter(const QVTHelpHtmlNode &node);
// The children written back as HTML.
QString qvtHelpHtmlInner(const QVTHelpHtmlNode &node);
// "name value" per attribute joined by spaces, a space, the inner HTML; all
// lower-cased. The tone and icon rules search it.
QString qvtHelpHtmlRaw(const QVTHelpHtmlNode &node);

enum class QVTHelpHtmlTone { neutral, success, warning, danger };
// "danger", then "warning", then "success" found in the raw text; else neutral.
QVTHelpHtmlTone qvtHelpHtmlTone(const QString &raw);
QVTHelpHtmlTone qvtHelpHtmlTone(const QVTHelpHtmlNode &node);
// Neutral: the theme's text colour; the others: the notice colours.
QColor qvtHelpHtmlToneColor(QVTHelpHtmlTone tone, const ThemePalette &palette);
// The Feather icon an element stands for (sixteen rules in order; "circle"
// when none holds).
QString qvtHelpHtmlFeatherIcon(const QString &raw);
QString qvtHelpHtmlFeatherIcon(const QVTHelpHtmlNode &node);
// The text content, white space runs as one space, trimmed (a text node: its text).
QString qvtHelpHtmlElementText(const QVTHelpHtmlNode &node);
// Whether the "style" sets a visible "border" (not "border-top" and the like).
bool qvtHelpHtmlHasVisibleBorder(const QString &style);
bool qvtHelpHtmlHasVisibleBorder(const QVTHelpHtmlNode &node);
// An "img"'s source: "src" when present (even empty), else "data-src", else "".
QString qvtHelpHtmlImageSource(const QVTHelpHtmlNode &node);
// Where a picture loads from: an http(s) address as is, a relative one
// against the web origin; any other scheme (file:, qrc:, data:…) or a blank
// source: none.
std::optional<QUrl> qvtHelpHtmlImageUrl(const QString &source, const QString &origin);

// ---- the widgets of an answer --------------------------------------------------

// A chip: the icon and the text in the tone's colour on the page background.
class QVTHelpHtmlButton : public QWidget
{
    Q_OBJECT
public:
    QVTHelpHtmlButton(const QString &text, const QString &icon, QVTHelpHtmlTone tone, bool visibleBorder,
                      QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QString icon() const { return m_icon; }
    QVTHelpHtmlTone tone() const { return m_tone; }
    QColor borderColor() const;
    qreal borderWidth() const { return m_visibleBorder ? 1.2 : 1.0; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QString m_icon;
    QVTHelpHtmlTone m_tone;
    bool m_visibleBorder;
};

// An icon at size 15 in the tone's colour, 2 of space each side.
class QVTHelpHtmlIcon : public QWidget
{
    Q_OBJECT
public:
    QVTHelpHtmlIcon(const QString &icon, QVTHelpHtmlTone tone, QWidget *parent = nullptr);
    QString icon() const { return m_icon; }
    QVTHelpHtmlTone tone() const { return m_tone; }
    QSize sizeHint() const override { return {19, 17}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    QVTHelpHtmlTone m_tone;
};

// A picture as wide as the answer, radius 8, 6 above and below; nothing at
// all when the source is blank, refused or cannot be loaded.
class QVTHelpHtmlImage : public QWidget
{
    Q_OBJECT
public:
    QVTHelpHtmlImage(const QString &source, QWidget *parent = nullptr);
    QString source() const { return m_source; }
    std::optional<QUrl> url() const { return m_url; }
    bool loaded() const { return !m_image.isNull(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showImage(const QImage &image);
    QString m_source;
    std::optional<QUrl> m_url;
    QImage m_image;
};

// An answer drawn from its HTML: blocks of rich text, chips and icons flowing
// in their lines, pictures between them. An answer too large to draw shows
// the help centre's failure text instead.
class HelpHtmlView : public QWidget
{
    Q_OBJECT
public:
    explicit HelpHtmlView(const QString &html, QWidget *parent = nullptr);
    bool refused() const { return m_refused; }

private:
    bool m_refused = false;
};
