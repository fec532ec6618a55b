#pragma once

// The backend's printer directory (POST /settings.php {"action":
// "printer_directory", "data": {...}}) with its five actions: "list", "save",
// "delete", "relay_printers" and "relay_connect"; and the ticket appearance
// page (/ticket_appearance_webview.php) that posts its messages to the
// program. Used by the tests and by the demo backend.

#include "fake_backend.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class FakePrinterDirectory
{
public:
    // The directory's entries, as listed.
    QList<QJsonObject> printers;
    bool configured = false;
    // The agents of "relay_printers" ({"agent_id", "label", "printers"}).
    QList<QJsonObject> agents;
    // Registration: the establishment whose agent ids are given, the proof,
    // and a refusal status (0: accepted).
    qint64 entreprise = 42;
    QString proof = QStringLiteral("proof-1");
    QString expiresAt = QStringLiteral("2030-01-01T00:00:00Z");
    int relayConnectStatus = 0;
    // The agent id of a registration reply; empty: "desktop-<entreprise>-<device id>".
    QString agentIdOverride;
    // Every request needs "Bearer " + token (empty: any); else 401.
    QString token;
    // The data objects received, in order.
    QList<QJsonObject> received;
    // A save or delete is refused with this message (empty: accepted).
    QString refusal;

    // The reply of a printer directory request; none for any other request.
    std::optional<FakeReply> handle(const FakeRequest &request);
    // Routes POST /settings.php to handle() (404 for anything else).
    void install(FakeBackend &backend);
    int countOf(const QString &action) const;

private:
    int m_nextId = 1;
};

// The ticket appearance editor's page: marked with the editor's class, its
// main block 420 pixels high, with a link to "/other.html" on the same
// origin, buttons that post "pickImage" and "saved" messages on the
// QVTTicketAppearance channel, and window.qvtSetTicketImage recording what
// it was given in window.qvtReceived.
void fakeTicketAppearancePage(FakeBackend &backend);
