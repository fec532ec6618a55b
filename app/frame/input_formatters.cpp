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
    // The value before each edit, kept so that each rule gets both values.
    auto before = std::make_shared<TextEditValue>(TextEditValue{edit->text(), edit->cursorPosition()});
    QPointer<QLineEdit> guard(edit);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [guard, before](const QString &text) {
        // Text set by the page is taken as it is.
        if (guard && !guard->isModified())
            *before = {text, guard->cursorPosition()};
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [guard, formatters, before](const QString &text) {
        if (!guard)
            return;
        TextEditValue value{text, guard->cursorPosition()};
        for (const InputFormatter &f : formatters)
            value = f(*before, value);
        *before = value;
        if (value.text != text)
            guard->setText(value.text); // emits textChanged with the shown text
        guard->setCursorPosition(value.cursor);
    });
}
