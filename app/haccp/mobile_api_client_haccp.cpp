/*
 * Wraps the HACCP backend calls of the hygiene pages: log lists, dashboard hygiene actions,
 * cleaning plans and entries, traceability uploads, expiry labels and label printing. List reads
 * and form posts go through requestAdminAjaxWithHygieneFallback. Dashboard actions and label
 * prints post JSON through request, while the lot search and expiry-label save use
 * requestAdminAjax. Calls with a fixed set of choices (action, thermal kind, product type, label
 * kind) check them first and fail with QVTApiException before anything is sent. Results come back
 * as raw reply objects, item lists, or typed records built by fromApiJson.
 */
#include "haccp/mobile_api_client_haccp.h"

#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "printing/device_print_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Serialises an array or object as compact JSON for one form field. Any other value goes through
// toObject, which yields an empty object and so prints "{}".
QString haccpOpsCompact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The period is sent only as a pair. If either bound is empty after qvtTypedText, neither start
// nor end goes into the query.
QueryItems haccpOpsPeriod(const QString &start, const QString &end)
{
    const QString s = qvtTypedText(start);
    const QString e = qvtTypedText(end);
    if (s.isEmpty() || e.isEmpty())
        return {};
    return {{u"start"_s, s}, {u"end"_s, e}};
}

// A non-array "items" yields an empty list rather than an error.
QList<QJsonObject> haccpOpsItems(const QJsonObject &reply)
{
    const QJsonValue items = reply.value("items"_L1);
    return items.isArray() ? qvtMapList(items) : QList<QJsonObject>();
}

// GET with an empty form and the given query. The log lists, the cleaning plan read and the
// supplier list all use this path.
QCoro::Task<QJsonObject> haccpOpsListGet(QVTMobileApiClient &client, QString endpoint, QueryItems query)
{
    auto pending = client.requestAdminAjaxWithHygieneFallback(std::move(endpoint), u"GET"_s, QueryItems{},
                                                              std::move(query));
    co_return co_await std::move(pending);
}

// A log list of the period, read into its result record.
template<typename Result>
QCoro::Task<Result> haccpOpsLogList(QVTMobileApiClient &client, QString endpoint, QueryItems query)
{
    // The whole reply object goes to Result::fromApiJson, so a reply without items still gives a
    // result with its period and no rows.
    auto pending = haccpOpsListGet(client, std::move(endpoint), std::move(query));
    co_return Result::fromApiJson(co_await std::move(pending));
}

QCoro::Task<QJsonObject> haccpOpsPostForm(QVTMobileApiClient &client, QString endpoint, QueryItems form)
{
    auto pending = client.requestAdminAjaxWithHygieneFallback(std::move(endpoint), u"POST"_s, std::move(form));
    co_return co_await std::move(pending);
}

// JSON POST through the generic request. The object returned is result.data passed through asMap,
// whereas the admin-ajax helpers return the reply object as awaited.
QCoro::Task<QJsonObject> haccpOpsPostJson(QVTMobileApiClient &client, QString path, QJsonObject body)
{
    RequestOptions options;
    options.body = QJsonValue(std::move(body));
    auto pending = client.request(u"POST"_s, std::move(path), std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

} // namespace

// The actions that dashboardHygieneAction accepts, compared after trimming and lowering. The
// static list is built once on first use.
const QStringList &qvtDashboardHygieneActions()
{
    static const QStringList actions{u"equipment_list"_s,   u"save_equipment"_s, u"delete_equipment"_s,
                                     u"due_temperature"_s,  u"save_temperature"_s, u"due_cleaning"_s,
                                     u"save_cleaning"_s,    u"save_thermal"_s,   u"oil_change"_s,
                                     u"log_photo"_s};
    return actions;
}

// Example: " Save_Equipment " normalises to "save_equipment", passes the check and is sent as the
// "action" field. An "action" key already in extra is overwritten. An unknown action fails with
// QVTApiException before any request.
QCoro::Task<QJsonObject> dashboardHygieneAction(QVTMobileApiClient &client, QString action, QJsonObject extra)
{
    const QString normalized = action.trimmed().toLower();
    if (!qvtDashboardHygieneActions().contains(normalized))
        throw QVTApiException(u"Action hygiène invalide."_s);
    QJsonObject body = extra;
    body.insert("action"_L1, normalized);
    auto pending = haccpOpsPostJson(client, u"/dashboard_hygiene.php"_s, std::move(body));
    co_return co_await std::move(pending);
}

QCoro::Task<QList<QJsonObject>> hygieneEquipmentList(QVTMobileApiClient &client)
{
    auto pending = dashboardHygieneAction(client, u"equipment_list"_s);
    const QJsonObject reply = co_await std::move(pending);
    co_return haccpOpsItems(reply);
}

QCoro::Task<QJsonObject> hygieneSaveEquipment(QVTMobileApiClient &client, QString name, QString type,
                                              QString targetMin, QString targetMax)
{
    // The French field names are what the dashboard action expects. Each value goes through
    // qvtTypedText, and all four are sent even when empty.
    QJsonObject extra{{u"nom_appareil"_s, qvtTypedText(name)},
                      {u"type_appareil"_s, qvtTypedText(type)},
                      {u"target_min"_s, qvtTypedText(targetMin)},
                      {u"target_max"_s, qvtTypedText(targetMax)}};
    auto pending = dashboardHygieneAction(client, u"save_equipment"_s, std::move(extra));
    co_return co_await std::move(pending);
}

// The reply is awaited only so that a failure reaches the caller; its content is dropped.
QCoro::Task<> hygieneDeleteEquipment(QVTMobileApiClient &client, qint64 id)
{
    QJsonObject extra{{u"id"_s, id}};
    auto pending = dashboardHygieneAction(client, u"delete_equipment"_s, std::move(extra));
    co_await std::move(pending);
}

QCoro::Task<QJsonObject> hygieneSaveThermal(QVTMobileApiClient &client, QString kind, QString product,
                                            QString startTime, QString endTime, QString startTemp,
                                            QString endTemp, QString equipment)
{
    // " Refroidissement" passes as "refroidissement", but any other spelling, such as an accented
    // one, fails before sending.
    const QString normalized = kind.trimmed().toLower();
    if (normalized != "rechauffement"_L1 && normalized != "refroidissement"_L1 && normalized != "decongelation"_L1)
        throw QVTApiException(u"Type thermique invalide."_s);
    QJsonObject extra{{u"thermal_kind"_s, normalized},
                      {u"product"_s, qvtTypedText(product)},
                      {u"start_time"_s, qvtTypedText(startTime)},
                      {u"end_time"_s, qvtTypedText(endTime)},
                      {u"start_temp"_s, qvtTypedText(startTemp)},
                      {u"end_temp"_s, qvtTypedText(endTemp)},
                      {u"equipment"_s, qvtTypedText(equipment)}};
    auto pending = dashboardHygieneAction(client, u"save_thermal"_s, std::move(extra));
    co_return co_await std::move(pending);
}

// An empty or missing photo_base64 gives an empty byte array, not an error. Text that fails strict
// decoding, or whose length is not a multiple of 4 (for example 6 characters), throws
// std::runtime_error.
QCoro::Task<QByteArray> fetchHygieneLogPhoto(QVTMobileApiClient &client, qint64 logId)
{
    QJsonObject extra{{u"log_id"_s, logId}};
    auto pending = dashboardHygieneAction(client, u"log_photo"_s, std::move(extra));
    const QJsonObject reply = co_await std::move(pending);
    const QString text = qvtString(reply.value("photo_base64"_L1));
    if (text.isEmpty())
        co_return QByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0)
        throw std::runtime_error("photo_base64: not Base64");
    co_return *decoded;
}

// The list fetchers are not coroutines themselves: they build the period query and return the task
// of haccpOpsLogList, which holds the client reference until it finishes.
QCoro::Task<QVTTracabiliteResult> fetchTracabilite(QVTMobileApiClient &client, QString start, QString end)
{
    return haccpOpsLogList<QVTTracabiliteResult>(client, u"ajax_tracabilite_list.php"_s, haccpOpsPeriod(start, end));
}

QCoro::Task<QVTTemperaturesResult> fetchTemperatures(QVTMobileApiClient &client, QString start, QString end)
{
    return haccpOpsLogList<QVTTemperaturesResult>(client, u"ajax_hygiene_temperatures_list.php"_s,
                                                  haccpOpsPeriod(start, end));
}

QCoro::Task<QVTThermalResult> fetchHygieneThermal(QVTMobileApiClient &client, QString kind, QString start,
                                                  QString end)
{
    // kind comes first in the query, lowered. The period items follow only when both bounds are
    // set.
    QueryItems query{{u"kind"_s, qvtTypedText(kind).toLower()}};
    query.append(haccpOpsPeriod(start, end));
    return haccpOpsLogList<QVTThermalResult>(client, u"ajax_hygiene_thermal_list.php"_s, std::move(query));
}

QCoro::Task<QVTDlcResult> fetchHygieneDlc(QVTMobileApiClient &client, QString start, QString end)
{
    return haccpOpsLogList<QVTDlcResult>(client, u"ajax_hygiene_congelation_list.php"_s, haccpOpsPeriod(start, end));
}

QCoro::Task<QVTOilsResult> fetchHygieneOils(QVTMobileApiClient &client, QString start, QString end)
{
    return haccpOpsLogList<QVTOilsResult>(client, u"ajax_hygiene_huiles_list.php"_s, haccpOpsPeriod(start, end));
}

QCoro::Task<QVTCleaningResult> fetchHygieneCleaning(QVTMobileApiClient &client, QString start, QString end)
{
    return haccpOpsLogList<QVTCleaningResult>(client, u"ajax_hygiene_cleaning_list.php"_s, haccpOpsPeriod(start, end));
}

QCoro::Task<QJsonObject> fetchHygieneCleaningPlan(QVTMobileApiClient &client)
{
    auto pending = haccpOpsListGet(client, u"ajax_hygiene_cleaning_plan.php"_s, QueryItems{});
    co_return co_await std::move(pending);
}

// The plan is sent as one form field. QMap iterates keys in sorted order, so {"Sol":15,"Hotte":30}
// is sent as {"Hotte":30,"Sol":15}.
QCoro::Task<QJsonObject> hygieneSaveCleaningPlan(QVTMobileApiClient &client, QMap<QString, qint64> minutesByElement)
{
    QJsonObject plan;
    for (auto it = minutesByElement.cbegin(); it != minutesByElement.cend(); ++it)
        plan.insert(it.key(), it.value());
    QueryItems form{{u"plan_minutes_json"_s, haccpOpsCompact(plan)}};
    auto pending = haccpOpsPostForm(client, u"ajax_hygiene_cleaning_plan.php"_s, std::move(form));
    co_return co_await std::move(pending);
}

QCoro::Task<QJsonObject> hygieneSaveCleaningEntries(QVTMobileApiClient &client, QStringList elements,
                                                    QMap<QString, QString> photos, QList<qint64> planIds)
{
    // Plan ids are kept only when positive, de-duplicated in first-seen order: [3, 0, 3, -1, 5]
    // gives [3, 5].
    QJsonArray ids;
    QSet<qint64> seenIds;
    for (qint64 id : planIds) {
        if (id > 0 && !seenIds.contains(id)) {
            seenIds.insert(id);
            ids.append(id);
        }
    }
    QJsonArray names;
    QSet<QString> seenNames;
    // Names go through qvtTypedText. Empty results are dropped, and repeats are compared exactly
    // after that step, so only the first of two identical names is sent.
    for (const QString &element : elements) {
        const QString name = qvtTypedText(element);
        if (!name.isEmpty() && !seenNames.contains(name)) {
            seenNames.insert(name);
            names.append(name);
        }
    }
    // When no usable id or name remains, the call fails here before any request.
    if (ids.isEmpty() && names.isEmpty())
        throw QVTApiException(u"Sélectionnez au moins un élément nettoyé."_s);
    QueryItems form;
    // Ids take precedence. When any valid id remains, the names are not sent at all, even if some
    // were given.
    if (!ids.isEmpty())
        form.append({u"cleaning_ids_json"_s, haccpOpsCompact(ids)});
    else
        form.append({u"items_json"_s, haccpOpsCompact(names)});
    // The photos map is sent with its keys as given, and only when it is non-empty.
    if (!photos.isEmpty()) {
        QJsonObject map;
        for (auto it = photos.cbegin(); it != photos.cend(); ++it)
            map.insert(it.key(), it.value());
        form.append({u"photos_json"_s, haccpOpsCompact(map)});
    }
    auto pending = haccpOpsPostForm(client, u"ajax_hygiene_cleaning_save.php"_s, std::move(form));
    co_return co_await std::move(pending);
}

// Each element goes through qvtString and qvtTypedText. Empty results are skipped, while the
// reply's order and any duplicates are kept.
QCoro::Task<QStringList> tracabiliteSuppliers(QVTMobileApiClient &client)
{
    auto pending = haccpOpsListGet(client, u"ajax_tracabilite_suppliers.php"_s, QueryItems{});
    const QJsonObject reply = co_await std::move(pending);
    QStringList names;
    const QJsonValue items = reply.value("items"_L1);
    if (items.isArray()) {
        for (const QJsonValue &item : items.toArray()) {
            const QString name = qvtTypedText(qvtString(item));
            if (!name.isEmpty())
                names.append(name);
        }
    }
    co_return names;
}

QCoro::Task<QJsonObject> tracabiliteSavePhoto(QVTMobileApiClient &client, QByteArray photo, QString mimeType)
{
    // A blank MIME type becomes image/jpeg. The photo is sent as a data URL:
    // "data:image/jpeg;base64," followed by the encoded bytes.
    QString mime = qvtTypedText(mimeType);
    if (mime.isEmpty())
        mime = u"image/jpeg"_s;
    QueryItems form{{u"photo_camera_data"_s,
                     u"data:"_s + mime + u";base64,"_s + QString::fromLatin1(photo.toBase64())}};
    auto pending = haccpOpsPostForm(client, u"ajax_tracabilite_save.php"_s, std::move(form));
    co_return co_await std::move(pending);
}

QCoro::Task<QJsonObject> tracabiliteExtractAi(QVTMobileApiClient &client, QString photoPath)
{
    // An empty path fails before sending, with a French message the dialogs can show.
    const QString path = qvtTypedText(photoPath);
    if (path.isEmpty())
        throw QVTApiException(u"Photo manquante."_s);
    QueryItems form{{u"photo"_s, path}};
    auto pending = haccpOpsPostForm(client, u"ajax_tracabilite_ai_extract.php"_s, std::move(form));
    co_return co_await std::move(pending);
}

QCoro::Task<QJsonObject> tracabiliteSaveEntry(QVTMobileApiClient &client, QString photoPath, QString productName,
                                              QString lot, QString dlc, QString productType, QString temperature,
                                              QString supplier, QString observedAt)
{
    // The product type must be one of the five keys after trimming and lowering. The other fields
    // go through qvtTypedText and are sent even when empty.
    static const QStringList types{u"sec"_s, u"frais"_s, u"surgele"_s, u"sensible"_s, u"chaud"_s};
    const QString type = productType.trimmed().toLower();
    if (!types.contains(type))
        throw QVTApiException(u"Type de produit invalide."_s);
    QueryItems form{{u"photo"_s, qvtTypedText(photoPath)},     {u"nom_produit"_s, qvtTypedText(productName)},
                    {u"numero_lot"_s, qvtTypedText(lot)},       {u"dlc"_s, qvtTypedText(dlc)},
                    {u"product_type"_s, type},                   {u"temperature"_s, qvtTypedText(temperature)},
                    {u"fournisseur"_s, qvtTypedText(supplier)}, {u"observed_at"_s, qvtTypedText(observedAt)}};
    auto pending = haccpOpsPostForm(client, u"ajax_tracabilite_entry_save.php"_s, std::move(form));
    co_return co_await std::move(pending);
}

QCoro::Task<QList<QJsonObject>> hygieneSearchLots(QVTMobileApiClient &client, QString query)
{
    // A query shorter than two characters, such as "a", returns no items without any request. This
    // search uses requestAdminAjax, not the hygiene fallback path.
    const QString q = qvtTypedText(query);
    if (q.size() < 2)
        co_return QList<QJsonObject>();
    auto pending = client.requestAdminAjax(u"ajax_hygiene_lot_search.php"_s, u"GET"_s, QueryItems{},
                                           QueryItems{{u"q"_s, q}});
    const QJsonObject reply = co_await std::move(pending);
    co_return haccpOpsItems(reply);
}

QCoro::Task<QJsonObject> hygieneSaveDlcLabel(QVTMobileApiClient &client, QString kind, QString product,
                                             QString dlc, QString selectedLot, QStringList lots)
{
    // kind must be finished or homemade, and it is sent twice, as kind and as congelation_kind.
    const QString normalized = kind.trimmed().toLower();
    if (normalized != "finished"_L1 && normalized != "homemade"_L1)
        throw QVTApiException(u"Type de produit invalide."_s);
    // The cleaned lots are sent twice: joined with "||" (["A","B"] gives "A||B") and as the
    // compact JSON array ["A","B"].
    QStringList kept;
    for (const QString &lot : lots) {
        const QString cleaned = qvtTypedText(lot);
        if (!cleaned.isEmpty())
            kept.append(cleaned);
    }
    QueryItems form{{u"kind"_s, normalized},
                    {u"product"_s, qvtTypedText(product)},
                    {u"dlc"_s, qvtTypedText(dlc)},
                    {u"congelation_kind"_s, normalized},
                    {u"congelation_lot_selected"_s, qvtTypedText(selectedLot)},
                    {u"congelation_lots_multi"_s, kept.join(u"||"_s)},
                    {u"lots_json"_s, haccpOpsCompact(QJsonArray::fromStringList(kept))}};
    auto pending = client.requestAdminAjax(u"ajax_hygiene_congelation_save.php"_s, u"POST"_s, std::move(form));
    co_return co_await std::move(pending);
}

// Builds the expiry-label print body. Both support flags are true, the device profile is kept only
// when it is an object (else JSON null), and empty lots are dropped after qvtTypedText.
QJsonObject qvtHygieneLabelBody(const QJsonValue &profile, const QString &type, const QString &productName,
                                const QStringList &lots, const QString &dlc, const QString &operatorName,
                                const QString &printedAt)
{
    QJsonArray lotList;
    for (const QString &lot : lots) {
        const QString cleaned = qvtTypedText(lot);
        if (!cleaned.isEmpty())
            lotList.append(cleaned);
    }
    return QJsonObject{{u"supports_ip_print"_s, true},
                       {u"supports_printer_directory"_s, true},
                       {u"device_print_profile"_s, profile.isObject() ? profile : QJsonValue(QJsonValue::Null)},
                       {u"type"_s, qvtTypedText(type)},
                       {u"product_name"_s, qvtTypedText(productName)},
                       {u"lots"_s, lotList},
                       {u"dlc"_s, qvtTypedText(dlc)},
                       {u"operator"_s, qvtTypedText(operatorName)},
                       {u"printed_at"_s, qvtTypedText(printedAt)}};
}

// Same shape as the expiry-label body, but with start, end and status in place of lots and expiry
// date.
QJsonObject qvtHygieneThermalLabelBody(const QJsonValue &profile, const QString &type, const QString &productName,
                                       const QString &startedAt, const QString &endedAt, const QString &status,
                                       const QString &operatorName, const QString &printedAt)
{
    return QJsonObject{{u"supports_ip_print"_s, true},
                       {u"supports_printer_directory"_s, true},
                       {u"device_print_profile"_s, profile.isObject() ? profile : QJsonValue(QJsonValue::Null)},
                       {u"type"_s, qvtTypedText(type)},
                       {u"product_name"_s, qvtTypedText(productName)},
                       {u"started_at"_s, qvtTypedText(startedAt)},
                       {u"ended_at"_s, qvtTypedText(endedAt)},
                       {u"status"_s, qvtTypedText(status)},
                       {u"operator"_s, qvtTypedText(operatorName)},
                       {u"printed_at"_s, qvtTypedText(printedAt)}};
}

// The device print profile is read first. If the client is destroyed during that wait, the
// QPointer becomes null and the call fails with qvtClientClosedFailure instead of touching the
// destroyed client.
QCoro::Task<QJsonObject> hygienePrintLabel(QVTMobileApiClient &client, QString type, QString productName,
                                           QStringList lots, QString dlc, QString operatorName, QString printedAt)
{
    QPointer<QVTMobileApiClient> guard(&client);
    auto profileTask = devicePrintProfile(u"haccp"_s);
    const QJsonValue profile = co_await std::move(profileTask);
    if (!guard)
        throw qvtClientClosedFailure();
    QJsonObject body = qvtHygieneLabelBody(profile, type, productName, lots, dlc, operatorName, printedAt);
    auto pending = haccpOpsPostJson(client, u"/hygiene_label_print.php"_s, std::move(body));
    co_return co_await std::move(pending);
}

// Follows the same order as hygienePrintLabel (profile read, client check, JSON post), with the
// thermal body and endpoint.
QCoro::Task<QJsonObject> hygienePrintThermalLabel(QVTMobileApiClient &client, QString type, QString productName,
                                                  QString startedAt, QString endedAt, QString status,
                                                  QString operatorName, QString printedAt)
{
    QPointer<QVTMobileApiClient> guard(&client);
    auto profileTask = devicePrintProfile(u"haccp"_s);
    const QJsonValue profile = co_await std::move(profileTask);
    if (!guard)
        throw qvtClientClosedFailure();
    QJsonObject body =
        qvtHygieneThermalLabelBody(profile, type, productName, startedAt, endedAt, status, operatorName, printedAt);
    auto pending = haccpOpsPostJson(client, u"/hygiene_thermal_label_print.php"_s, std::move(body));
    co_return co_await std::move(pending);
}
