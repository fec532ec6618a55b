#pragma once

// What the QR time-clock screens share: the pattern of a badge code, the
// receipt of a recorded arrival or departure, and the QR time-clock state of
// the signed-in user on this computer. The backend operation itself is
// pointageQr (mobile_api_client_pointage.h).

#include <QJsonObject>
#include <QString>

class QRegularExpression;

// "QVTP1-" followed by exactly 48 lower-case hex digits, nothing around it
// (callers trim first). Built once, shared.
const QRegularExpression &pointageCodePattern();
bool pointageCodeMatches(const QString &code);

// "Julie · Arrivée enregistrée à 10:31." ("start" exactly is an arrival,
// anything else a departure; no name: the name part is left out).
QString pointageReceipt(const QJsonObject &reply);

// The reply of the "state" action.
struct PointageQrState
{
    bool manualMode = true;      // "mode" is not exactly "qr"
    bool canIssue = false;       // each flag: the JSON boolean true only
    bool canScan = false;
    bool canManageDevice = false;
    bool deviceAuthorized = false;

    static PointageQrState fromApiJson(const QJsonObject &json);
    bool operator==(const PointageQrState &) const = default;
};

// The secure store key of this computer's time-clock id.
inline constexpr const char *kPointageDeviceKey = "quorvante_pointage_device";
// A new time-clock id: 32 bytes of the system's secure random source as 64
// lower-case hex digits.
QString pointageNewDeviceId();
