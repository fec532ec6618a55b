/*
 * Checks the shape of badge codes, phrases the receipt of a recorded arrival or departure, reads
 * the QR time-clock state reply with strict boolean flags, and makes a new random time-clock id.
 * The compiled pattern is a function-local static, built on first use and shared by every caller.
 */
#include "pointage_qr.h"

#include "client/json_coercion.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

const QRegularExpression &pointageCodePattern()
{
    static const QRegularExpression pattern(u"^QVTP1-[0-9a-f]{48}$"_s);
    return pattern;
}

bool pointageCodeMatches(const QString &code)
{
    // "$" would also match before a final line break: the length rules it out.
    return code.size() == 54 && pointageCodePattern().match(code).hasMatch();
}

QString pointageReceipt(const QJsonObject &reply)
{
    QString text;
    const QString name = qvtString(reply.value("employee_name"_L1));
    if (!name.isEmpty())
        text += name + u" · "_s;
    const QJsonValue action = reply.value("action"_L1);
    // Only the JSON string "start" makes an arrival; a missing, null or non-string action reads as
    // a departure.
    text += action.isString() && action.toString() == "start"_L1 ? u"Arrivée enregistrée"_s : u"Départ enregistré"_s;
    // A reply without a time still reads as a sentence.
    const QString time = qvtTextForm(reply.value("time"_L1));
    if (!time.isEmpty())
        text += u" à "_s + time;
    text += u"."_s;
    return text;
}

PointageQrState PointageQrState::fromApiJson(const QJsonObject &json)
{
    const auto strictTrue = [&json](QLatin1StringView key) {
        const QJsonValue v = json.value(key);
        return v.isBool() && v.toBool();
    };
    const QJsonValue mode = json.value("mode"_L1);
    PointageQrState state;
    // Any mode other than the string "qr", including a missing or non-string one, keeps manual
    // mode.
    state.manualMode = !(mode.isString() && mode.toString() == "qr"_L1);
    state.canIssue = strictTrue("can_issue"_L1);
    state.canScan = strictTrue("can_scan"_L1);
    state.canManageDevice = strictTrue("can_manage_device"_L1);
    state.deviceAuthorized = strictTrue("device_authorized"_L1);
    return state;
}

QString pointageNewDeviceId()
{
    // Eight 32-bit words make 32 bytes, which toHex turns into 64 lower-case characters.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}
