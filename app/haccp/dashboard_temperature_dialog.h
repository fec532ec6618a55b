#pragma once

// The temperature readings due now: one card per piece of equipment the
// backend lists for the open slot, each with a reading and an optional
// photo, sent back in one request. A reading that is not a decimal number
// is refused before anything is sent.

#include "haccp/hygiene_save.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class QVTMobileApiClient;
class SolidSiteBtn;

// What the due reply gives the dialog.
struct TemperatureDue
{
    QList<QJsonObject> items;  // objects whose "id" is above 0, in order
    qint64 equipmentTotal = 0; // "progress"."equipment_total", else the number of items
    QString slotKey;           // entry slot, else the caller's, else the next one
    QString serviceStart;      // "progress"."service_start_sql"
};
TemperatureDue qvtTemperatureDueFromReply(const QJsonObject &reply, const QString &callerSlotKey);

class DashboardTemperatureDialogState : public HygieneSaveState
{
    Q_OBJECT
public:
    DashboardTemperatureDialogState(QPointer<QVTMobileApiClient> client, TemperatureDue due, QObject *parent = nullptr);

    const TemperatureDue &due() const { return m_due; }
    QString reading(qint64 id) const { return m_readings.value(id); }
    // The reading as typed, cleaned (what the field then shows).
    QString setReading(qint64 id, const QString &typed);
    QString toggleSign(qint64 id);
    void setPhoto(qint64 id, std::optional<QString> photo);
    std::optional<QString> photo(qint64 id) const;

    // Whether the dialog is still open and on top (it then closes with a notice).
    std::function<bool()> dialogOnTop;
    QCoro::Task<> save();

protected:
    bool closesOnSave() const override { return dialogOnTop && dialogOnTop(); }

private:
    QPointer<QVTMobileApiClient> m_client;
    TemperatureDue m_due;
    QMap<qint64, QString> m_readings;
    QMap<qint64, QString> m_photos;
};

class DashboardTemperatureDialog : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardTemperatureDialog(DashboardTemperatureDialogState *state, QWidget *parent = nullptr);
    DashboardTemperatureDialogState *state() const { return m_state; }

private:
    void showState();
    QPointer<DashboardTemperatureDialogState> m_state;
    QLabel *m_error = nullptr;
    SolidSiteBtn *m_save = nullptr;
    QList<QWidget *> m_photoFields;
};
