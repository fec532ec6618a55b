#pragma once

// The public call screen's records: the opened screen (its establishment name
// and the two addresses that carry its screen key), one board and one order
// on it, and the gate sound bytes pass before they reach the host's player.
// Every address the screen follows stays on the board's host, under the
// board's path and screen key.

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>

class QByteArray;

struct QVTPublicCallScreen
{
    QString restaurant;
    QUrl board_url;
    QUrl websocket_url;

    // The screen described by the opening reply, its addresses resolved
    // against the client's base URL; throws QVTApiException "Écran d’appel
    // indisponible." when the reply breaks a rule.
    static QVTPublicCallScreen fromResponse(const QString &baseUrl, const QJsonObject &reply);
    // An address of a board (logo, warm-up, voice): accepted only as a
    // host-relative reference on the board's path and screen key with the
    // given "format", then resolved against the board address.
    std::optional<QUrl> resource(const QJsonValue &value, const QString &format) const;
    // The board's screen key ("ecran").
    QString screenKey() const;
};

struct PublicCallOrder
{
    QString key;
    QString reference;
    QString platform;
    QString category;
    std::optional<QUrl> warmup;
    std::optional<QUrl> audio;

    static PublicCallOrder fromJson(const QJsonObject &map, const QVTPublicCallScreen &screen);
};

struct PublicCallBoard
{
    QList<PublicCallOrder> prepa;
    QList<PublicCallOrder> ready;
    std::optional<QSet<QString>> display_categories;
    QHash<QString, QColor> theme;
    std::optional<QUrl> logo;

    // Throws QVTFormatError "Invalid call board" unless "ok" is exactly true.
    static PublicCallBoard fromJson(const QJsonObject &map, const QVTPublicCallScreen &screen);
};

// A board that cannot be read.
struct QVTFormatError : std::exception
{
    explicit QVTFormatError(const char *what)
        : m_what(what)
    {
    }
    const char *what() const noexcept override { return m_what; }

private:
    const char *m_what;
};

// A screen key: exactly 32 characters of 0-9 and a-f.
bool qvtIsPublicCallScreenKey(const QString &text);
// A socket cursor: exactly 64 characters of 0-9 and a-f.
bool qvtIsPublicCallCursor(const QString &text);
// The length of a canonical 44-byte-header PCM WAV, or none when the bytes
// are not one (too short, wrong tags, byte rate 0, data past the end).
std::optional<std::chrono::microseconds> qvtPublicCallWavLength(const QByteArray &bytes);
// The voice address of an order's audio address: "voice" set to "1".
QUrl qvtPublicCallVoiceUrl(const QUrl &audio);
