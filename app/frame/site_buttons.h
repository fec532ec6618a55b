#pragma once

// Titles and buttons of the kit. Each component shows the fields its page
// gives (setProps rebuilds it); none keeps a value of its own.

#include "frame/tap_widget.h"
#include "frame/theme.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The effective label size of a site button: 19 becomes 16 on a compact
// window; any other size is used as given.
qreal qvtSiteButtonFontSize(qreal fontSize, bool phone);

class QTextLayout;

// A title text, drawn with the desktop reduction of 1.
class PageTitle : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString text;
        TextStyle style;                       // callers: sizes 16..22, weights 600..800
        std::optional<Qt::Alignment> textAlign; // none: left
        std::optional<int> maxLines;
        bool ellipsis = false;                 // overflow mode: cut with "…"
    };
    explicit PageTitle(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QFont effectiveFont() const;
    // Titles use the desktop reduction 1; other texts drawn by this class may
    // take another (0 restores the base scale) or none (the ambient scaler).
    void setTextReduction(std::optional<qreal> reduction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    int textFlags() const;
    // The text as laid out for a font and width, kept until either changes
    // (a paint or a layout pass asks again and again for the same).
    struct Shaped {
        QFont font;
        int width = -1;
        int height = 0;                      // heightForWidth
        std::shared_ptr<QTextLayout> layout; // several lines: the lines, up to maxLines + 1
        int lineCount = 0;
        QString single;                      // one line: the text as shown (elided when asked)
        QString lastCut;                     // several lines cut: the last shown line, elided
        bool singleLine = false;
        bool painted = false;                // the paint fields are set
    };
    const Shaped &shaped(const QFont &font, int width, bool forPaint) const;
    Props m_props;
    std::optional<qreal> m_reduction = 1;
    mutable Shaped m_shaped;
};

// The filled action button.
class SolidSiteBtn : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        bool loading = false;
        QString icon;                          // Feather name; empty: none
        std::optional<qreal> iconSize;
        std::function<void()> onTap;
        QColor background = KitColor::ink;
        QColor textColor = KitColor::onInk;
        std::optional<QColor> borderColor;
        qreal borderWidth = 0;
        qreal verticalPadding = 0;
        qreal fontSize = 19;
    };
    explicit SolidSiteBtn(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    qreal effectiveFontSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// The secondary, outlined button.
class OutlineSiteBtn : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        QColor color = KitColor::navy;          // outline and label
        std::function<void()> onTap;
        qreal fontSize = 19;
    };
    explicit OutlineSiteBtn(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    qreal effectiveFontSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// A caller-given outlined button style.
struct KitButtonStyle {
    QColor foreground = KitColor::navy;
    QColor background = Qt::transparent;
    QColor border = qvtAlpha(KitColor::navy, 0.2);
    qreal borderWidth = 1;
    qreal radius = 8;
    std::optional<QMargins> padding; // none: 8 left and right; top and bottom always 0
    qreal fontSize = 13;
    int fontWeight = 500;
};

// The compact outlined button of card headers and list rows, 30 high.
class QVTCardActionButton : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        std::function<void()> onPressed;
        QString icon;      // Feather name
        qreal iconSize = 15;
        QString label;
        KitButtonStyle style;
    };
    explicit QVTCardActionButton(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QMargins effectivePadding() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};
