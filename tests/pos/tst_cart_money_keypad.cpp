// The cash keypad: money and telephone rules on the bound field.

#include "pos/cart_money_keypad.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Checks CartMoneyKeypad on a bound QLineEdit: press() takes a key's text, edits the field under
// the money rule or, with telephoneKeys, the telephone rule, and returns whether the text changed.
// Under the money rule a comma counts as the point, and a value has at most six integer digits and
// two decimals. Each test builds its own field and keypad, so no state passes between them. Config
// carries the field, a change callback as its second member, replaceSelection, telephoneKeys,
// onSubmit and an optional pattern that replaces the money rule.
class TestCartMoneyKeypad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moneyKeys_data()
    {
        // Each row holds the field's text, the key pressed, the text expected and whether press()
        // reports a change.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("changed");
        // A point on an empty field gives "0.", never a bare point.
        QTest::newRow("point on empty") << u""_s << u"."_s << u"0."_s << true;
        QTest::newRow("point after digits") << u"12"_s << u"."_s << u"12."_s << true;
        QTest::newRow("second decimal") << u"12.5"_s << u"6"_s << u"12.56"_s << true;
        // Two decimals at most: a third digit after the point is refused, and the text stays as it
        // was.
        QTest::newRow("third decimal refused") << u"12.56"_s << u"7"_s << u"12.56"_s << false;
        QTest::newRow("seventh digit refused") << u"123456"_s << u"7"_s << u"123456"_s << false;
        QTest::newRow("second point refused") << u"12.5"_s << u"."_s << u"12.5"_s << false;
        QTest::newRow("clear") << u"12.5"_s << u"x"_s << u""_s << true;
        QTest::newRow("backspace") << u"12.5"_s << u"backspace"_s << u"12."_s << true;
        // Backspace on an empty field still counts as a change: press() returns true and the
        // callback runs once.
        QTest::newRow("backspace on empty") << u""_s << u"backspace"_s << u""_s << true;
        // A comma already in the field is taken as the point, so "12,5" plus "6" gives "12.56",
        // written with a point.
        QTest::newRow("comma typed") << u"12,5"_s << u"6"_s << u"12.56"_s << true;
    }
    void moneyKeys()
    {
        QFETCH(QString, before);
        QFETCH(QString, key);
        QFETCH(QString, after);
        QFETCH(bool, changed);
        QLineEdit field(before);
        int changes = 0;
        // The callback is called once per accepted key; the count shows that a refused key calls
        // nothing.
        CartMoneyKeypad keypad({&field, [&changes] { ++changes; }});
        QCOMPARE(keypad.press(key), changed);
        QCOMPARE(field.text(), after);
        QCOMPARE(changes, changed ? 1 : 0);
        // After every key, refused ones included, the caret stands at the end of the text.
        QCOMPARE(field.cursorPosition(), int(after.size()));
    }

    void selectionIsReplacedWhenAsked()
    {
        QLineEdit field(u"22.50"_s);
        CartMoneyKeypad::Config config;
        config.controller = &field;
        config.replaceSelection = true;
        CartMoneyKeypad keypad(config);
        // With replaceSelection the whole selection gives way to the key, so "22.50" becomes "5".
        // The next key finds no selection and appends, giving "50".
        field.selectAll();
        QVERIFY(keypad.press(u"5"_s));
        QCOMPARE(field.text(), u"5"_s);
        QVERIFY(keypad.press(u"0"_s));
        QCOMPARE(field.text(), u"50"_s);

        field.setText(u"22.50"_s);
        field.selectAll();
        // A point that replaces the whole text follows the empty-field rule and gives "0.".
        QVERIFY(keypad.press(u"."_s));
        QCOMPARE(field.text(), u"0."_s);

        // A partial selection is replaced in place; the caret follows the key.
        field.setText(u"22.50"_s);
        // Selecting the first two characters of "22.50" and pressing "9" leaves "9.50", with the
        // caret just after the 9.
        field.setSelection(0, 2);
        QVERIFY(keypad.press(u"9"_s));
        QCOMPARE(field.text(), u"9.50"_s);
        QCOMPARE(field.cursorPosition(), 1);

        // Without replace selection the key goes to the end.
        QLineEdit other(u"22.5"_s);
        // Built from the field alone, replaceSelection stays off: the selection is ignored and "1"
        // goes after "22.5".
        CartMoneyKeypad appending({&other});
        other.selectAll();
        QVERIFY(appending.press(u"1"_s));
        QCOMPARE(other.text(), u"22.51"_s);
    }

    void telephoneKeys_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("after");
        // Spaces are dropped before the key is added, so "06 12" plus "3" becomes "06123".
        QTest::newRow("spaces removed") << u"06 12"_s << u"3"_s << u"06123"_s;
        // The limit is ten digits, or a leading plus with eleven; the plus rows reach the longer
        // limit, and the next digit is refused.
        QTest::newRow("eleventh digit refused") << u"0612345678"_s << u"9"_s << u"0612345678"_s;
        QTest::newRow("plus and eleven digits") << u"+3361234567"_s << u"8"_s << u"+33612345678"_s;
        QTest::newRow("plus and twelve refused") << u"+33612345678"_s << u"9"_s << u"+33612345678"_s;
        QTest::newRow("backspace") << u"06 1"_s << u"backspace"_s << u"06"_s;
    }
    void telephoneKeys()
    {
        QFETCH(QString, before);
        QFETCH(QString, key);
        QFETCH(QString, after);
        QLineEdit field(before);
        CartMoneyKeypad::Config config;
        config.controller = &field;
        config.telephoneKeys = true;
        config.replaceSelection = true; // ignored with telephone keys
        CartMoneyKeypad keypad(config);
        // The whole text is selected, yet the key is appended: telephone keys ignore
        // replaceSelection.
        field.selectAll();
        keypad.press(key);
        QCOMPARE(field.text(), after);
    }

    void layoutsAndDisabledKeys()
    {
        // The money layout is the digits, then point and clear; the telephone layout puts
        // backspace and submit on either side of the zero.
        QCOMPARE(CartMoneyKeypad::keys(false).join(u' '), u"1 2 3 4 5 6 7 8 9 0 . x"_s);
        QCOMPARE(CartMoneyKeypad::keys(true).join(u' '), u"1 2 3 4 5 6 7 8 9 backspace 0 submit"_s);

        QLineEdit field;
        int submits = 0;
        CartMoneyKeypad::Config config;
        config.controller = &field;
        config.telephoneKeys = true;
        config.onSubmit = [&submits] { ++submits; };
        CartMoneyKeypad phone(config);
        QCOMPARE(phone.keyButton(u"backspace"_s)->accessibleName(), u"Effacer le dernier caractère"_s);
        // Clicks on the buttons go through press(): the 7 lands in the field and submit calls
        // onSubmit once.
        QTest::mouseClick(phone.keyButton(u"7"_s), Qt::LeftButton);
        QTest::mouseClick(phone.keyButton(u"submit"_s), Qt::LeftButton);
        QCOMPARE(field.text(), u"7"_s);
        QCOMPARE(submits, 1);

        config.onSubmit = nullptr;
        CartMoneyKeypad noSubmit(config);
        QVERIFY(!noSubmit.keyButton(u"submit"_s)->isEnabled());

        CartMoneyKeypad money({&field});
        QCOMPARE(money.keyButton(u"x"_s)->accessibleName(), u"Effacer le montant"_s);
        money.setKeysEnabled(false);
        QVERIFY(!money.keyButton(u"5"_s)->isEnabled());
        // Disabled keys make press() refuse too, and the field keeps the 7 typed on the telephone
        // keypad.
        QVERIFY(!money.press(u"5"_s));
        QCOMPARE(field.text(), u"7"_s);
    }

    void customPatternOverridesTheMoneyDraft()
    {
        QLineEdit field(u"12"_s);
        CartMoneyKeypad::Config config;
        config.controller = &field;
        // A pattern of at most two digits takes the place of the money rule: with "12" in the
        // field, a third digit and a point are both refused.
        config.pattern = QRegularExpression(u"^\\d{0,2}$"_s);
        CartMoneyKeypad keypad(config);
        QVERIFY(!keypad.press(u"3"_s));
        QVERIFY(!keypad.press(u"."_s));
        QCOMPARE(field.text(), u"12"_s);
    }
};

QTEST_MAIN(TestCartMoneyKeypad)
#include "tst_cart_money_keypad.moc"
