/*
 * Builds the kit's text field: a frameless KitLineEdit inside a FieldBox that paints a rounded
 * fill, with an optional word-wrapped label above. WhiteField's constructor lays out the label and
 * the box, sizes the box from boxHeight(), maps the props onto the editor's input hints, echo mode
 * and signals, then sets fonts and palettes in applyStyles(). Each field also calls
 * qvtInstallTapOutsideUnfocus(), which puts one event filter on the application. That filter
 * clears a text input's focus when a mouse press lands elsewhere.
 */
#include "frame/white_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

KitLineEdit::KitLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // No frame and no Mac focus rectangle, so the surrounding FieldBox gives the only visible
    // outline.
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

namespace {

// Covers the single-line editor and both multi-line Qt editors. A null object matches none of the
// casts.
bool isTextInput(QObject *o)
{
    return qobject_cast<QLineEdit *>(o) || qobject_cast<QTextEdit *>(o) || qobject_cast<QPlainTextEdit *>(o);
}

// A control marked "qvtKeepsTextFocus" (or inside one) acts without taking
// the keyboard from the field being typed in (the theme switch).
bool keepsTextFocus(const QWidget *w)
{
    // Walks up through the parents and stops at the widget's own window, so a marker on an outer
    // window never counts.
    for (; w; w = w->parentWidget()) {
        if (w->property("qvtKeepsTextFocus").toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

class TapOutsideUnfocus : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only presses on widgets matter. Because the filter sits on the application, it sees the
        // events of every object.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            QWidget *focused = QApplication::focusWidget();
            if (focused && isTextInput(focused)) {
                // A press inside the focused field or its viewport keeps the focus.
                auto *w = static_cast<QWidget *>(watched);
                // Focus stays when the press lands on the focused field, inside it, on any other
                // text input or a direct child of one (such as an editor's viewport), or on a
                // marked control. A press on a plain button clears it.
                if (w != focused && !focused->isAncestorOf(w) && !isTextInput(w) && !isTextInput(w->parent())
                    && !keepsTextFocus(w))
                    focused->clearFocus();
            }
        }
        // Never consumes the event, so the press still reaches its target after the focus change.
        return false;
    }
};

} // namespace

void qvtInstallTapOutsideUnfocus()
{
    // The QPointer goes back to null if the filter is destroyed, so a later call installs it
    // again. Without an application object nothing is installed.
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    installed = new TapOutsideUnfocus(qApp);
    qApp->installEventFilter(installed);
}

FieldBox::FieldBox(QWidget *parent) : QWidget(parent), m_fill(KitColor::paleFill) {}

void FieldBox::setLook(const QColor &fill, qreal radius)
{
    m_fill = fill;
    m_radius = radius;
    update();
}

void FieldBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    // The rounded box fills the whole widget rect, and child widgets draw on top of it.
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

WhiteField::WhiteField(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    qvtInstallTapOutsideUnfocus();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    if (showsLabel()) {
        m_label = new QLabel(m_props.label, this);
        m_label->setWordWrap(true);
        column->addWidget(m_label);
    }

    m_box = new FieldBox(this);
    m_box->setLook(KitColor::paleFill, m_props.radius);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(10, int(m_props.verticalPadding), 10, int(m_props.verticalPadding));
    row->setSpacing(4);
    m_edit = new KitLineEdit(m_box);
    row->addWidget(m_edit, 1);
    if (m_props.signButton) {
        m_props.signButton->setParent(m_box);
        m_props.signButton->setMinimumSize(30, 30);
        row->addWidget(m_props.signButton, 0, Qt::AlignVCenter);
        // With a trailing button, the vertical padding is dropped and the right margin shrinks to
        // 2. The button, at least 30 × 30, then sits close to the edge and is centred vertically.
        row->setContentsMargins(10, 0, 2, 0);
    }
    // A positive height fixes the box so the layout cannot stretch it vertically. Its width still
    // expands.
    const int h = boxHeight();
    if (h > 0)
        m_box->setFixedHeight(h);
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_box);

    switch (m_props.keyboardType) {
    case KeyboardKind::Text:
        break;
    case KeyboardKind::Number:
        m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
        break;
    case KeyboardKind::DecimalUnsigned:
        m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        break;
    }
    // Turning off either flag disables predictive text. The hint is OR-ed in, so any digit hint
    // set above is kept.
    if (!m_props.autocorrect || !m_props.enableSuggestions)
        m_edit->setInputMethodHints(m_edit->inputMethodHints() | Qt::ImhNoPredictiveText);
    m_edit->setPlaceholderText(m_props.hint);
    m_edit->setReadOnly(m_props.readOnly);
    m_edit->setEnabled(m_props.enabled);
    // The text is always centred vertically, whatever horizontal alignment is given.
    m_edit->setAlignment(m_props.textAlign | Qt::AlignVCenter);
    if (m_props.obscureText) {
        m_edit->setEchoMode(QLineEdit::Password);
        m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    }
    qvtAttachFormatters(m_edit, m_props.inputFormatters);
    // textEdited fires only for user edits, not for setText(), so onChanged reports typing only.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_props.onChanged)
            m_props.onChanged(m_edit->text());
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_props.onSubmitted)
            m_props.onSubmitted(m_edit->text());
    });
    applyStyles();
    if (m_props.autofocus)
        QTimer::singleShot(0, m_edit, [e = m_edit] { e->setFocus(Qt::OtherFocusReason); });
}

bool WhiteField::showsLabel() const
{
    // A label made only of whitespace counts as no label.
    return !m_props.label.trimmed().isEmpty();
}

int WhiteField::boxHeight() const
{
    // A given height is raised to at least controlHeight and then rounded up. For example, 40.2
    // becomes 41.
    if (m_props.height)
        return int(std::ceil(qMax<qreal>(*m_props.height, ThemeMetrics::controlHeight)));
    if (!showsLabel())
        return ThemeMetrics::controlHeight;
    // Labelled without a height: the field's own height (text plus padding).
    const TextStyle ts = m_props.textStyle.value_or(TextStyle{14, 400, KitColor::navy});
    const QFontMetricsF fm(qvtFontIn(this, ts.size, ts.weight, ts.role));
    return int(std::ceil(fm.height() + 2 * m_props.verticalPadding));
}

void WhiteField::applyStyles()
{
    const TextStyle ls = m_props.labelStyle.value_or(TextStyle{14, 500, qvtAlpha(KitColor::navy, 0.7)});
    const TextStyle ts = m_props.textStyle.value_or(TextStyle{14, 400, KitColor::navy});
    if (m_label) {
        m_label->setFont(qvtFontIn(this, ls.size, ls.weight, ls.role));
        QPalette pal = m_label->palette();
        // An invalid colour in a given style falls back to the default navy tint.
        pal.setColor(QPalette::WindowText, ls.color.isValid() ? ls.color : qvtAlpha(KitColor::navy, 0.7));
        m_label->setPalette(pal);
        // The colour is set in both the palette and a style sheet, written as ARGB hex so its
        // alpha survives.
        m_label->setStyleSheet(QStringLiteral("color: %1;").arg(pal.color(QPalette::WindowText).name(QColor::HexArgb)));
        // Any alignment other than exactly AlignLeft centres the label.
        m_label->setAlignment(m_props.labelAlign == Qt::AlignLeft ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    m_edit->setFont(qvtFontIn(this, ts.size, ts.weight, ts.role));
    QPalette pal = m_edit->palette();
    const QColor textColor = ts.color.isValid() ? ts.color : KitColor::navy;
    pal.setColor(QPalette::Text, textColor);
    pal.setColor(QPalette::PlaceholderText, qvtAlpha(KitColor::navy, 0.7));
    // The field is white in both themes: its selection keeps the kit's colours.
    const QColor selection = qvtAlpha(KitColor::navy, 0.2);
    pal.setColor(QPalette::Highlight, selection);
    pal.setColor(QPalette::HighlightedText, KitColor::navy);
    m_edit->setPalette(pal);
    // Appended to the existing sheet, so the password-character rule set in the constructor stays
    // in place.
    m_edit->setStyleSheet(m_edit->styleSheet() + QStringLiteral(" color: %1; ").arg(textColor.name(QColor::HexArgb))
                          + qvtKitSelectionCss());
}

QString WhiteField::text() const
{
    return m_edit->text();
}

void WhiteField::setText(const QString &text)
{
    // Only a different text is written, so an unchanged value does not reset the cursor or
    // selection.
    if (m_edit->text() != text)
        m_edit->setText(text);
}
