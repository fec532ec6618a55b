#pragma once

// The on-screen keypad of the order editor's amount fields and, with
// telephone keys, of the cart's phone field. It holds no state: the text and
// its selection live in the bound field, and a key that would take the text
// out of the allowed pattern is ignored.

#include "frame/input_formatters.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

// Up to 6 digits, then optionally a point or a comma and up to 2 digits.
const QRegularExpression &cartMoneyDraft();
// The input filter of every typed amount field: an edit whose text leaves
// cartMoneyDraft() is refused and the field keeps its text.
InputFormatter cartMoneyInputFilter();
// Up to 10 digits, or "+" and up to 11 digits.
const QRegularExpression &cartPhoneDraft();

class CartMoneyKeypad : public QWidget
{
    Q_OBJECT
public:
    struct Config
    {
        QLineEdit *controller = nullptr;
        std::function<void()> onChange;
        std::function<void()> onSubmit;
        bool enabled = true;
        bool replaceSelection = false;
        std::optional<QRegularExpression> pattern; // none: cartMoneyDraft()
        bool telephoneKeys = false;
    };
    explicit CartMoneyKeypad(Config config, QWidget *parent = nullptr);

    // The keys in layout order: "1".."9", then "backspace" "0" "submit"
    // (telephone) or "0" "." "x".
    static QStringList keys(bool telephoneKeys);
    // Applies one key to the bound field; false when it was ignored.
    bool press(const QString &key);

    void setKeysEnabled(bool enabled);
    QPushButton *keyButton(const QString &key) const;

private:
    void applyEnabled();

    Config m_config;
    QPointer<QLineEdit> m_field;
    QList<QPushButton *> m_buttons;
};
