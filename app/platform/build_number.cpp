#include "build_number.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

std::optional<qint64> qvtBuildNumberText(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> qvtReadBuildNumberFile(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("build-number")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return qvtBuildNumberText(QString::fromUtf8(file.read(64)));
}
