#pragma once

// The pieces the signed-out screens share (login, password reset,
// registration): a centred scrollable card on the page background, the
// filled theme fields, the filled theme button with its spinner, text links,
// the error box and a progress ring.

#include "frame/tap_widget.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;
class KitLineEdit;
class FieldBox;
class PageTitle;
class SignInErrorBox;

// Takes the keyboard focus away from whatever holds it.
void qvtClearKeyboardFocus();

// A plain page on the theme's page background.
class PageBackground : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The page background with a scrollable, centred card (corners 8, padding
// 20, at most maxWidth wide, 16 around). Children go into cardLayout().
class SignInCardPage : public QWidget
{
    Q_OBJECT
public:
    SignInCardPage(int maxWidth, QWidget *parent = nullptr);
    // A new card page filling screen, edge to edge.
    static SignInCardPage *fill(QWidget *screen, int maxWidth);
    // Added to the card: its centred title (16 / 600, theme text), and a
    // centred, wrapped line in the muted colour 6 under what is above.
    PageTitle *addTitle(const QString &text);
    QLabel *addNote(const QString &text, qreal fontSize);
    // The error box with a 12-high gap above it that shows with it.
    SignInErrorBox *addErrorBox();
    QVBoxLayout *cardLayout() const { return m_cardLayout; }
    QWidget *card() const { return m_card; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
};

// A filled rounded box (page-background colour, no border line, padding 10)
// with centred text and its hint in the on-surface colour. Only the user's
// own edits are reported (edited); setText() reports nothing.
class SignInField : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Text, Email, Phone, Password };
    SignInField(const QString &hint, Kind kind = Kind::Text, qreal radius = 6, QWidget *parent = nullptr);

    QString text() const;
    // Leaves the cursor alone when the text is already this one.
    void setText(const QString &text);
    KitLineEdit *editor() const { return m_edit; }

Q_SIGNALS:
    void edited(const QString &text);

private:
    FieldBox *m_box = nullptr;
    KitLineEdit *m_edit = nullptr;
};

// What the two sign-in buttons share: full width, 42 high, corners 8, a
// 15 / 600 label.
class SignInLabelButton : public LabelTapWidget
{
    Q_OBJECT
public:
    explicit SignInLabelButton(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

// The filled button (on-surface background); while busy an 18 × 18 ring
// (stroke 2) replaces the label. Disabled: no tap.
class SignInButton : public SignInLabelButton
{
    Q_OBJECT
public:
    using SignInLabelButton::SignInLabelButton;
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_busy = false;
};

// The outlined button (on-surface outline and label).
class SignInOutlineButton : public SignInLabelButton
{
    Q_OBJECT
public:
    using SignInLabelButton::SignInLabelButton;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A text link: the on-surface colour at 50 % opacity (or full, underlined),
// at least 34 high.
class SignInLink : public TapWidget
{
    Q_OBJECT
public:
    explicit SignInLink(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    void setStrong(bool strong); // full colour, underlined
    void setFontSize(qreal size);
    void setMinimumTapHeight(int height);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    bool m_strong = false;
    qreal m_fontSize = 14;
    int m_minHeight = 34;
};

// The red error box (padding 10, corners 8, red at 10 %, red text 13 / 500,
// centred). Hidden while its text is blank.
class SignInErrorBox : public QLabel
{
    Q_OBJECT
public:
    explicit SignInErrorBox(QWidget *parent = nullptr);
    void setError(const QString &text);
    // A widget shown and hidden with the box (the space above it).
    void setCompanion(QWidget *companion);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointer<QWidget> m_companion;
};

// A spinning progress ring of a given size and stroke.
class ProgressRing : public TapWidget
{
    Q_OBJECT
public:
    ProgressRing(int size, qreal stroke, QWidget *parent = nullptr);
    // The ring drawn this far inside the widget's edges (0 by default).
    void setInset(qreal inset);
    // The ring's colour (invalid, the default: the theme's text colour).
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_stroke;
    qreal m_inset = 0;
    QColor m_color;
};

// Label colour on the on-surface filled buttons.
QColor qvtOnTextButtonColor();
