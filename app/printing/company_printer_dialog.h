#pragma once

// Adding, editing, deleting and test-printing one entry of the
// establishment's printer directory: how the printer is reached (the
// browser's print dialog, Expedy, a desktop print agent, a network address),
// which documents it prints, for which preparation zone, in which language.

#include "client/preparation_zones.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QVTMobileApiClient;
class QWidget;

// How the dialog closed after a save or a delete.
struct CompanyPrinterDialogResult
{
    QJsonObject data; // the backend's reply
    QString message;  // "Imprimante ajoutée." …
};
Q_DECLARE_METATYPE(CompanyPrinterDialogResult)

// One installed printer of a desktop agent that the entry can use.
struct CompanyPrinterRelayOption
{
    QString key; // JSON text of [agent id, queue name]
    QString agentId;
    QString label;
    QString queue;
};

class CompanyPrinterDialogState : public QObject
{
    Q_OBJECT
public:
    // The ten text fields, in their order.
    static const QStringList textFields;

    CompanyPrinterDialogState(QVTMobileApiClient *client, std::optional<QJsonObject> printer, bool skipLegacyIp,
                              QList<PreparationZone> zones, QObject *parent = nullptr);

    bool isExisting() const { return m_printer.has_value(); }
    // An existing "agent" entry without a desktop agent (the older channel agent).
    bool isLegacyAgentEntry() const;
    // The channel and system name are shown instead of the printer language.
    bool showsLegacyFields() const { return isLegacyAgentEntry() && m_relayAgentId.isEmpty(); }
    bool showsProtocolFields() const;
    // The entry is already an Expedy printer: blank credentials keep the stored ones.
    bool keepsExpedyCredentials() const;
    const QList<PreparationZone> &zones() const { return m_zones; }

    QString field(const QString &name) const { return m_fields.value(name); }
    void setField(const QString &name, const QString &text);
    const QString &mode() const { return m_mode; }
    void chooseMode(const QString &mode);
    const QString &channel() const { return m_channel; }
    void setChannel(const QString &channel);
    const QString &protocol() const { return m_protocol; }
    void setProtocol(const QString &protocol);
    const QString &dpi() const { return m_dpi; }
    void setDpi(const QString &dpi);
    qint64 preparationZone() const { return m_preparationZone; }
    void setPreparationZone(qint64 id);
    // The selected documents, in the order they were selected.
    const QStringList &types() const { return m_types; }
    void toggleType(const QString &type);
    const QString &relayAgentId() const { return m_relayAgentId; }

    QList<CompanyPrinterRelayOption> relayOptions() const;
    // The picker's value: the key of [relay agent id, device], empty without an agent.
    QString relayKey() const;
    void chooseRelayOption(const QString &key);
    // The text under the picker (empty: none).
    QString relayNotice() const;

    bool loadingRelayPrinters() const { return m_loadingRelay; }
    bool saving() const { return m_saving; }
    bool testing() const { return m_testing; }
    bool busy() const { return m_saving || m_testing; }
    const QString &message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    const std::optional<CompanyPrinterDialogResult> &result() const { return m_result; }

    // "protocol", "paper_width" and with TSPL "label_height", "label_gap", "dpi".
    QList<QPair<QString, QString>> protocolFields() const;

    QCoro::Task<> loadRelayPrinters();
    QCoro::Task<> submit(bool remove = false);
    QCoro::Task<> testIp();

    // Asks whether to delete ("Supprimer cette imprimante ?"); the view shows
    // the alert, tests answer. Unset: deleting is not confirmed.
    std::function<QCoro::Task<bool>()> confirmDelete;
    // The dialog was closed: later steps are skipped.
    void dismiss() { m_dismissed = true; }

Q_SIGNALS:
    void changed();
    void finished(); // result() is set

private:
    void setMessage(const QString &text, bool error);

    QPointer<QVTMobileApiClient> m_client;
    std::optional<QJsonObject> m_printer;
    bool m_skipLegacyIp = false;
    QList<PreparationZone> m_zones;
    QHash<QString, QString> m_fields;
    QStringList m_types;
    QString m_mode;
    QString m_channel;
    QString m_protocol;
    QString m_dpi;
    QString m_relayAgentId;
    qint64 m_preparationZone = 0;
    std::optional<QJsonObject> m_localInventory;
    QList<QJsonObject> m_agents;
    bool m_loadingRelay = false;
    bool m_saving = false;
    bool m_testing = false;
    QString m_relayError;
    QString m_message;
    bool m_messageIsError = false;
    bool m_dismissed = false;
    std::optional<CompanyPrinterDialogResult> m_result;
};

// Opens the dialog over the window of context; none when it was dismissed.
QCoro::Task<std::optional<CompanyPrinterDialogResult>>
showCompanyPrinterDialog(QWidget *context, QVTMobileApiClient *client, std::optional<QJsonObject> printer,
                         bool skipLegacyIp, QList<PreparationZone> zones);
