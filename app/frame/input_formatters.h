#pragma once

// Input formatters: an edit rule (value before, proposed value) → value shown,
// applied to every edit of a field, typing and pasting alike.

#include <QList>
#include <QString>

#include <functional>

class QLineEdit;

struct TextEditValue {
    QString text;
    int cursor = 0; // collapsed selection
    bool operator==(const TextEditValue &) const = default;
};

using InputFormatter = std::function<TextEditValue(const TextEditValue &before, const TextEditValue &proposed)>;

// The ASCII digits of text, at most max of them.
QString qvtDigitsOnly(const QString &text, int max);
// The first 10 digits in pairs separated by one space ("12345" → "12 34 5").
QString qvtFormatFrenchPhone(const QString &text);

// Phone field: the spaced phone text, caret at its end.
struct QVTPhoneSpacedFormatter {
    static TextEditValue formatEditUpdate(const TextEditValue &before, const TextEditValue &proposed);
    operator InputFormatter() const { return &QVTPhoneSpacedFormatter::formatEditUpdate; }
};

// Hour field: up to 4 digits, ":" after the second when there are more than
// two; no range check; caret at the end.
struct QVTHourMinuteFormatter {
    static TextEditValue formatEditUpdate(const TextEditValue &before, const TextEditValue &proposed);
    operator InputFormatter() const { return &QVTHourMinuteFormatter::formatEditUpdate; }
};

// Runs the formatters, in order, on every user edit of the line edit. Listeners
// connected to textEdited after this call read the shown text from edit->text().
void qvtAttachFormatters(QLineEdit *edit, const QList<InputFormatter> &formatters);
