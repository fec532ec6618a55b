#include "frame/input_formatters.h"

#include <QLineEdit>
#include <QPointer>

QString qvtDigitsOnly(const QString &text, int max)
{
    QString digits;
    digits.reserve(qMin<qsizetype>(text.size(), qMax(0, max)));
    for (const QChar c : text) {
        if (digits.size() >= max)
            break;
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

QString qvtFormatFrenchPhone(const QString &text)
{
    const QString digits = qvtDigitsOnly(text, 10);
    QString out;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            out.append(u' ');
        out.append(digits.mid(i, 2));
    }
    return out;
}

TextEditValue QVTPhoneSpacedFormatter::formatEditUpdate(const TextEditValue &, const TextEditValue &proposed)
{
    const QString text = qvtFormatFrenchPhone(proposed.text);
    return {text, int(text.size())};
}

TextEditValue QVTHourMinuteFormatter::formatEditUpdate(const TextEditValue &, const TextEditValue &proposed)
{
    QString text = qvtDigitsOnly(proposed.text, 4);
    if (text.size() > 2)
        text.insert(2, u':');
    return {text, int(text.size())};
}

void qvtAttachFormatters(QLineEdit *edit, const QList<InputFormatter> &formatters)
{
    if (!edit || formatters.isEmpty())
        return;
    // The text before each edit: Qt signals textChanged, then textEdited for
    // a user's edit, so the value before an edit is the one before the last
    // textChanged. (isModified() cannot tell: a refused edit's setText resets
    // it in the middle of the key's handling.)
    struct Values
    {
        TextEditValue previous;
        TextEditValue current;
    };
    auto values = std::make_shared<Values>();
    values->current = {edit->text(), edit->cursorPosition()};
    values->previous = values->current;
    QPointer<QLineEdit> guard(edit);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [guard, values](const QString &text) {
        if (!guard)
            return;
        values->previous = values->current;
        values->current = {text, guard->cursorPosition()};
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [guard, formatters, values](const QString &text) {
        if (!guard)
            return;
        const TextEditValue before = values->previous;
        TextEditValue value{text, guard->cursorPosition()};
        for (const InputFormatter &f : formatters)
            value = f(before, value);
        if (value.text != text)
            guard->setText(value.text); // emits textChanged with the shown text
        guard->setCursorPosition(value.cursor);
        values->current = value;
    });
}
