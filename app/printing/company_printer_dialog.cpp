// The printer directory dialog's state.

#include "printing/company_printer_dialog.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "printing/mobile_api_client_printers.h"
#include "printing/raw_print_job.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

const QStringList CompanyPrinterDialogState::textFields{u"name"_s,  u"uid"_s,         u"sid"_s,    u"token"_s,
                                                        u"host"_s,  u"port"_s,        u"paper_width"_s,
                                                        u"device"_s, u"label_height"_s, u"label_gap"_s};

namespace {

// Returns the member's text trimmed, or the fallback when that text is empty; for example, an
// entry without "port" gives "9100" from the defaults below.
QString printerDialogText(const QJsonObject &entry, const char *member, const QString &fallback)
{
    const QString text = qvtString(entry.value(QLatin1String(member))).trimmed();
    return text.isEmpty() ? fallback : text;
}

// The key is the pair encoded as a compact JSON array, such as ["a1","Bar"], so two different
// agent/queue pairs can never give the same string, which a plain join could.
QString printerDialogKey(const QString &agentId, const QString &queue)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{agentId, queue}).toJson(QJsonDocument::Compact));
}

} // namespace

CompanyPrinterDialogState::CompanyPrinterDialogState(QVTMobileApiClient *client, std::optional<QJsonObject> printer,
                                                     bool skipLegacyIp, QList<PreparationZone> zones, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_printer(std::move(printer))
    , m_skipLegacyIp(skipLegacyIp)
    , m_zones(std::move(zones))
{
    // With no printer the entry is empty, so each field takes its default from the table below, or
    // an empty string.
    const QJsonObject entry = m_printer.value_or(QJsonObject{});
    const QHash<QString, QString> defaults{{u"port"_s, u"9100"_s},
                                           {u"paper_width"_s, u"80"_s},
                                           {u"label_height"_s, u"40"_s},
                                           {u"label_gap"_s, u"2"_s}};
    // Each name of textFields gets an entry here, and setField accepts only names already in
    // m_fields, so this loop fixes which fields can be edited.
    for (const QString &name : textFields)
        m_fields.insert(name, printerDialogText(entry, name.toLatin1().constData(), defaults.value(name)));
    // Stored Expedy credentials never come back into their fields.
    m_fields.insert(u"sid"_s, QString());
    m_fields.insert(u"token"_s, QString());

    // Any method outside the four modes, or none, falls back to "default"; the channel, protocol
    // and dpi below are narrowed the same way to their known values.
    const QString method = qvtString(entry.value("method"_L1)).trimmed();
    const QStringList modes{u"default"_s, u"expedy"_s, u"agent"_s, u"ip"_s};
    m_mode = modes.contains(method) ? method : u"default"_s;
    m_channel = printerDialogText(entry, "channel", u"1"_s);
    if (!QStringList{u"1"_s, u"2"_s, u"3"_s}.contains(m_channel))
        m_channel = u"1"_s;
    m_protocol = qvtString(entry.value("protocol"_L1)).trimmed() == "tspl"_L1 ? u"tspl"_s : u"escpos"_s;
    m_dpi = qvtString(entry.value("dpi"_L1)).trimmed() == "300"_L1 ? u"300"_s : u"203"_s;
    m_relayAgentId = qvtString(entry.value("relay_agent_id"_L1)).trimmed();
    // Only the three known types are kept, in the entry's order and without duplicates; a
    // non-string element gives an empty string and is dropped.
    for (const QJsonValue &type : entry.value("types"_L1).toArray()) {
        const QString text = type.toString();
        if ((text == "receipt"_L1 || text == "preparation"_L1 || text == "haccp"_L1) && !m_types.contains(text))
            m_types.append(text);
    }
    // The zone is taken only when it matches one of the zones passed in; otherwise
    // m_preparationZone keeps its initial value.
    const qint64 zone = qvtInt(entry.value("preparation_zone_id"_L1));
    for (const PreparationZone &z : std::as_const(m_zones)) {
        if (z.id == zone)
            m_preparationZone = zone;
    }
}

// A saved agent printer without a relay agent id; submit lets such an entry save in agent mode
// with no relay printer chosen.
bool CompanyPrinterDialogState::isLegacyAgentEntry() const
{
    return m_printer && qvtString(m_printer->value("method"_L1)).trimmed() == "agent"_L1
        && qvtString(m_printer->value("relay_agent_id"_L1)).trimmed().isEmpty();
}

bool CompanyPrinterDialogState::showsProtocolFields() const
{
    return m_mode == "ip"_L1 || (m_mode == "agent"_L1 && !showsLegacyFields());
}

// Depends on the saved entry's method, not on the mode currently chosen.
bool CompanyPrinterDialogState::keepsExpedyCredentials() const
{
    return m_printer && qvtString(m_printer->value("method"_L1)).trimmed() == "expedy"_L1;
}

// Unknown names and unchanged text are ignored, so changed is emitted only for a real edit.
void CompanyPrinterDialogState::setField(const QString &name, const QString &text)
{
    if (!m_fields.contains(name) || m_fields.value(name) == text)
        return;
    m_fields.insert(name, text);
    Q_EMIT changed();
}

// Entering agent mode starts loading the relay printers; the task is tied to this object through
// QCoro::connect with an empty callback, so it runs without being awaited. Mode changes are
// refused while busy.
void CompanyPrinterDialogState::chooseMode(const QString &mode)
{
    if (busy() || mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
    if (mode == "agent"_L1)
        QCoro::connect(loadRelayPrinters(), this, [] {});
}

void CompanyPrinterDialogState::setChannel(const QString &channel)
{
    m_channel = channel;
    Q_EMIT changed();
}

void CompanyPrinterDialogState::setProtocol(const QString &protocol)
{
    m_protocol = protocol == "tspl"_L1 ? u"tspl"_s : u"escpos"_s;
    Q_EMIT changed();
}

void CompanyPrinterDialogState::setDpi(const QString &dpi)
{
    m_dpi = dpi == "300"_L1 ? u"300"_s : u"203"_s;
    Q_EMIT changed();
}

void CompanyPrinterDialogState::setPreparationZone(qint64 id)
{
    m_preparationZone = id;
    Q_EMIT changed();
}

// Removes the type when present, else appends it, so the list keeps the order in which types were
// switched on.
void CompanyPrinterDialogState::toggleType(const QString &type)
{
    if (!m_types.removeOne(type))
        m_types.append(type);
    Q_EMIT changed();
}

// The local desktop inventory comes before the remote agents, so when both list the same agent and
// queue, the local entry is the one kept. Non-string printers are skipped and a missing label
// falls back to the product name.
QList<CompanyPrinterRelayOption> CompanyPrinterDialogState::relayOptions() const
{
    QList<CompanyPrinterRelayOption> options;
    QSet<QString> keys;
    QList<QJsonObject> agents;
    if (m_localInventory)
        agents.append(*m_localInventory);
    agents += m_agents;
    for (const QJsonObject &agent : std::as_const(agents)) {
        const QString agentId = qvtString(agent.value("agent_id"_L1)).trimmed();
        QString label = qvtString(agent.value("label"_L1)).trimmed();
        if (label.isEmpty())
            label = u"QUORVANTE Desktop"_s;
        for (const QJsonValue &printer : agent.value("printers"_L1).toArray()) {
            if (!printer.isString())
                continue;
            const QString queue = printer.toString();
            const QString key = printerDialogKey(agentId, queue);
            if (keys.contains(key))
                continue;
            keys.insert(key);
            options.append({key, agentId, queue + u" — "_s + label, queue});
        }
    }
    // The saved relay printer is appended when no agent lists it; for example, agent "a1" with
    // device "Bar" that no agent reports becomes "Bar — Enregistrée", so the current choice stays
    // selectable.
    if (!m_relayAgentId.isEmpty()) {
        const QString device = field(u"device"_s).trimmed();
        const QString key = printerDialogKey(m_relayAgentId, device);
        if (!keys.contains(key))
            options.append({key, m_relayAgentId, device + u" — Enregistrée"_s, device});
    }
    return options;
}

// Built the same way as the option keys, so it matches the option of the saved agent and device,
// or is empty when no agent is set.
QString CompanyPrinterDialogState::relayKey() const
{
    return m_relayAgentId.isEmpty() ? QString() : printerDialogKey(m_relayAgentId, field(u"device"_s).trimmed());
}

// Looks the key up among the options as they are now; an unknown key changes nothing.
void CompanyPrinterDialogState::chooseRelayOption(const QString &key)
{
    if (busy() || key.isEmpty())
        return;
    for (const CompanyPrinterRelayOption &option : relayOptions()) {
        if (option.key == key) {
            m_relayAgentId = option.agentId;
            m_fields.insert(u"device"_s, option.queue);
            Q_EMIT changed();
            return;
        }
    }
}

// Empty while loading; a relay error takes precedence over the empty-list message.
QString CompanyPrinterDialogState::relayNotice() const
{
    if (m_loadingRelay)
        return {};
    if (!m_relayError.isEmpty())
        return m_relayError;
    return relayOptions().isEmpty() ? u"Aucune imprimante installée sur un logiciel connecté."_s : QString();
}

// ESC/POS sends only the protocol and paper width; TSPL adds the label height, label gap and dpi.
// Both submit and testIp use this list.
QList<QPair<QString, QString>> CompanyPrinterDialogState::protocolFields() const
{
    QList<QPair<QString, QString>> out{{u"protocol"_s, m_protocol},
                                       {u"paper_width"_s, field(u"paper_width"_s).trimmed()}};
    if (m_protocol == "tspl"_L1) {
        out.append({u"label_height"_s, field(u"label_height"_s).trimmed()});
        out.append({u"label_gap"_s, field(u"label_gap"_s).trimmed()});
        out.append({u"dpi"_s, m_dpi});
    }
    return out;
}

// Emits nothing; each caller emits changed itself once its state is set.
void CompanyPrinterDialogState::setMessage(const QString &text, bool error)
{
    m_message = text;
    m_messageIsError = error;
}

// m_loadingRelay blocks a second concurrent load. The QPointer is checked after each await because
// the state can be destroyed while a request is pending.
QCoro::Task<> CompanyPrinterDialogState::loadRelayPrinters()
{
    if (m_loadingRelay || !m_client)
        co_return;
    QPointer<CompanyPrinterDialogState> self(this);
    m_loadingRelay = true;
    m_relayError.clear();
    Q_EMIT changed();
    try {
        // A failure of the local lookup is swallowed and m_localInventory is left as it was.
        std::optional<QJsonObject> inventory = co_await localDesktopPrinterAgent(*m_client);
        if (self)
            m_localInventory = std::move(inventory);
    } catch (...) {
        // The previous inventory stays.
    }
    if (!self)
        co_return;
    // Remote agents are not fetched once the dialog is dismissed; on failure m_agents keeps its
    // previous list and only m_relayError is set.
    if (!m_dismissed && m_client) {
        try {
            QList<QJsonObject> agents = co_await desktopPrinterAgents(*m_client);
            if (!self)
                co_return;
            m_agents = std::move(agents);
        } catch (...) {
            if (!self)
                co_return;
            m_relayError = u"Relais indisponible pour l’impression depuis un autre appareil."_s;
        }
    }
    m_loadingRelay = false;
    Q_EMIT changed();
}

QCoro::Task<> CompanyPrinterDialogState::submit(bool remove)
{
    if (busy() || !m_client)
        co_return;
    QPointer<CompanyPrinterDialogState> self(this);
    // In agent mode a relay printer must be chosen, unless the entry is a legacy agent entry.
    if (!remove && m_mode == "agent"_L1 && !isLegacyAgentEntry() && m_relayAgentId.isEmpty()) {
        setMessage(u"Sélectionnez une imprimante installée."_s, true);
        Q_EMIT changed();
        co_return;
    }
    if (remove) {
        // Without a confirmDelete callback the removal counts as not confirmed; dismissal during
        // the confirmation also cancels it.
        const bool confirmed = confirmDelete ? co_await confirmDelete() : false;
        if (!self || !confirmed || m_dismissed)
            co_return;
    }
    m_saving = true;
    setMessage({}, false);
    Q_EMIT changed();
    try {
        QList<QJsonObject> legacy;
        // Legacy network printers are fetched only for a save and only when not skipped; otherwise
        // legacy_ip is sent as an empty array.
        if (!remove && !m_skipLegacyIp) {
            legacy = co_await legacyNetworkPrinters(*m_client);
            if (!self)
                co_return;
        }
        // A new printer is sent with an empty id.
        QJsonObject data{{u"action"_s, remove ? u"delete"_s : u"save"_s},
                         {u"id"_s, m_printer ? qvtString(m_printer->value("id"_L1)) : QString()}};
        if (!remove) {
            for (const QString &name : textFields)
                data.insert(name, field(name).trimmed());
            data.insert(u"method"_s, m_mode);
            data.insert(u"channel"_s, m_channel);
            if (m_mode == "agent"_L1)
                data.insert(u"relay_agent_id"_s, m_relayAgentId);
            if (showsProtocolFields()) {
                for (const auto &[key, value] : protocolFields())
                    data.insert(key, value);
            }
            data.insert(u"types"_s, QJsonArray::fromStringList(m_types));
            // The zone is sent only when the company has zones.
            if (!m_zones.isEmpty())
                data.insert(u"preparation_zone_id"_s, m_preparationZone);
            QJsonArray legacyIp;
            for (const QJsonObject &printer : std::as_const(legacy))
                legacyIp.append(printer);
            data.insert(u"legacy_ip"_s, legacyIp);
        }
        // A null client is turned into a thrown failure here, so it takes the same catch path as a
        // failed request.
        if (!m_client)
            throw qvtClientClosedFailure();
        const QJsonObject reply = co_await companyPrinters(*m_client, data);
        if (!self)
            co_return;
        // On success the message depends on deletion and on whether the printer already existed;
        // changed is emitted before finished, and the return skips the failure tail.
        m_saving = false;
        m_result = CompanyPrinterDialogResult{
            reply, remove ? u"Imprimante supprimée."_s
                          : (isExisting() ? u"Imprimante modifiée."_s : u"Imprimante ajoutée."_s)};
        Q_EMIT changed();
        Q_EMIT finished();
        co_return;
    } catch (const QVTApiException &e) {
        if (!self)
            co_return;
        setMessage(e.message, true);
    } catch (...) {
        if (!self)
            co_return;
        setMessage(u"Impossible d’enregistrer l’imprimante."_s, true);
    }
    // Reached only after a failure: saving ends and the message stays shown in the open dialog.
    m_saving = false;
    Q_EMIT changed();
}

QCoro::Task<> CompanyPrinterDialogState::testIp()
{
    if (busy() || !m_client)
        co_return;
    QPointer<CompanyPrinterDialogState> self(this);
    const QString host = field(u"host"_s).trimmed();
    bool ok = false;
    // A port that is not a number becomes 0 and is passed on as is.
    int port = field(u"port"_s).trimmed().toInt(&ok);
    if (!ok)
        port = 0;
    m_testing = true;
    setMessage({}, false);
    Q_EMIT changed();
    try {
        // The HACCP test ticket is asked for only when HACCP is the printer's sole type.
        const bool haccp = m_types == QStringList{u"haccp"_s};
        // The ticket is fetched from the server with the protocol fields and then sent raw to
        // host:port; the QPointer is checked after each of the two awaits.
        const QByteArray ticket = co_await fetchIpPrinterTestTicket(*m_client, protocolFields(), haccp);
        if (!self)
            co_return;
        co_await qvtSendRawPrintJob(host, port, ticket);
        if (!self)
            co_return;
        setMessage(u"Impression de test envoyée."_s, false);
    } catch (const QVTApiException &e) {
        if (!self)
            co_return;
        setMessage(e.message, true);
    } catch (...) {
        if (!self)
            co_return;
        setMessage(u"Impossible d’envoyer l’impression de test."_s, true);
    }
    m_testing = false;
    Q_EMIT changed();
}
