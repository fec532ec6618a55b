// Demo printing: every print answer is a job the printer directory has
// already handled, and the periodic Z ticket has a print view.

#include "demo_backend.h"
#include "fake_printer_directory.h"

#include <QJsonArray>

#include <QJsonObject>

namespace {

// The answer to a print request routed through the printer directory, reporting one job handled
// and dispatched.
FakeReply demoHandledPrintJob()
{
    return FakeReply::json(QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("mode"), QStringLiteral("directory")},
        {QStringLiteral("directory_job"),
         QJsonObject{{QStringLiteral("handled"), true}, {QStringLiteral("dispatched"), 1}}},
    });
}

} // namespace

void demoRegisterPrinting(FakeBackend &server)
{
    // Order tickets and accounting prints share the same canned answer.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_print.php")),
              [](const FakeRequest &) { return demoHandledPrintJob(); });
    server.on("POST", FakeBackend::api(QStringLiteral("/comptabilite_print_dispatch.php")),
              [](const FakeRequest &) { return demoHandledPrintJob(); });
    // Unlike the two routes above, this answer is the bare job object, without the ok and mode
    // fields.
    server.on("POST", FakeBackend::api(QStringLiteral("/printer_dispatch.php")), [](const FakeRequest &) {
        return FakeReply::json(QJsonObject{{QStringLiteral("handled"), true}, {QStringLiteral("dispatched"), 1}});
    });
    server.on("GET", FakeBackend::api(QStringLiteral("/ticket_z_periodique_print_view.php")), [](const FakeRequest &) {
        // A fixed page whatever the request; the escaped bytes are UTF-8, matching the charset in
        // the content type.
        return FakeReply::text("<!doctype html><html><body style=\"font-family:monospace\">"
                               "<h3>Ticket Z p\xc3\xa9riodique</h3><p>Du 01/12 au 15/12</p>"
                               "<p>Total TTC : 12 480.50\xe2\x82\xac</p></body></html>",
                               200, "text/html; charset=utf-8");
    });
}

// Configures the directory and routes settings requests to it through state.settingsActions.
void demoRegisterPrinterDirectory(FakeBackend &server, DemoState &state)
{
    // Two printers already in the directory, one desktop agent elsewhere in
    // the restaurant; this computer's agent is refused (401), so it stops.
    static FakePrinterDirectory directory;
    // Copied now and again on each request, so a later change to state.entreprise reaches the
    // directory.
    directory.entreprise = state.entreprise;
    directory.relayConnectStatus = 401;
    directory.configured = true;
    // p-1 prints straight to a network address; p-2 goes through an agent, and its relay_agent_id
    // and device match the agent entry below and one of that agent's printers.
    directory.printers = {
        QJsonObject{{QStringLiteral("id"), QStringLiteral("p-1")},
                    {QStringLiteral("name"), QStringLiteral("Caisse")},
                    {QStringLiteral("method"), QStringLiteral("ip")},
                    {QStringLiteral("host"), QStringLiteral("192.168.1.50")},
                    {QStringLiteral("port"), QStringLiteral("9100")},
                    {QStringLiteral("paper_width"), QStringLiteral("80")},
                    {QStringLiteral("protocol"), QStringLiteral("escpos")},
                    {QStringLiteral("types"), QJsonArray{QStringLiteral("receipt")}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("p-2")},
                    {QStringLiteral("name"), QStringLiteral("Cuisine")},
                    {QStringLiteral("method"), QStringLiteral("agent")},
                    {QStringLiteral("relay_agent_id"), QStringLiteral("desktop-1-bar")},
                    {QStringLiteral("device"), QStringLiteral("Cuisine_80")},
                    {QStringLiteral("paper_width"), QStringLiteral("80")},
                    {QStringLiteral("protocol"), QStringLiteral("escpos")},
                    {QStringLiteral("types"), QJsonArray{QStringLiteral("preparation")}}},
    };
    // The devices this agent reports; Cuisine_80 is the one that p-2 uses.
    directory.agents = {QJsonObject{{QStringLiteral("agent_id"), QStringLiteral("desktop-1-bar")},
                                    {QStringLiteral("label"), QStringLiteral("Poste du bar")},
                                    {QStringLiteral("printers"),
                                     QJsonArray{QStringLiteral("Cuisine_80"), QStringLiteral("Bar_58")}}}};
    // A raw pointer so the handler can read the state later; state must outlive settingsActions.
    DemoState *st = &state;
    // The directory is static, so the lambda reaches it without a capture and it outlives this
    // call; calling this function again reconfigures the same instance.
    state.settingsActions = [st](const FakeRequest &request) -> std::optional<FakeReply> {
        directory.entreprise = st->entreprise;
        return directory.handle(request);
    };
}
