/*
 * Reads the backend's support code reply into a payload, field by field, so that a missing or
 * mistyped value keeps its default. It also gives the support line from the settings, which stands
 * in when a reply names no line.
 */
#include "support_code.h"

#include "client/app_settings.h"
#include "client/json_coercion.h"

using namespace Qt::Literals::StringLiterals;

QString qvtDefaultSupportPhone()
{
    // A number of the range kept for fiction, until the real line is set.
    return qvtSetting("QVT_SUPPORT_PHONE", u"+33199000000"_s);
}

QVTSupportCodePayload QVTSupportCodePayload::fromApiJson(const QJsonObject &json)
{
    QVTSupportCodePayload p;
    p.identifier = qvtString(json.value("identifier"_L1));
    p.code = qvtString(json.value("code"_L1));
    p.remaining_seconds = qvtInt(json.value("remaining_seconds"_L1), 0);
    p.support_is_open = qvtBool(json.value("support_is_open"_L1), true);
    // The label counts as sent only when the read text is non-empty, so an empty string is treated
    // like a missing one.
    p.support_status_label_sent = !qvtString(json.value("support_status_label"_L1)).isEmpty();
    p.support_status_label = qvtString(json.value("support_status_label"_L1), u"ouvert"_s);
    p.support_phone_tel = qvtString(json.value("support_phone_tel"_L1), qvtDefaultSupportPhone());
    p.support_image_url = qvtString(json.value("support_image_url"_L1));
    return p;
}
