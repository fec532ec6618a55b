#pragma once

// The build number a program keeps beside itself, in a "build-number" file
// (the library compares it with the update feed's; the host's updater checks
// an extracted build's own against the feed's before installing it).

#include <QString>
#include <QStringView>

#include <optional>

// A whole base-10 number: an optional "+" or "-" and ASCII digits, nothing
// else (no blank, no line feed), within 64 bits.
std::optional<qint64> qvtWholeNumberText(QStringView text);

// A build number as a setting or a "build-number" file writes it: the whole
// number of the update feed's version (a leading "+" too), spaces and line
// ends around it allowed.
std::optional<qint64> qvtBuildNumberText(const QString &text);

// The build number of the "build-number" file in that folder (its first 64
// bytes), or nothing when there is none or it does not read as one.
std::optional<qint64> qvtReadBuildNumberFile(const QString &folder);
