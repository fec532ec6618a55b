#pragma once

// The kit's text fields: a bare line editor inside a painted rounded box.

#include "frame/input_formatters.h"
#include "frame/theme.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The line editor of kit fields: no frame, no fill (the box is painted by
// its field). The style sheet keeps it bare.
class KitLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit KitLineEdit(QWidget *parent = nullptr);
};

enum class KeyboardKind { Text, Number, DecimalUnsigned };

// A tap anywhere outside a text field takes the focus away from the field
// that holds it. Installed once on the application by the kit fields.
void qvtInstallTapOutsideUnfocus();

// The painted rounded box a kit editor sits in.
class FieldBox : public QWidget
{
    Q_OBJECT
public:
    explicit FieldBox(QWidget *parent = nullptr);
    void setLook(const QColor &fill, qreal radius);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_fill;
    qreal m_radius = 6;
};

// A text field with an optional label above it. The page owns the text: it
// reads text() and sets it with setText().
class WhiteField : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        KeyboardKind keyboardType = KeyboardKind::Text;
        QList<InputFormatter> inputFormatters;
        std::function<void(const QString &)> onChanged;
        QString hint;
        std::optional<TextStyle> labelStyle; // none: navy at 70 %, 14, weight 500
        std::optional<TextStyle> textStyle;  // none: navy, 14
        qreal verticalPadding = 9;
        qreal radius = 6;
        Qt::Alignment labelAlign = Qt::AlignLeft;
        Qt::Alignment textAlign = Qt::AlignLeft;
        bool readOnly = false;
        bool enabled = true;
        bool autofocus = false;
        bool autocorrect = true;
        bool enableSuggestions = true;
        bool obscureText = false;
        std::optional<qreal> height;
        QWidget *signButton = nullptr; // trailing adornment, at least 30 × 30; the field takes it
        std::function<void(const QString &)> onSubmitted;
    };
    explicit WhiteField(Props props, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    KitLineEdit *editor() const { return m_edit; }
    bool showsLabel() const;
    const Props &props() const { return m_props; }
    // The height of the field box (36 at least when given; 36 unlabelled).
    int boxHeight() const;

private:
    void applyStyles();
    Props m_props;
    QLabel *m_label = nullptr;
    FieldBox *m_box = nullptr;
    KitLineEdit *m_edit = nullptr;
};
