#pragma once

// The help centre: the frequently asked questions the backend publishes,
// one card per topic in the responsive grid, one expandable entry per
// question whose answer is drawn from its HTML.

#include "backoffice/help_html.h"
#include "frame/theme.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVTMobileApiClient;
class TapWidget;

// ---- answers drawn natively ----------------------------------------------------
//
// The widgets of an answer's plan (help_html.h). Nothing in an answer runs
// or navigates: links are drawn, never opened; scripts are dropped.

// A plain answer text longer than this is not laid out (UTF-16 code units).
inline constexpr qsizetype kHelpAnswerTextMaxLength = 1024 * 1024;

// Neutral: the theme's text colour; the others: the notice colours.
QColor qvtHelpHtmlToneColor(QVTHelpHtmlTone tone, const ThemePalette &palette);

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
    // The text as drawn at the chip's present width (cut with an ellipsis
    // when the width falls short of it).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF textBox() const;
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
// all when the source is blank, refused or cannot be loaded. Pictures load
// through the program's picture loader, "data:" ones included.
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
    bool refused() const { return m_refusal != QVTHelpHtmlRefusal::none; }
    QVTHelpHtmlRefusal refusal() const { return m_refusal; }

private:
    QVTHelpHtmlRefusal m_refusal = QVTHelpHtmlRefusal::none;
};

struct HelpItem
{
    QString question;
    QString answer_html;
    QString answer_text; // the HTML when the reply gives no text

    static HelpItem fromApiJson(const QJsonObject &json);
    bool operator==(const HelpItem &) const = default;
};

struct HelpTopic
{
    QString title;
    QList<HelpItem> items; // blank questions dropped

    static HelpTopic fromApiJson(const QJsonObject &json);
    bool operator==(const HelpTopic &) const = default;
};

class HelpCenterTabState : public QObject
{
    Q_OBJECT
public:
    explicit HelpCenterTabState(QVTMobileApiClient *client, QObject *parent = nullptr);

    // Nothing has come back yet.
    bool loading = true;
    bool failed = false;
    QList<HelpTopic> topics; // topics with at least one item

    // Starts a load that becomes the page's; an older load's answer is
    // dropped when it ends.
    // Silent: a failure keeps the topics shown (a failure before any still
    // shows its own), and the same topics again change nothing, so the
    // questions opened stay open.
    QCoro::Task<> loadTopics(bool silent = false);
    // The pull-down: a new load, awaited.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    QPointer<QVTMobileApiClient> m_client;
    int m_loadTicket = 0;
};

// One question: its heading toggles the answer, collapsed at first; the
// answer is built the first time it opens.
class NativeHelpItem : public QWidget
{
    Q_OBJECT
public:
    explicit NativeHelpItem(const HelpItem &item, QWidget *parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    // The answer (none until first expanded): the HTML view, or the plain text.
    QWidget *answer() const { return m_answer; }
    TapWidget *heading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    HelpItem m_item;
    TapWidget *m_heading = nullptr;
    QWidget *m_answer = nullptr;
    QVBoxLayout *m_layout = nullptr;
    bool m_expanded = false;
};

class HelpCenterTab : public QWidget
{
    Q_OBJECT
public:
    explicit HelpCenterTab(QVTMobileApiClient *client, QWidget *parent = nullptr, bool startNow = true);
    HelpCenterTabState *state() const { return m_state; }
    // The part under the header: spinner, failure card, empty card or grid.
    QWidget *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // A pull at the top of the list (a strong upward wheel) refreshes; tests
    // and the shell call it directly.
    QCoro::Task<> refreshFromPull();
    bool pulling() const { return m_pulling; }
    // Builds the page again in the palette now in force, the questions open
    // staying open and the scroll place kept; false while it still loads
    // (nothing is open then).
    bool restyle();
    // The questions shown, topic after topic.
    const QList<NativeHelpItem *> &items() const { return m_items; }

private:
    void buildContent(const ThemePalette &theme);
    void render();

    HelpCenterTabState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QList<NativeHelpItem *> m_items;
    bool m_pulling = false;
};
