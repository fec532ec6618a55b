#pragma once

// The phone-number rules of the order editor and the cart's
// phone field with its telephone keypad.
//
// Numbers: a French national number is ten digits, shown in pairs
// ("06 12 34 56 78"). A number typed with the French country code
// ("+33 6 12 34 56 78") is read as its national form ("06 12 34 56 78");
// any other number that starts with "+" is shown as typed without blanks,
// never grouped nor cut, and is never taken as valid.

#include "frame/input_formatters.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CartMoneyKeypad;
class QLineEdit;
class QToolButton;

using PhoneFormat = std::function<QString(const QString &)>;

// Every character other than 0–9 removed, cut to the first 10 digits.
QString phoneDigits(const QString &text);
// The number as the customer dialog shows it: blanks removed; "+33" and nine
// digits (first not 0) become "0" and those digits; a text that still starts
// with "+" is returned as "+" and all its digits, ungrouped; anything else is
// phoneDigits in pairs from the left (an odd last digit alone).
QString formatPhone(const QString &text);
// Ten digits of a national number: formatPhone of the text does not start
// with "+" and the text (after the "+33" rule) has exactly 10 digits.
bool validPhone(const QString &text);
// The loyalty lookup's normalisation: whitespace removed; "+33" and nine
// digits (first not 0) become "0" and those digits; another "+" number is
// returned unchanged (without blanks); then format of it.
QString cartPhoneForSearch(const QString &text, const PhoneFormat &format);

// The customer dialog's "Numéro" field: a new text made only of digits and
// blanks (a leading "+" allowed, for the international numbers the dialog
// shows) of at most 14 characters, or shorter than the one before, replaces
// it; otherwise the previous text stays. The accepted text goes through
// formatPhone, the cursor at its end.
TextEditValue orderPhoneFieldEdit(const TextEditValue &before, const TextEditValue &proposed);

// The cart's phone field: a rounded box with the text field ("Numéro de
// téléphone") and a search button, and a telephone keypad shown just above
// the field while it is tapped; a tap outside both hides the keypad.
class CartPhoneField : public QWidget
{
    Q_OBJECT
public:
    struct Config
    {
        QString text;                // the controller's text at build time
        PhoneFormat format;          // applied at every change (not to "+" texts)
        std::function<void()> search; // none: the search button and submit key are inert
        std::function<void(const QString &)> onTextChanged; // the controller's text changed
    };
    explicit CartPhoneField(Config config, QWidget *parent = nullptr);
    ~CartPhoneField() override;

    QLineEdit *editor() const { return m_edit; }
    QToolButton *searchButton() const { return m_searchButton; }
    // The keypad's panel (over the window) and its keypad.
    QWidget *keypadPanel() const { return m_panel; }
    CartMoneyKeypad *keypad() const { return m_keypad; }
    bool keypadShown() const;

    // The controller's text changed elsewhere: the field takes it.
    void setText(const QString &text);
    // A new search action (or none), e.g. while the loyalty is busy.
    void setSearchAction(std::function<void()> search);
    bool hasSearchAction() const { return bool(m_config.search); }

    // "_format": a "+" text loses its whitespace; any other goes through the
    // format function; a different result replaces the text, cursor at the end.
    void format(const QString &text);
    // "_search": hides the keypad, takes the focus away, runs the search action.
    void search();
    void showKeypad();
    void hideKeypad();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildKeypad();
    void placeKeypad();
    void textChangedByUser();

    Config m_config;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_searchButton = nullptr;
    QPointer<QWidget> m_panel;
    CartMoneyKeypad *m_keypad = nullptr;
    bool m_filterInstalled = false;
};
