// Demo printing: every print answer is a job the printer directory has
// already handled, and the periodic Z ticket has a print view.

#include "demo_backend.h"

#include <QJsonObject>

namespace {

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
    server.on("POST", FakeBackend::api(QStringLiteral("/order_print.php")),
              [](const FakeRequest &) { return demoHandledPrintJob(); });
    server.on("POST", FakeBackend::api(QStringLiteral("/comptabilite_print_dispatch.php")),
              [](const FakeRequest &) { return demoHandledPrintJob(); });
    server.on("POST", FakeBackend::api(QStringLiteral("/printer_dispatch.php")), [](const FakeRequest &) {
        return FakeReply::json(QJsonObject{{QStringLiteral("handled"), true}, {QStringLiteral("dispatched"), 1}});
    });
    server.on("GET", FakeBackend::api(QStringLiteral("/ticket_z_periodique_print_view.php")), [](const FakeRequest &) {
        return FakeReply::text("<!doctype html><html><body style=\"font-family:monospace\">"
                               "<h3>Ticket Z p\xc3\xa9riodique</h3><p>Du 01/12 au 15/12</p>"
                               "<p>Total TTC : 12 480.50\xe2\x82\xac</p></body></html>",
                               200, "text/html; charset=utf-8");
    });
}
