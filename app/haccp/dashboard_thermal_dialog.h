#pragma once

// The thermal record dialog: one reheating, cooling or thawing of a product,
// with the equipment used, start and end times and temperatures. While the
// user types it tells whether the values meet the kind's limits (advice
// only). Times keep what was typed and the request carries HH:MM;
// temperatures travel as the cleaned text the fields show.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class ModalAlertBanner;
class QLabel;
class QVTMobileApiClient;
class ModalDropdownField;
class SolidSiteBtn;
class WhiteField;

// The equipment choices: "Aucun équipement" (value ""), then the names of
// the list repaired, blanks and case-insensitive repeats dropped.
QList<std::pair<QString, QString>> qvtThermalEquipmentChoices(const QList<QJsonObject> &items);

class DashboardThermalDialogState : public QObject
{
    Q_OBJECT
public:
    DashboardThermalDialogState(QPointer<QVTMobileApiClient> client, QString kind, QObject *parent = nullptr);

    QString kind() const { return m_kind; }
    QString title() const;
    QString startLabel() const;
    QString startHint() const;
    QString endLabel() const;
    QString endHint() const;

    QString product;
    QString startTime;
    QString endTime;
    QString startTemp;
    QString endTemp;
    QString equipment; // "" for none

    // The field texts after the live clean-up (what the fields then show).
    QString setStartTime(const QString &typed);
    QString setEndTime(const QString &typed);
    QString setStartTemp(const QString &typed);
    QString setEndTemp(const QString &typed);

    QString conformityMessage() const;
    // Thawing with both temperatures present and nothing to report.
    bool showsThawingOk() const;

    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    QCoro::Task<> save();

Q_SIGNALS:
    void changed();
    void saved(const QJsonObject &reply);

private:
    QPointer<QVTMobileApiClient> m_client;
    QString m_kind;
    bool m_saving = false;
    QString m_error;
};

class DashboardThermalDialog : public QWidget
{
    Q_OBJECT
public:
    DashboardThermalDialog(QPointer<QVTMobileApiClient> client, QString kind,
                           QList<std::pair<QString, QString>> equipmentChoices, QWidget *parent = nullptr);
    DashboardThermalDialogState *state() const { return m_state; }
    // The conformity text shown (in the box or the thawing alert), or "".
    QString conformityText() const;
    // The thawing alert banner (red), shown for a thawing above the limit.
    ModalAlertBanner *thawingAlert() const { return m_thawingAlert; }

private:
    void showState();
    DashboardThermalDialogState *m_state = nullptr;
    WhiteField *m_product = nullptr;
    ModalDropdownField *m_equipment = nullptr;
    WhiteField *m_startTime = nullptr;
    WhiteField *m_endTime = nullptr;
    WhiteField *m_startTemp = nullptr;
    WhiteField *m_endTemp = nullptr;
    QLabel *m_conformity = nullptr;
    ModalAlertBanner *m_thawingAlert = nullptr;
    QLabel *m_error = nullptr;
    SolidSiteBtn *m_save = nullptr;
};

// Shows the dialog; the save reply, or none when it was closed.
QCoro::Task<std::optional<QJsonObject>> qvtOpenThermalDialog(QWidget *context, QPointer<QVTMobileApiClient> client,
                                                            QString kind,
                                                            QList<std::pair<QString, QString>> equipmentChoices);
