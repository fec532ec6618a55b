// The demo's HACCP records: a week of each log (a non-conforming reading, a
// cooling with its label data, photos by log id and by address), the log
// photo action, and the hygiene lists behind the back office's gateway. The
// equipment list, the readings due per four-hour slot, and the readings and
// thermal records saved meanwhile are kept in memory.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The equipment whose temperature is read, kept in memory while the demo runs.
QJsonArray &demoHaccpEquipment()
{
    // Function-local static, so it is built on first call and every later change made by
    // save_equipment or delete_equipment lasts until the process ends. Targets are kept as strings
    // because the range text and the reading status read them with toString(). A missing bound is
    // an empty string. The single-target freezer (-18 to -18) is the case that the status check
    // widens by two degrees each way.
    static QJsonArray items{
        QJsonObject{{u"id"_s, 1}, {u"nom_appareil"_s, u"Chambre froide"_s}, {u"type_appareil"_s, u"Chambre froide positive"_s},
                    {u"target_min"_s, u"0"_s}, {u"target_max"_s, u"4"_s}},
        QJsonObject{{u"id"_s, 2}, {u"nom_appareil"_s, u"Congélateur"_s}, {u"type_appareil"_s, u"Congélateur"_s},
                    {u"target_min"_s, u"-18"_s}, {u"target_max"_s, u"-18"_s}},
        QJsonObject{{u"id"_s, 3}, {u"nom_appareil"_s, u"Cellule de refroidissement"_s}, {u"type_appareil"_s, u"Autre"_s},
                    {u"target_min"_s, u"-40"_s}, {u"target_max"_s, u"3"_s}}};
    return items;
}

// Readings saved during the demo (newest first), and the equipment read per slot.
QJsonArray &demoHaccpSavedReadings()
{
    // save_temperature adds rows with prepend, so index 0 is the newest. demoHaccpTemperatures
    // puts these rows ahead of its fixed rows.
    static QJsonArray rows;
    return rows;
}

// Keyed by slot keys of the form "slot-yyyyMMdd-HH", each holding the equipment ids saved in that
// slot. Keys for past slots are kept, but due_temperature and demoHaccpDay only look up the
// current key.
QMap<QString, QSet<qint64>> &demoHaccpReadBySlot()
{
    static QMap<QString, QSet<qint64>> read;
    return read;
}

// Thermal records saved during the demo, by kind (newest first).
QMap<QString, QJsonArray> &demoHaccpSavedThermal()
{
    // Keyed by the raw thermal_kind text, so an unknown kind gets a list of its own.
    // demoHaccpThermal reads it back by the kind query value.
    static QMap<QString, QJsonArray> rows;
    return rows;
}

// Readings are due once per four-hour slot of the day.
QDateTime demoHaccpSlotStart()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Integer division floors the hour to a multiple of four: 14:37 gives 14 / 4 * 4 = 12, so the
    // slot starts at 12:00, and 03:59 gives 00:00. Slots follow the calendar date, not the
    // business day.
    return QDateTime(now.date(), QTime(now.time().hour() / 4 * 4, 0));
}

QString demoHaccpSlotKey()
{
    // The hour always has two digits, so the 08:00 slot ends in "-08". Clients send this key back
    // as slot_key, and it must match for a reading to leave the due list.
    return u"slot-"_s + demoHaccpSlotStart().toString(u"yyyyMMdd-HH"_s);
}

QString demoHaccpRangeText(const QJsonObject &equipment)
{
    // Examples: min "0" and max "4" give "0 °C à 4 °C"; both "-18" give "≈ -18 °C"; only max "4"
    // gives "≤ 4 °C"; neither gives an empty label. The comparison is on the text, so "4" and
    // "4.0" count as two different bounds.
    const QString min = equipment.value(u"target_min"_s).toString();
    const QString max = equipment.value(u"target_max"_s).toString();
    if (min.isEmpty() && max.isEmpty())
        return QString();
    if (min.isEmpty())
        return u"≤ %1 °C"_s.arg(max);
    if (max.isEmpty())
        return u"≥ %1 °C"_s.arg(min);
    return min == max ? u"≈ %1 °C"_s.arg(min) : u"%1 °C à %2 °C"_s.arg(min, max);
}

// "ok" inside the range (within 2 °C of a single target), "warn" within one
// degree more, "alert" beyond.
QString demoHaccpReadingStatus(const QJsonObject &equipment, double celsius)
{
    bool hasMin = false;
    bool hasMax = false;
    double min = equipment.value(u"target_min"_s).toString().toDouble(&hasMin);
    double max = equipment.value(u"target_max"_s).toString().toDouble(&hasMax);
    // A single target becomes a band two degrees wide on each side, so -18 becomes -20 to -16.
    if (hasMin && hasMax && min == max) {
        min -= 2;
        max += 2;
    }
    // The gap is how far the reading lies outside the band. With the freezer band -20..-16, a
    // reading of -15 gives gap 1 (warn), -14.5 gives 1.5 (alert) and -17 gives 0 (ok). With the
    // cold room's 0..4, a reading of 6.4 gives 2.4 (alert). With no bounds at all, every reading
    // is ok.
    double gap = 0;
    if (hasMin && celsius < min)
        gap = min - celsius;
    if (hasMax && celsius > max)
        gap = celsius - max;
    return gap <= 0 ? u"ok"_s : gap <= 1 ? u"warn"_s : u"alert"_s;
}

QJsonObject demoHaccpEquipmentById(qint64 id)
{
    // Linear search. An unknown id yields an empty object, which save_temperature refuses as an
    // invalid reading.
    for (const QJsonValue &item : std::as_const(demoHaccpEquipment())) {
        if (item.toObject().value(u"id"_s).toInteger() == id)
            return item.toObject();
    }
    return {};
}

// The equipment and temperature actions of the hygiene endpoint; none for
// any other action.
std::optional<FakeReply> demoHaccpEquipmentAction(const QString &action, const QJsonObject &body)
{
    QJsonArray &equipment = demoHaccpEquipment();
    // Returns the whole list, including equipment added while the demo runs.
    if (action == "equipment_list"_L1)
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"items"_s, equipment}});
    if (action == "save_equipment"_L1) {
        // Only the name is required. Type and bounds are copied as strings even when absent; the
        // resulting empty bounds are treated as open by the range text and the status check.
        const QString name = body.value(u"nom_appareil"_s).toString().trimmed();
        if (name.isEmpty())
            return refusal(u"Nom de l'appareil obligatoire."_s, 400);
        // The new id is one past the highest id present, so ids 1, 2 and 3 give 4. After the
        // highest equipment is deleted, its id is handed out again.
        qint64 next = 1;
        for (const QJsonValue &item : std::as_const(equipment))
            next = std::max(next, item.toObject().value(u"id"_s).toInteger() + 1);
        equipment.append(QJsonObject{{u"id"_s, next}, {u"nom_appareil"_s, name},
                                     {u"type_appareil"_s, body.value(u"type_appareil"_s).toString()},
                                     {u"target_min"_s, body.value(u"target_min"_s).toString()},
                                     {u"target_max"_s, body.value(u"target_max"_s).toString()}});
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Équipement enregistré."_s}});
    }
    if (action == "delete_equipment"_L1) {
        // A missing or non-integer id reads as 0, matches nothing and gets 404. Readings already
        // saved for deleted equipment stay in the lists.
        const qint64 id = body.value(u"id"_s).toInteger();
        for (qsizetype i = 0; i < equipment.size(); ++i) {
            if (equipment.at(i).toObject().value(u"id"_s).toInteger() == id) {
                equipment.removeAt(i);
                return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            }
        }
        return refusal(u"Équipement introuvable."_s, 404);
    }
    if (action == "due_temperature"_L1) {
        // Only the current slot counts, so equipment read in the previous slot is due again once
        // the clock passes the next multiple of four hours.
        const QSet<qint64> read = demoHaccpReadBySlot().value(demoHaccpSlotKey());
        QJsonArray due;
        for (const QJsonValue &value : std::as_const(equipment)) {
            const QJsonObject item = value.toObject();
            if (read.contains(item.value(u"id"_s).toInteger()))
                continue;
            due.append(QJsonObject{{u"id"_s, item.value(u"id"_s)}, {u"nom_appareil"_s, item.value(u"nom_appareil"_s)},
                                   {u"target_label"_s, demoHaccpRangeText(item)}});
        }
        // equipment_total counts all equipment, read or not, while items holds only what is still
        // due. service_start_sql is the slot start in SQL datetime form.
        return FakeReply::json(QJsonObject{
            {u"ok"_s, true},
            {u"progress"_s,
             QJsonObject{{u"equipment_total"_s, equipment.size()}, {u"entry_slot_key"_s, demoHaccpSlotKey()},
                         {u"service_start_sql"_s, demoHaccpSlotStart().toString(u"yyyy-MM-dd HH:mm:ss"_s)}}},
            {u"items"_s, due}});
    }
    if (action == "save_temperature"_L1) {
        // A slot_key sent by the client takes priority. A reading started from a list fetched just
        // before a slot boundary is therefore still booked against that earlier slot.
        const QString slot = body.value(u"slot_key"_s).toString().isEmpty() ? demoHaccpSlotKey()
                                                                             : body.value(u"slot_key"_s).toString();
        const QJsonObject photos = body.value(u"photos"_s).toObject();
        // Log ids are shared by every save call. They start at 1001, clear of the fixed rows 101
        // to 103, so log_photo ids never clash with them.
        static qint64 nextLogId = 1001;
        // Items are handled in order, and each is saved before the next one is checked. When an
        // item is invalid the call returns 400, and readings from earlier items in the same body
        // stay saved.
        for (const QJsonValue &value : body.value(u"items"_s).toArray()) {
            const qint64 id = value.toObject().value(u"id"_s).toInteger();
            const QJsonObject item = demoHaccpEquipmentById(id);
            bool number = false;
            const double celsius = value.toObject().value(u"temperature"_s).toString().toDouble(&number);
            if (item.isEmpty() || !number)
                return refusal(u"Relevé invalide."_s, 400);
            // has_photo is true when the photos object has a key equal to the equipment id as
            // text, for example "2". The display keeps one decimal with a comma, so 3.14 becomes
            // "3,1 °C".
            demoHaccpSavedReadings().prepend(QJsonObject{
                {u"id"_s, nextLogId++}, {u"has_photo"_s, photos.contains(QString::number(id))},
                {u"checkpoint"_s, item.value(u"nom_appareil"_s)},
                {u"temperature_display"_s, QString(QString::number(celsius, 'f', 1).replace(u'.', u',') + u" °C"_s)},
                {u"target_label"_s, demoHaccpRangeText(item)}, {u"operator_raw"_s, u"Léa Martin"_s},
                {u"operator_short"_s, u"Léa M."_s},
                {u"observed_at"_s, QDateTime::currentDateTime().toString(u"dd/MM/yyyy HH:mm"_s)},
                {u"status"_s, demoHaccpReadingStatus(item, celsius)}});
            // A second reading in the same slot adds another row but leaves the set unchanged.
            demoHaccpReadBySlot()[slot].insert(id);
        }
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Relevé enregistré."_s}});
    }
    return std::nullopt;
}

// Keeps a saved thermal record for its page, conforming by the kind's end temperature.
void demoHaccpRecordThermal(const QJsonObject &body)
{
    // Ids start at 2001, clear of the fixed thermal rows 201 and 202.
    static qint64 nextId = 2001;
    const QString kind = body.value(u"thermal_kind"_s).toString();
    // end_temp is parsed from a string; an empty or non-numeric value reads as 0.
    const double end = body.value(u"end_temp"_s).toString().toDouble();
    // Cooling conforms below 10 °C, thawing at 4 °C or less, and any other kind, reheating
    // included, at 63 °C or more. For example, a cooling that ends at 9.5 conforms and one that
    // ends at 10 does not. A missing end temperature (read as 0) conforms for cooling and thawing
    // but not for reheating.
    const bool conforming = kind == "refroidissement"_L1 ? end < 10 : kind == "decongelation"_L1 ? end <= 4 : end >= 63;
    const QString label = kind == "refroidissement"_L1 ? u"Refroidissement"_s
                          : kind == "decongelation"_L1 ? u"Décongélation"_s
                                                       : u"Réchauffement"_s;
    // The day comes from the business day and the times come from the body as sent, so both
    // moments fall on the same day. When the times are HH:mm, the stored texts parse back in
    // demoHaccpMoment and count towards today.
    const QString day = demoBusinessDay(QDateTime::currentDateTime()).toString(u"dd/MM/yyyy"_s);
    const QString started = day + u' ' + body.value(u"start_time"_s).toString();
    const QString ended = day + u' ' + body.value(u"end_time"_s).toString();
    const QString status = conforming ? u"Conforme"_s : u"Non conforme"_s;
    demoHaccpSavedThermal()[kind].prepend(QJsonObject{
        {u"id"_s, nextId++}, {u"checkpoint"_s, body.value(u"product"_s)}, {u"type_label"_s, label},
        {u"started_at"_s, started}, {u"ended_at"_s, ended}, {u"operator_raw"_s, u"Léa Martin"_s},
        {u"operator_short"_s, u"Léa M."_s}, {u"status_label"_s, status},
        {u"status_tone"_s, conforming ? u"success"_s : u"danger"_s},
        {u"print_data"_s, QJsonObject{{u"type"_s, kind}, {u"product_name"_s, body.value(u"product"_s)},
                                     {u"started_at"_s, started}, {u"ended_at"_s, ended}, {u"status"_s, status},
                                     {u"operator"_s, u"Léa M."_s}}}});
}

// A small picture standing in for a photo taken with a record: a label on a
// tray, its lines of print as bars whose lengths follow the caption (shapes
// only: the demo has no fonts).
QByteArray demoHaccpPhoto(const QColor &colour, const QString &caption)
{
    // A 320×240 canvas holds a darker rounded tray, a light label centred on it, and dark bars on
    // the label.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.darker(130));
    p.drawRoundedRect(QRectF(24, 28, 272, 184), 18, 18);
    p.setBrush(QColor(0xFA, 0xFA, 0xF7));
    p.drawRoundedRect(QRectF(64, 60, 192, 120), 8, 8);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    // Only the first four words get a bar, each 24 px below the last. A bar is 18 px plus 14 px
    // per character, capped at 160: "Étiquette" (9 characters) gives 144 and "saumon" gives 102.
    // An empty caption leaves the label blank.
    const QStringList words = caption.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 4); ++i)
        p.drawRoundedRect(QRectF(80, 76 + i * 24, std::min<qsizetype>(160, 18 + words.at(i).size() * 14), 10), 4, 4);
    // The painter is ended before encoding so that the drawing is finished on the image.
    p.end();
    return demoPng(image);
}

// A moment of a business day some days ago; today's entries are never in the
// future: one planned later than now is put earlier in the day, once (the
// same entry keeps its moment while the demo runs).
QString demoHaccpWhen(int daysAgo, int hour, int minute)
{
    // Maps each planned moment (as ISO text) to its shown text and is shared by every list. The
    // same planned entry therefore keeps one time across requests, and across the started_at and
    // print_data copies within one row.
    static QHash<QString, QString> placed;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = demoBusinessDay(now).addDays(-daysAgo);
    // Hours before 04:00 fall on the calendar date after the business day. For example, 23:00 four
    // days ago stays on that date, while 01:00 would move one date later.
    QDateTime at(hour < 4 ? day.addDays(1) : day, QTime(hour, minute));
    const QString key = at.toString(Qt::ISODate);
    if (const auto it = placed.constFind(key); it != placed.constEnd())
        return *it;
    // A moment still ahead is moved back 5 to 54 minutes from now, depending on the planned time,
    // but never earlier than one minute after service start. For example, planned 14:30 gives
    // (14*60+30) % 50 = 20, so 25 minutes before now.
    if (at > now)
        at = std::max(demoServiceStart(day).addSecs(60), now.addSecs(-60 * (5 + (hour * 60 + minute) % 50)));
    const QString text = at.toString(u"dd/MM/yyyy HH:mm"_s);
    // Only moments that end up not in the future are cached. When service start plus one minute is
    // still after now, the placement is worked out again on the next call.
    if (at <= now)
        placed.insert(key, text);
    return text;
}

// The envelope shared by every list endpoint.
QJsonObject demoHaccpList(const QJsonArray &items)
{
    return QJsonObject{{u"ok"_s, true}, {u"items"_s, items}};
}

// Traceability entries saved during the demo (newest first).
QJsonArray &demoHaccpSavedTraceability()
{
    static QJsonArray rows;
    return rows;
}

QJsonArray demoHaccpTracabilite()
{
    // Saved entries come first, newest first, followed by two fixed rows. The fixed DLCs are
    // counted from today's date, so they stay four and nine days away.
    QJsonArray rows = demoHaccpSavedTraceability();
    for (const QJsonValue &row : QJsonArray{
        QJsonObject{{u"id"_s, 1}, {u"checkpoint"_s, u"Filet de saumon"_s}, {u"lot"_s, u"L-2291"_s},
                    {u"dlc_display"_s, QDate::currentDate().addDays(4).toString(u"dd/MM/yyyy"_s)},
                    {u"operator_raw"_s, u"Léa Martin"_s}, {u"operator_short"_s, u"Léa M."_s},
                    {u"temperature_display"_s, u"2,5 °C"_s}, {u"supplier"_s, u"Marée Atlantique"_s},
                    {u"observed_at"_s, demoHaccpWhen(0, 9, 12)}, {u"status"_s, u"ok"_s},
                    {u"photo_url"_s, u"uploads/tracabilite/saumon.png"_s}},
        QJsonObject{{u"id"_s, 2}, {u"checkpoint"_s, u"Crème fraîche"_s}, {u"lot"_s, u"CF-88"_s},
                    {u"dlc_display"_s, QDate::currentDate().addDays(9).toString(u"dd/MM/yyyy"_s)},
                    {u"operator_raw"_s, u"Hugo Bernard"_s}, {u"operator_short"_s, u"Hugo B."_s},
                    {u"temperature_display"_s, u"7,8 °C"_s}, {u"supplier"_s, u"Laiterie du Val"_s},
                    {u"observed_at"_s, demoHaccpWhen(2, 8, 40)}, {u"status"_s, u"alert"_s}},
         })
        rows.append(row);
    return rows;
}

QJsonArray demoHaccpTemperatures()
{
    // Saved readings come first, followed by three fixed rows whose statuses are written as
    // literals rather than computed by demoHaccpReadingStatus.
    QJsonArray rows = demoHaccpSavedReadings();
    for (const QJsonValue &row : QJsonArray{
        QJsonObject{{u"id"_s, 101}, {u"has_photo"_s, true}, {u"checkpoint"_s, u"Chambre froide"_s},
                    {u"temperature_display"_s, u"3,1 °C"_s}, {u"target_label"_s, u"0 °C à 4 °C"_s},
                    {u"operator_raw"_s, u"Léa Martin"_s}, {u"operator_short"_s, u"Léa M."_s},
                    {u"observed_at"_s, demoHaccpWhen(0, 11, 0)}, {u"status"_s, u"ok"_s}},
        QJsonObject{{u"id"_s, 102}, {u"has_photo"_s, false}, {u"checkpoint"_s, u"Vitrine desserts"_s},
                    {u"temperature_display"_s, u"6,4 °C"_s}, {u"target_label"_s, u"0 °C à 4 °C"_s},
                    {u"operator_raw"_s, u"Hugo Bernard"_s}, {u"operator_short"_s, u"Hugo B."_s},
                    {u"observed_at"_s, demoHaccpWhen(0, 12, 5)}, {u"status"_s, u"alert"_s}},
        QJsonObject{{u"id"_s, 103}, {u"has_photo"_s, false}, {u"checkpoint"_s, u"Congélateur"_s},
                    {u"temperature_display"_s, u"-19,0 °C"_s}, {u"target_label"_s, u"≤ -18 °C"_s},
                    {u"operator_raw"_s, u"Léa Martin"_s}, {u"operator_short"_s, u"Léa M."_s},
                    {u"observed_at"_s, demoHaccpWhen(3, 10, 30)}, {u"status"_s, u"warn"_s}},
         })
        rows.append(row);
    return rows;
}

QJsonArray demoHaccpThermal(const QString &kind)
{
    // Any kind other than the two named takes the reheating label, as in demoHaccpRecordThermal.
    const QString label = kind == "refroidissement"_L1 ? u"Refroidissement"_s
                          : kind == "decongelation"_L1 ? u"Décongélation"_s
                                                       : u"Réchauffement"_s;
    // Both fixed rows are added under every kind with that kind's label, so each thermal page
    // shows them after the records saved for that kind.
    QJsonArray rows = demoHaccpSavedThermal().value(kind);
    for (const QJsonValue &row : QJsonArray{
        QJsonObject{{u"id"_s, 201}, {u"checkpoint"_s, u"Sauce bolognaise"_s}, {u"type_label"_s, label},
                    {u"started_at"_s, demoHaccpWhen(0, 10, 0)}, {u"ended_at"_s, demoHaccpWhen(0, 11, 20)},
                    {u"duration_label"_s, u"1 h 20"_s}, {u"operator_raw"_s, u"Léa Martin"_s},
                    {u"operator_short"_s, u"Léa M."_s}, {u"status_label"_s, u"Conforme"_s},
                    {u"status_tone"_s, u"success"_s},
                    {u"print_data"_s, QJsonObject{{u"type"_s, kind}, {u"product_name"_s, u"Sauce bolognaise"_s},
                                                 {u"started_at"_s, demoHaccpWhen(0, 10, 0)},
                                                 {u"ended_at"_s, demoHaccpWhen(0, 11, 20)},
                                                 {u"status"_s, u"Conforme"_s}, {u"operator"_s, u"Léa M."_s}}}},
        QJsonObject{{u"id"_s, 202}, {u"checkpoint"_s, u"Poulet rôti"_s}, {u"type_label"_s, label},
                    {u"started_at"_s, demoHaccpWhen(2, 14, 0)}, {u"ended_at"_s, demoHaccpWhen(2, 16, 45)},
                    {u"duration_label"_s, u"2 h 45"_s}, {u"operator_raw"_s, u"Hugo Bernard"_s},
                    {u"operator_short"_s, u"Hugo B."_s}, {u"status_label"_s, u"Non conforme"_s},
                    {u"status_tone"_s, u"danger"_s}},
         })
        rows.append(row);
    return rows;
}

QJsonArray demoHaccpDlc()
{
    // A fixed list with no saved entries. The DLC is recomputed on each call as three days from
    // today.
    const QString dlc = QDate::currentDate().addDays(3).toString(u"dd/MM/yyyy"_s);
    return QJsonArray{
        QJsonObject{{u"id"_s, 301}, {u"checkpoint"_s, u"Pâte à pizza"_s}, {u"type_label"_s, u"Produit fait maison"_s},
                    {u"lot_display"_s, QString(u"L-2291, CF-88 • "_s + dlc)}, {u"operator_raw"_s, u"Léa Martin"_s},
                    {u"operator_short"_s, u"Léa M."_s}, {u"observed_at"_s, demoHaccpWhen(0, 8, 15)},
                    {u"print_data"_s, QJsonObject{{u"type"_s, u"homemade"_s}, {u"product_name"_s, u"Pâte à pizza"_s},
                                                 {u"lots"_s, QJsonArray{u"L-2291"_s, u"CF-88"_s}},
                                                 {u"dlc"_s, dlc}, {u"operator"_s, u"Léa M."_s}}}},
    };
}

QJsonArray demoHaccpOils()
{
    // Saved entries come first, then one fixed fryer change at 22:10 on the previous business day.
    // That row sets lastOilChange in demoHaccpDay unless a newer row exists.
    QJsonArray rows = demoHaccpSavedOils();
    for (const QJsonValue &row : QJsonArray{
        QJsonObject{{u"id"_s, 401}, {u"has_photo"_s, true}, {u"checkpoint"_s, u"Friteuse 1"_s},
                    {u"action_label"_s, u"Changement complet"_s}, {u"operator_raw"_s, u"Hugo Bernard"_s},
                    {u"operator_short"_s, u"Hugo B."_s}, {u"observed_at"_s, demoHaccpWhen(1, 22, 10)}},
         })
        rows.append(row);
    return rows;
}

QJsonArray demoHaccpCleaning()
{
    // Saved entries come first, then two fixed rows. The hood row sits four business days back at
    // 23:00, so it lies in the past at any time of day.
    QJsonArray rows = demoHaccpSavedCleanings();
    for (const QJsonValue &row : QJsonArray{
        QJsonObject{{u"id"_s, 501}, {u"has_photo"_s, true}, {u"element"_s, u"Plan de travail"_s},
                    {u"operator_raw"_s, u"Léa Martin"_s}, {u"operator_short"_s, u"Léa M."_s},
                    {u"observed_at"_s, demoHaccpWhen(0, 14, 30)}},
        QJsonObject{{u"id"_s, 502}, {u"has_photo"_s, false}, {u"element"_s, u"Hotte"_s},
                    {u"operator_raw"_s, u"Hugo Bernard"_s}, {u"operator_short"_s, u"Hugo B."_s},
                    {u"observed_at"_s, demoHaccpWhen(4, 23, 0)}},
         })
        rows.append(row);
    return rows;
}

} // namespace

// Handlers capture state by reference, so the DemoState must outlive the server's handlers. Each
// request rebuilds its list, so entries saved by one call appear on the next fetch.
void demoRegisterHaccp(FakeBackend &server, DemoState &state)
{
    // Turns a row builder into a handler. rows() runs per request, not at registration, so saved
    // entries and newly placed times are picked up. Requests without a valid session get 401
    // before any rows are built.
    const auto list = [&state](QJsonArray (*rows)()) {
        return [&state, rows](const FakeRequest &request) {
            if (!authorised(request, state))
                return refusal(u"Session expirée."_s, 401);
            return FakeReply::json(demoHaccpList(rows()));
        };
    };
    server.onAjax("GET", u"ajax_tracabilite_list.php"_s, list(&demoHaccpTracabilite));
    server.onAjax("GET", u"ajax_hygiene_temperatures_list.php"_s, list(&demoHaccpTemperatures));
    server.onAjax("GET", u"ajax_hygiene_congelation_list.php"_s, list(&demoHaccpDlc));
    server.onAjax("GET", u"ajax_hygiene_huiles_list.php"_s, list(&demoHaccpOils));
    server.onAjax("GET", u"ajax_hygiene_cleaning_list.php"_s, list(&demoHaccpCleaning));
    server.onAjax("GET", u"ajax_hygiene_thermal_list.php"_s, [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(u"Session expirée."_s, 401);
        // An absent kind query value gives an empty kind, which takes the reheating label and the
        // saved list stored under the empty key.
        return FakeReply::json(demoHaccpList(demoHaccpThermal(request.queryValue(u"kind"_s))));
    });
    // The traceability photo, by address on the server's origin.
    server.on("GET", u"/uploads/tracabilite/saumon.png"_s, [](const FakeRequest &) {
        // No session check, so the image can load from a plain address. Every request gets the
        // same PNG.
        return FakeReply::text(demoHaccpPhoto(QColor(0xE0, 0x7A, 0x5F), u"Étiquette saumon"_s), 200, "image/png");
    });
    // The photos of temperature, oil and cleaning records, by log id.
    server.on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(u"Session expirée."_s, 401);
        // Actions are tried in this order: log_photo, the equipment and temperature actions,
        // save_thermal, then cleaning. Any other action gets 400.
        const QJsonObject body = request.json().toObject();
        const QString action = body.value(u"action"_s).toString();
        if (action == "log_photo"_L1) {
            const qint64 id = body.value(u"log_id"_s).toInteger();
            // The picture is drawn from the log id alone, so any id, known or not, gets an image.
            // For example, "Relevé n° 1001" draws three bars.
            const QByteArray photo = demoHaccpPhoto(QColor(0x3D, 0x5A, 0x80), u"Relevé n° %1"_s.arg(id));
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"photo_base64"_s, QString::fromLatin1(photo.toBase64())}});
        }
        if (std::optional<FakeReply> reply = demoHaccpEquipmentAction(action, body))
            return *reply;
        if (action == "save_thermal"_L1) {
            // The record is stored before the reply is built. The reply echoes start and end times
            // as sent, without the day prefix used in the stored row.
            demoHaccpRecordThermal(body);
            const QString kind = body.value(u"thermal_kind"_s).toString();
            return FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"message"_s, u"Enregistrement effectué."_s},
                {u"label_data"_s,
                 QJsonObject{{u"type"_s, kind}, {u"product_name"_s, body.value(u"product"_s)},
                             {u"started_at"_s, body.value(u"start_time"_s)}, {u"ended_at"_s, body.value(u"end_time"_s)},
                             {u"status"_s, u"Conforme"_s}, {u"operator"_s, u"Léa M."_s},
                             {u"printed_at"_s, QDateTime::currentDateTime().toString(u"dd/MM/yyyy HH:mm"_s)}}}});
        }
        if (std::optional<FakeReply> reply = demoHaccpCleaningAction(action, body))
            return *reply;
        return refusal(u"Action non disponible dans la démo."_s, 400);
    });
    // Sets up the cleaning routes that go with demoHaccpCleaningAction.
    demoRegisterHaccpCleaning(server, state);

    // Traceability capture: suppliers, the photo store, a canned label
    // reading and the entry, which joins the list.
    server.onAjax("GET", u"ajax_tracabilite_suppliers.php"_s, [](const FakeRequest &) {
        // A fixed list of suppliers, answered without a session check.
        return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                           {u"items"_s, QJsonArray{u"Marée Atlantique"_s, u"Laiterie du Val"_s,
                                                                   u"Metro"_s, u"Primeurs Alpha"_s}}});
    });
    server.onAjax("POST", u"ajax_tracabilite_save.php"_s, [](const FakeRequest &) {
        // Every upload answers with the one fixed photo path, which the route registered above
        // serves.
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"photo"_s, u"uploads/tracabilite/saumon.png"_s}});
    });
    server.onAjax("POST", u"ajax_tracabilite_ai_extract.php"_s, [](const FakeRequest &) {
        // The same reading comes back for any picture. Its dlc is twelve days ahead in yyyy-MM-dd
        // form, unlike the dd/MM/yyyy used in the lists, and its temperature uses a decimal comma.
        return FakeReply::json(QJsonObject{
            {u"ok"_s, true},
            {u"data"_s, QJsonObject{{u"nom_produit"_s, u"Yaourt nature"_s}, {u"numero_lot"_s, u"L240915A"_s},
                                    {u"dlc"_s, QDate::currentDate().addDays(12).toString(u"yyyy-MM-dd"_s)},
                                    {u"temperature"_s, u"3,5"_s}, {u"fournisseur"_s, u"Laiterie du Val"_s}}}});
    });
    server.onAjax("GET", u"ajax_tracabilite_list.php"_s, [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(u"Session expirée."_s, 401);
        return FakeReply::json(demoHaccpList(demoHaccpTracabilite()));
    });
    server.onAjax("POST", u"ajax_tracabilite_entry_save.php"_s, [](const FakeRequest &request) {
        const QString type = request.formValue(u"product_type"_s);
        const QString temperature = request.formValue(u"temperature"_s);
        const bool cold = type == "frais"_L1 && !temperature.isEmpty() && temperature.toDouble() > 4;
        // Prepended so the newest entry leads the traceability list and today's anomalies. No id
        // is set, and the temperature text is shown as typed, followed by " °C".
        demoHaccpSavedTraceability().prepend(QJsonObject{
            {u"checkpoint"_s, request.formValue(u"nom_produit"_s)}, {u"lot"_s, request.formValue(u"numero_lot"_s)},
            {u"dlc_display"_s, request.formValue(u"dlc"_s)}, {u"operator_raw"_s, u"Léa Martin"_s},
            {u"operator_short"_s, u"Léa M."_s},
            {u"temperature_display"_s, temperature.isEmpty() ? u"-"_s : temperature + u" °C"_s},
            {u"supplier"_s, request.formValue(u"fournisseur"_s)},
            {u"observed_at"_s, QDateTime::currentDateTime().toString(u"dd/MM/yyyy HH:mm"_s)},
            {u"status"_s, cold ? u"alert"_s : u"ok"_s},
            {u"photo_url"_s, request.formValue(u"photo"_s)}});
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Traçabilité enregistrée."_s}});
    });

    // Expiry labels: the lots known, the save with its label data, and the
    // two label prints answered by a handled printer-directory job.
    server.onAjax("GET", u"ajax_hygiene_lot_search.php"_s, [](const FakeRequest &request) {
        // Case-insensitive substring match on the lot or the product name. An empty or absent q
        // matches all three lots.
        const QString q = request.queryValue(u"q"_s).toLower();
        QJsonArray items;
        const QList<QJsonObject> lots{
            QJsonObject{{u"lot"_s, u"L-2291"_s}, {u"checkpoint"_s, u"Filet de saumon"_s}, {u"dlc"_s, u"20/03/2026"_s}},
            QJsonObject{{u"lot"_s, u"CF-88"_s}, {u"checkpoint"_s, u"Crème fraîche"_s}, {u"dlc"_s, u"25/03/2026"_s}},
            QJsonObject{{u"lot"_s, u"L240915A"_s}, {u"checkpoint"_s, u"Yaourt nature"_s}, {u"dlc"_s, u"28/03/2026"_s}}};
        for (const QJsonObject &lot : lots) {
            if (lot.value(u"lot"_s).toString().toLower().contains(q)
                || lot.value(u"checkpoint"_s).toString().toLower().contains(q))
                items.append(lot);
        }
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"items"_s, items}});
    });
    server.onAjax("POST", u"ajax_hygiene_congelation_save.php"_s, [](const FakeRequest &request) {
        // When lots_json is not a valid JSON array it reads as empty, and the single selected lot
        // is used instead. When both are absent, lots is empty.
        const QJsonArray lots = QJsonDocument::fromJson(request.formValue(u"lots_json"_s).toUtf8()).array();
        QJsonArray shown = lots;
        if (shown.isEmpty() && !request.formValue(u"congelation_lot_selected"_s).isEmpty())
            shown.append(request.formValue(u"congelation_lot_selected"_s));
        // Any kind other than "homemade" is labelled as a finished product.
        const bool homemade = request.formValue(u"kind"_s) == "homemade"_L1;
        return FakeReply::json(QJsonObject{
            {u"ok"_s, true},
            {u"data"_s, QJsonObject{{u"type"_s, homemade ? u"Produit fait maison"_s : u"Produit fini"_s},
                                    {u"product_name"_s, request.formValue(u"product"_s)}, {u"lots"_s, shown},
                                    {u"dlc"_s, request.formValue(u"dlc"_s)}, {u"operator"_s, u"Léa M."_s},
                                    {u"printed_at"_s, QDateTime::currentDateTime().toString(u"dd/MM/yyyy HH:mm"_s)}}}});
    });
    // One handler serves both label endpoints. It always reports a directory-mode job that is
    // already handled with one dispatch.
    const auto labelPrint = [](const FakeRequest &) {
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"mode"_s, u"directory"_s},
                                           {u"directory_job"_s, QJsonObject{{u"handled"_s, true}, {u"dispatched"_s, 1}}}});
    };
    server.on("POST", FakeBackend::api(u"/hygiene_label_print.php"_s), labelPrint);
    server.on("POST", FakeBackend::api(u"/hygiene_thermal_label_print.php"_s), labelPrint);
}

namespace {

QDateTime demoHaccpMoment(const QJsonObject &row)
{
    for (const QString &key : {u"observed_at"_s, u"started_at"_s}) {
        // observed_at is tried first, then started_at, which thermal rows use. A text in another
        // format, or a missing one, gives an invalid moment, and such rows count nowhere.
        const QDateTime at = QDateTime::fromString(row.value(key).toString(), u"dd/MM/yyyy HH:mm"_s);
        if (at.isValid())
            return at;
    }
    return {};
}

QString demoHaccpObservedDisplay(const QDateTime &at)
{
    // Days are compared as business days, not calendar dates. For example, a moment at 09:12 today
    // shows "Aujourd'hui 09:12", the business day before shows "Hier 09:12", and older moments
    // show "dd/MM HH:mm" without the year.
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    const QDate day = demoBusinessDay(at);
    const QString hm = at.toString(u"HH:mm"_s);
    if (day == today)
        return u"Aujourd'hui "_s + hm;
    if (day == today.addDays(-1))
        return u"Hier "_s + hm;
    return at.toString(u"dd/MM HH:mm"_s);
}

} // namespace

DemoHaccpDay demoHaccpDay()
{
    DemoHaccpDay out;
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    // A row whose moment does not parse is never counted as today.
    const auto isToday = [&](const QJsonObject &row) {
        const QDateTime at = demoHaccpMoment(row);
        return at.isValid() && demoBusinessDay(at) == today;
    };
    // Every module gets a key in countToday, even when its count is 0.
    const auto count = [&](const QString &module, const QJsonArray &rows) {
        int n = 0;
        for (const QJsonValue &v : rows)
            n += isToday(v.toObject()) ? 1 : 0;
        out.countToday.insert(module, n);
    };
    // The day's entries that are not conforming, newest first per list.
    const auto anomaly = [&](const QString &module, const QString &label, const QJsonObject &row, const QString &error) {
        // Anomalies are appended in list order: temperatures, traceability, then the three thermal
        // kinds. Within each list, saved entries come first, newest first.
        out.anomalies.append(QJsonObject{{u"module_key"_s, module}, {u"module_label"_s, label},
                                         {u"checkpoint"_s, row.value(u"checkpoint"_s)}, {u"error_text"_s, error},
                                         {u"observed_display"_s, demoHaccpObservedDisplay(demoHaccpMoment(row))},
                                         {u"operator_short"_s, row.value(u"operator_short"_s)},
                                         {u"status_label"_s, u"Non conforme"_s}, {u"status_tone"_s, u"danger"_s}});
    };
    const QJsonArray temperatures = demoHaccpTemperatures();
    count(u"temperatures"_s, temperatures);
    for (const QJsonValue &v : temperatures) {
        const QJsonObject row = v.toObject();
        // Only "alert" counts, so "warn" readings never become anomalies. The text reads, for
        // example, "6,4 °C au lieu de 0 °C à 4 °C".
        if (isToday(row) && row.value(u"status"_s).toString() == "alert"_L1)
            anomaly(u"temperatures"_s, u"Températures"_s, row,
                    u"%1 au lieu de %2"_s.arg(row.value(u"temperature_display"_s).toString(),
                                              row.value(u"target_label"_s).toString()));
    }
    const QJsonArray traceability = demoHaccpTracabilite();
    count(u"tracabilite"_s, traceability);
    for (const QJsonValue &v : traceability) {
        const QJsonObject row = v.toObject();
        if (isToday(row) && row.value(u"status"_s).toString() == "alert"_L1)
            anomaly(u"tracabilite"_s, u"Traçabilité"_s, row,
                    u"Reçu à %1"_s.arg(row.value(u"temperature_display"_s).toString()));
    }
    // These keys must match the thermal_kind values clients save, or saved records are stored
    // under a kind this loop never reads.
    for (const auto &[kind, label] : {std::pair{u"rechauffement"_s, u"Réchauffement"_s},
                                      std::pair{u"refroidissement"_s, u"Refroidissement"_s},
                                      std::pair{u"decongelation"_s, u"Décongélation"_s}}) {
        const QJsonArray rows = demoHaccpThermal(kind);
        count(kind, rows);
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            // Conformity is judged on the label text, as demoHaccpRecordThermal writes it.
            if (isToday(row) && row.value(u"status_label"_s).toString() == "Non conforme"_L1)
                anomaly(kind, label, row, u"Durée %1"_s.arg(row.value(u"duration_label"_s).toString()));
        }
    }
    count(u"congelation"_s, demoHaccpDlc());
    count(u"nettoyage"_s, demoHaccpCleaning());
    const QJsonArray oils = demoHaccpOils();
    count(u"huiles"_s, oils);
    for (const QJsonValue &v : oils) {
        const QDateTime at = demoHaccpMoment(v.toObject());
        // Keeps the latest business day among the oil rows. If no row parses, lastOilChange stays
        // invalid.
        if (at.isValid() && (!out.lastOilChange.isValid() || demoBusinessDay(at) > out.lastOilChange))
            out.lastOilChange = demoBusinessDay(at);
    }
    // Same rule as due_temperature: equipment with no reading in the current slot is due. For
    // example, three pieces of equipment with one read since the slot began gives 2.
    const QSet<qint64> read = demoHaccpReadBySlot().value(demoHaccpSlotKey());
    for (const QJsonValue &v : std::as_const(demoHaccpEquipment()))
        out.temperaturesDue += read.contains(v.toObject().value(u"id"_s).toInteger()) ? 0 : 1;
    return out;
}
