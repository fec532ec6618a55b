#pragma once

// The HACCP operations of the backend client: the dashboard hygiene actions
// (one JSON endpoint selected by "action"), the log lists and the capture
// endpoints behind the back office's gateway (most with the hygiene fallback
// path), and the two label print endpoints. Checks made here fail with
// QVTApiException before any request is sent.

#include "haccp/hygiene_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QVTMobileApiClient;

// The ten actions of "/dashboard_hygiene.php", in their normalised form.
const QStringList &qvtDashboardHygieneActions();

// --- dashboard hygiene actions (POST /dashboard_hygiene.php) ---------------------
// The action is trimmed and lower-cased; extra's keys follow "action".
QCoro::Task<QJsonObject> dashboardHygieneAction(QVTMobileApiClient &client, QString action, QJsonObject extra = {});
// The equipment objects at "items".
QCoro::Task<QList<QJsonObject>> hygieneEquipmentList(QVTMobileApiClient &client);
QCoro::Task<QJsonObject> hygieneSaveEquipment(QVTMobileApiClient &client, QString name, QString type,
                                              QString targetMin, QString targetMax);
QCoro::Task<> hygieneDeleteEquipment(QVTMobileApiClient &client, qint64 id);
// kind: "rechauffement", "refroidissement" or "decongelation" (any case, spaces).
QCoro::Task<QJsonObject> hygieneSaveThermal(QVTMobileApiClient &client, QString kind, QString product,
                                            QString startTime, QString endTime, QString startTemp,
                                            QString endTemp, QString equipment);
// The photo of a log entry: its Base64 decoded strictly (bad data is a
// failure, not an empty picture); none sent gives no bytes.
QCoro::Task<QByteArray> fetchHygieneLogPhoto(QVTMobileApiClient &client, qint64 logId);

// --- log lists (gateway with the hygiene fallback, GET) ------------------------------
// "start" and "end" go out only when both are non-blank.
QCoro::Task<QVTTracabiliteResult> fetchTracabilite(QVTMobileApiClient &client, QString start, QString end);
QCoro::Task<QVTTemperaturesResult> fetchTemperatures(QVTMobileApiClient &client, QString start, QString end);
QCoro::Task<QVTThermalResult> fetchHygieneThermal(QVTMobileApiClient &client, QString kind, QString start,
                                                  QString end);
QCoro::Task<QVTDlcResult> fetchHygieneDlc(QVTMobileApiClient &client, QString start, QString end);
QCoro::Task<QVTOilsResult> fetchHygieneOils(QVTMobileApiClient &client, QString start, QString end);
QCoro::Task<QVTCleaningResult> fetchHygieneCleaning(QVTMobileApiClient &client, QString start, QString end);

// --- cleaning plan and entries -------------------------------------------------------------
QCoro::Task<QJsonObject> fetchHygieneCleaningPlan(QVTMobileApiClient &client);
QCoro::Task<QJsonObject> hygieneSaveCleaningPlan(QVTMobileApiClient &client, QMap<QString, qint64> minutesByElement);
// Plan ids above 0 win over names; repeats and blanks are dropped first.
QCoro::Task<QJsonObject> hygieneSaveCleaningEntries(QVTMobileApiClient &client, QStringList elements,
                                                    QMap<QString, QString> photos, QList<qint64> planIds);

// --- traceability capture ----------------------------------------------------------------------
QCoro::Task<QStringList> tracabiliteSuppliers(QVTMobileApiClient &client);
// The reply carries the stored photo's path at "photo".
QCoro::Task<QJsonObject> tracabiliteSavePhoto(QVTMobileApiClient &client, QByteArray photo, QString mimeType);
QCoro::Task<QJsonObject> tracabiliteExtractAi(QVTMobileApiClient &client, QString photoPath);
// productType: "sec", "frais", "surgele", "sensible" or "chaud".
QCoro::Task<QJsonObject> tracabiliteSaveEntry(QVTMobileApiClient &client, QString photoPath, QString productName,
                                              QString lot, QString dlc, QString productType, QString temperature,
                                              QString supplier, QString observedAt);

// --- expiry labels (gateway without fallback) ---------------------------------------------------
// Under two characters: nothing is asked and the list is empty.
QCoro::Task<QList<QJsonObject>> hygieneSearchLots(QVTMobileApiClient &client, QString query);
// kind: "finished" or "homemade".
QCoro::Task<QJsonObject> hygieneSaveDlcLabel(QVTMobileApiClient &client, QString kind, QString product,
                                             QString dlc, QString selectedLot, QStringList lots);

// --- label prints (the reply is a print instruction) ---------------------------------------------
// The bodies, this device's "haccp" print profile given (null: none).
QJsonObject qvtHygieneLabelBody(const QJsonValue &profile, const QString &type, const QString &productName,
                                const QStringList &lots, const QString &dlc, const QString &operatorName,
                                const QString &printedAt);
QJsonObject qvtHygieneThermalLabelBody(const QJsonValue &profile, const QString &type, const QString &productName,
                                       const QString &startedAt, const QString &endedAt, const QString &status,
                                       const QString &operatorName, const QString &printedAt);
QCoro::Task<QJsonObject> hygienePrintLabel(QVTMobileApiClient &client, QString type, QString productName,
                                           QStringList lots, QString dlc, QString operatorName, QString printedAt);
QCoro::Task<QJsonObject> hygienePrintThermalLabel(QVTMobileApiClient &client, QString type, QString productName,
                                                  QString startedAt, QString endedAt, QString status,
                                                  QString operatorName, QString printedAt);
