#include "build_number.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

std::optional<qint64> qvtWholeNumberText(QStringView text)
{
    // \A and \z: "$" would also match before a final line feed.
    static const QRegularExpression form(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> qvtBuildNumberText(const QString &text)
{
    // The feed's form: "+413" there and here is the same build.
    return qvtWholeNumberText(QStringView(text).trimmed());
}

std::optional<qint64> qvtReadBuildNumberFile(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("build-number")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return qvtBuildNumberText(QString::fromUtf8(file.read(64)));
}
