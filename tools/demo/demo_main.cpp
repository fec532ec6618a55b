// qvt_demo_backend [--port N]: serves the sample establishment on 127.0.0.1.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>

int main(int argc, char *argv[])
{
    // The application object must exist before the parser can read its arguments and before the
    // server's timers and sockets run.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // The port option takes a value and defaults to 8787 when it is not given.
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("port"),
                                  QStringLiteral("8787"));
    parser.addOption(portOption);
    parser.process(app);

    // One server and one DemoState are shared by every register call below, so routes that read or
    // change the sample data see each other's changes.
    FakeBackend server;
    DemoState state;
    demoRegisterSession(server, state);
    demoRegisterEstablishments(server, state);
    demoRegisterOrders(server, state);
    demoRegisterCatalogue(server, state);
    demoRegisterInventory(server, state);
    demoRegisterOptions(server, state);
    demoRegisterKitchen(server, state);
    demoRegisterCallBoard(server, state);
    demoRegisterDeliveryMap(server, state);
    demoRegisterTablePlan(server, state);
    demoRegisterPublicCallScreen(server, state);
    demoRegisterIntegrations(server, state);
    demoRegisterSiteCommande(server, state);
    demoRegisterPos(server, state);
    demoRegisterCustomers(server, state);
    demoRegisterCrm(server, state);
    demoRegisterCashRegister(server, state);
    // Printing, shared images and places register without the shared state.
    demoRegisterPrinting(server);
    demoRegisterPrinterDirectory(server, state);
    demoRegisterTicketAppearance(server, state);
    demoRegisterSharedImages(server);
    demoRegisterBusinessSettings(server, state);
    demoRegisterCompta(server, state);
    demoRegisterSupport(server, state);
    demoRegisterSupportTickets(server, state);
    demoRegisterHelpCenter(server, state);
    demoRegisterPlaces(server);
    demoRegisterVirtualRestaurants(server, state);
    demoRegisterPointage(server, state);
    demoRegisterDashboard(server, state);
    demoRegisterLosses(server, state);
    demoRegisterReports(server, state);
    demoRegisterUsers(server, state);
    demoRegisterHaccp(server, state);
    // Requests no registered route matches are first offered to the delivery map service; only
    // when it has no reply do they get a 404 with a message the client can show.
    server.setFallback([](const FakeRequest &request) {
        if (std::optional<FakeReply> map = demoDeliveryMapService(request))
            return *map;
        qInfo("demo: no sample data for %s %s", request.method.constData(), qPrintable(request.path));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("message"), QStringLiteral("Fonction indisponible en démo.")}},
                               404);
    });
    // toUShort yields 0 for text that is not a number from 0 to 65535.
    if (!server.listen(parser.value(portOption).toUShort())) {
        qCritical("demo: cannot listen on port %s", qPrintable(parser.value(portOption)));
        return 1;
    }
    qInfo("demo backend: %s", qPrintable(server.baseUrl()));
    // Control stays in the event loop from here; the process ends only when the loop quits.
    return app.exec();
}
