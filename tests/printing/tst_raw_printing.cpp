// Raw network printing against fake printers on a private address. Runs
// inside a private network namespace (in_private_net.sh), where 10.77.0.1 is
// a local address and nothing else is reachable: the production address rule
// runs unchanged and no traffic leaves the machine.

#include "fake_printer.h"
#include "print_fixture.h"
#include "printing/print_dispatch.h"
#include "printing/raw_print_job.h"

#include <QTcpServer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A port of 10.77.0.1 with nothing listening on it.
quint16 closedPrinterPort()
{
    // Listening without a port lets the system pick a free one on the fake printer's address; the
    // server closes when the probe is destroyed on return, so the reported port has nothing
    // listening unless something takes it in between.
    QTcpServer probe;
    probe.listen(fakePrinterAddress());
    return probe.serverPort(); // closed when the probe goes
}

QString errorOf(const Settled<Done> &outcome)
{
    // A failure carries either a structured error, whose message is used, or only the otherError
    // text; this picks whichever is present so rows can compare one string.
    return outcome.error ? outcome.error->message : outcome.otherError;
}

} // namespace

// Each slot drives the raw sender or the print dispatcher against FakePrinter listeners on the
// private address, with the fixture supplying the client and fake backend for every slot.
class TestRawPrinting : public QObject
{
    Q_OBJECT

    PrintFixture f;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("QVT_PRIVATE_NET") != "1"_L1)
            QSKIP("needs the private network namespace: run through tests/printing/in_private_net.sh");
    }
    void init()
    {
        QVERIFY(f.setUp(this));
        // The limits are a shared value returned by reference; assigning an empty one restores the
        // defaults so timeouts shortened by one slot never carry into the next.
        qvtRawPrintLimits() = {};
    }
    void cleanup()
    {
        // Reset after each slot as well as before, so limits changed by the last slot are not left
        // behind for later code in the process.
        qvtRawPrintLimits() = {};
        f.tearDown();
    }

    void refusedBeforeOrAtConnection_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // -1: a closed port of 10.77.0.1
        QTest::addColumn<QString>("error");
        // These are the user-facing French texts and are compared verbatim, so any change in
        // wording breaks these rows.
        const QString invalid = u"Adresse IP locale invalide."_s;
        const QString unreachable = u"Imprimante inaccessible sur le réseau local."_s;
        // Accepted by the rule: the connection is tried and finds no route here.
        QTest::newRow("192.168.1.50") << u"192.168.1.50"_s << 9100 << unreachable;
        QTest::newRow("172.16.0.9 trimmed") << u"  172.16.0.9 "_s << 9100 << unreachable;
        // 172.31 is the top of the 172.16–172.31 block; with 172.15 and 172.32 below, both edges
        // of the block are pinned.
        QTest::newRow("172.31.255.9") << u"172.31.255.9"_s << 9100 << unreachable;
        // Link-local addresses are accepted by the rule as well.
        QTest::newRow("169.254.3.4") << u"169.254.3.4"_s << 9100 << unreachable;
        QTest::newRow("10.99.0.1 unreachable") << u"10.99.0.1"_s << 9100 << unreachable;
        // Refused by the rule.
        QTest::newRow("172.15.0.9") << u"172.15.0.9"_s << 9100 << invalid;
        QTest::newRow("172.32.0.9") << u"172.32.0.9"_s << 9100 << invalid;
        QTest::newRow("loopback") << u"127.0.0.1"_s << 9100 << invalid;
        QTest::newRow("public") << u"8.8.8.8"_s << 9100 << invalid;
        QTest::newRow("ipv6") << u"fe80::1"_s << 9100 << invalid;
        // The IPv4-mapped form of the fake printer's own address is still refused: only the dotted
        // IPv4 form passes.
        QTest::newRow("mapped ipv6") << u"::ffff:10.77.0.1"_s << 9100 << invalid;
        // Names are not resolved; anything that is not a dotted address is invalid.
        QTest::newRow("printer name") << u"imprimante-cuisine"_s << 9100 << invalid;
        // A shortened dotted form that some parsers would expand is refused instead of being read
        // as a 10.x address.
        QTest::newRow("short form") << u"10.1"_s << 9100 << invalid;
        QTest::newRow("empty") << QString() << 9100 << invalid;
        // Ports.
        QTest::newRow("port 0") << u"10.77.0.1"_s << 0 << u"Port d’impression invalide."_s;
        // One past the largest port; with port 0 these bound the accepted range to 1–65535.
        QTest::newRow("port 65536") << u"10.77.0.1"_s << 65536 << u"Port d’impression invalide."_s;
        // The largest port passes validation and is only refused at connection time because
        // nothing listens there, showing that 65535 is inside the range.
        QTest::newRow("port 65535 accepted, refused") << u"10.77.0.1"_s << 65535
                                                      << u"Connexion refusée sur le port 65535."_s;
        QTest::newRow("refused on 9100") << u"10.77.0.1"_s << 9100 << u"Connexion refusée sur le port 9100."_s;
    }
    void refusedBeforeOrAtConnection()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, error);
        // A non-empty ticket, so only host and port decide each row's outcome.
        const auto outcome = await(qvtSendRawPrintJob(host, port, "\x1b@ticket"));
        QVERIFY(!outcome.ok());
        QCOMPARE(errorOf(outcome), error);
        // None of these failures comes from a response, so no status code is attached.
        QVERIFY(!outcome.error->statusCode);
    }

    void emptyTicket()
    {
        // Nothing listens on 9100 here, so getting this message instead of a refused connection
        // shows the empty ticket is rejected before any connection.
        QCOMPARE(errorOf(await(qvtSendRawPrintJob(u"10.77.0.1"_s, 9100, {}))), u"Contenu du ticket indisponible."_s);
    }

    // Delivered whole; the printer never closes its side and the job still ends.
    void deliveredToAPrinterThatKeepsItsSideOpen()
    {
        FakePrinter printer;
        QVERIFY(printer.listen(fakePrinterAddress()));
        QByteArray ticket;
        // 20000 bytes cycling through the values 0 to 250 make a payload longer than one small
        // write, so truncation or reordering would show in the comparison.
        for (int i = 0; i < 20000; ++i)
            ticket += char(i % 251);
        // The leading space is trimmed, and the job must succeed even though the printer never
        // closes its side.
        const auto outcome = await(qvtSendRawPrintJob(u" 10.77.0.1"_s, printer.port(), ticket));
        QVERIFY2(outcome.ok(), qPrintable(errorOf(outcome)));
        // The sender closes the connection after writing; waiting for the fake to count that close
        // also ensures every byte arrived before jobs() is read.
        QTRY_COMPARE(printer.closedCount(), 1);
        QCOMPARE(printer.jobs(), QList<QByteArray>{ticket});
    }

    void printerThatNeverReads()
    {
        // Short flush and close limits make the stalled printer time out in well under a second
        // instead of at the default limits.
        qvtRawPrintLimits().flush = std::chrono::milliseconds(300);
        qvtRawPrintLimits().close = std::chrono::milliseconds(300);
        FakePrinter printer;
        printer.setStalled(true);
        QVERIFY(printer.listen(fakePrinterAddress()));
        // 8 MiB cannot drain into a peer that never reads, so the flush limit is what ends the
        // job.
        const QByteArray ticket(8 * 1024 * 1024, 'x');
        const auto outcome = await(qvtSendRawPrintJob(u"10.77.0.1"_s, printer.port(), ticket));
        QCOMPARE(errorOf(outcome), u"L’imprimante ne répond pas."_s);
        // A single connection shows the sender gives up without reconnecting.
        QCOMPARE(printer.connectionCount(), 1);
    }

    void directoryIpJobs()
    {
        FakePrinter bar;
        QVERIFY(bar.listen(fakePrinterAddress()));
        const quint16 closed = closedPrinterPort();
        // Three jobs: one to the listening printer with both byte fields, one named Cuisine to the
        // closed port, and one whose bytes_base64 is not valid Base64; dispatched 2 lets failures
        // come back as warnings instead of an error.
        const QJsonObject job = qvtQuotedJson(
            QStringLiteral("{'handled':true,'dispatched':2,'ip_jobs':["
                           "{'host':'10.77.0.1','port':%1,'bytes_base64':'QkFS','escpos_base64':'WFg='},"
                           "{'host':'10.77.0.1','port':%2,'escpos_base64':'Q1VJ','name':'Cuisine'},"
                           "{'host':'10.77.0.1','port':%1,'bytes_base64':'%%%'}]}")
                .arg(bar.port())
                .arg(closed)
                .toUtf8()
                .constData());
        const auto got = await(handleTicketPrint(
            *f.client, PrintPayload::fromApiJson(QJsonObject{{u"mode"_s, u"directory"_s}, {u"directory_job"_s, job}})));
        QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
        // The successful result holds optional warning text with one line per failed job; the job
        // that printed adds no line.
        const QStringList lines = got.value->value_or(QString()).split(u'\n');
        QCOMPARE(lines.size(), 2);
        // A named job is labelled by its name alone.
        QVERIFY(lines.contains(u"Cuisine — Connexion refusée sur le port %1."_s.arg(closed)));
        // An unnamed job in directory mode is labelled by host without port; invalid Base64 is
        // reported as unreadable content and nothing is sent for it.
        QVERIFY(lines.contains(u"Imprimante 10.77.0.1 — Contenu du ticket illisible."_s));
        QTRY_COMPARE(bar.closedCount(), 1);
        // Only the bytes_base64 content reached the printer, even though that job also carried
        // escpos_base64.
        QCOMPARE(bar.jobs(), QList<QByteArray>{"BAR"});

        // Nothing dispatched and the one job failing: thrown.
        const QJsonObject lone = qvtQuotedJson(
            QStringLiteral("{'handled':true,'ip_jobs':[{'host':'10.77.0.1','port':%1,'bytes_base64':'QkFS'}]}")
                .arg(closed)
                .toUtf8()
                .constData());
        // With no dispatched count and its only job failing, the call fails with that job's line
        // instead of returning a warning.
        const auto failed = await(handleTicketPrint(
            *f.client, PrintPayload::fromApiJson(QJsonObject{{u"mode"_s, u"directory"_s}, {u"directory_job"_s, lone}})));
        QVERIFY(failed.error);
        QCOMPARE(failed.error->message, u"Imprimante 10.77.0.1 — Connexion refusée sur le port %1."_s.arg(closed));
    }

    // A port past 65535 is refused, never wrapped onto a listening one.
    void wrappingPortRefused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error"); // {p}: the port as sent
        QTest::newRow("directory") << u"directory"_s << u"Imprimante 10.77.0.1 — Port d’impression invalide."_s;
        // In ip mode the label is host:port with the port as sent, so the untruncated number
        // appears in the message.
        QTest::newRow("ip") << u"ip"_s << u"Imprimante 10.77.0.1:{p} — Port d’impression invalide."_s;
    }
    void wrappingPortRefused()
    {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        FakePrinter printer;
        QVERIFY(printer.listen(fakePrinterAddress()));
        // Adding 2^32 leaves the low 16 and low 32 bits equal to the listening port: a printer on
        // 40000 is sent 4295007296, so any narrowing to a port type would reach the fake, which
        // the zero connection count rules out.
        const qint64 wrapped = qint64(printer.port()) + (qint64(1) << 32);
        const QJsonArray printers{QJsonObject{{u"host"_s, u"10.77.0.1"_s}, {u"port"_s, wrapped}, {u"bytes_base64"_s, u"QkFS"_s}}};
        // In ip mode the bytes are shared at top level beside ip_printers; in directory mode the
        // same printer list sits under a handled directory_job.
        const QJsonObject payload =
            mode == u"ip"_s
                ? QJsonObject{{u"mode"_s, mode}, {u"escpos_base64"_s, u"QkFS"_s}, {u"ip_printers"_s, printers}}
                : QJsonObject{{u"mode"_s, mode},
                              {u"directory_job"_s, QJsonObject{{u"handled"_s, true}, {u"ip_jobs"_s, printers}}}};
        const auto got = await(handleTicketPrint(*f.client, PrintPayload::fromApiJson(payload)));
        QVERIFY(got.error);
        QCOMPARE(got.error->message, QString(error).replace(u"{p}"_s, QString::number(wrapped)));
        QCOMPARE(printer.connectionCount(), 0);
    }

    // Three printers, widths 80, 80 and 58, no shared bytes: the print view is
    // fetched once per width, without token nor autoprint.
    void ipPayloadLoadsOneTicketPerWidth()
    {
        FakePrinter a, b, c;
        QVERIFY(a.listen(fakePrinterAddress()) && b.listen(fakePrinterAddress()) && c.listen(fakePrinterAddress()));
        // The handler answers with Base64 of W followed by the paper_width query value, so the
        // bytes each printer receives show which width's ticket it was given.
        f.server->on("GET", FakeBackend::api(u"/ticket_caisse_print_view.php"_s), [](const FakeRequest &request) {
            return FakeReply::json(QJsonObject{
                {u"escpos_base64"_s, QString::fromLatin1((u"W"_s + request.queryValue(u"paper_width"_s)).toLatin1().toBase64())}});
        });
        // The print_url carries token and autoprint, which the fetches checked below must drop.
        const QString view = f.server->baseUrl() + u"/ticket_caisse_print_view.php?id=3&token=secret&autoprint=1"_s;
        QJsonArray printers;
        printers.append(QJsonObject{{u"host"_s, u"10.77.0.1"_s}, {u"port"_s, a.port()}, {u"paper_width"_s, 80}});
        // A width given as a string is grouped with the numeric 80, so only two fetches happen.
        printers.append(QJsonObject{{u"host"_s, u"10.77.0.1"_s}, {u"port"_s, b.port()}, {u"paper_width"_s, u"80"_s}});
        printers.append(QJsonObject{{u"host"_s, u"10.77.0.1"_s}, {u"port"_s, c.port()}, {u"paper_width"_s, 58}});
        const QJsonObject payload{{u"mode"_s, u"ip"_s}, {u"print_url"_s, view}, {u"ip_printers"_s, printers}};
        const auto got = await(handleTicketPrint(*f.client, PrintPayload::fromApiJson(payload)));
        QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
        // Full success gives no warning text.
        QVERIFY(!got.value->has_value());

        const auto gets = f.server->requestsTo(FakeBackend::api(u"/ticket_caisse_print_view.php"_s));
        QCOMPARE(gets.size(), 2);
        QStringList widths;
        for (const FakeRequest &get : gets) {
            QVERIFY(!get.rawQuery.contains(u"token"_s) && !get.rawQuery.contains(u"autoprint"_s));
            QCOMPARE(get.queryValue(u"format"_s), u"escpos"_s);
            widths << get.queryValue(u"paper_width"_s);
        }
        widths.sort();
        // Widths are sent in decimal form, 80 becoming 80.0; sorting makes the comparison
        // independent of fetch order.
        QCOMPARE(widths, (QStringList{u"58.0"_s, u"80.0"_s}));
        QTRY_VERIFY(a.closedCount() == 1 && b.closedCount() == 1 && c.closedCount() == 1);
        QCOMPARE(a.jobs(), QList<QByteArray>{"W80.0"});
        QCOMPARE(b.jobs(), QList<QByteArray>{"W80.0"});
        QCOMPARE(c.jobs(), QList<QByteArray>{"W58.0"});
    }

    void ipPayloadFailures_data()
    {
        QTest::addColumn<bool>("firstWorks");
        QTest::addColumn<bool>("secondWorks");
        QTest::addColumn<QString>("warning"); // empty: thrown
        QTest::addColumn<QString>("error");
        // One printer works: the second's failure comes back as warning text and the call
        // succeeds.
        QTest::newRow("one of two fails") << true << false << u"Imprimante 10.77.0.1:{2} — Connexion refusée sur le port {2}."_s
                                          << QString();
        // When every printer fails, the error lists one line per printer joined by newlines, in
        // the order the printers were given.
        QTest::newRow("both fail, printer order")
            << false << false << QString()
            << u"Comptoir — Connexion refusée sur le port {1}.\nImprimante 10.77.0.1:{2} — Connexion refusée sur le port {2}."_s;
    }
    void ipPayloadFailures()
    {
        QFETCH(bool, firstWorks);
        QFETCH(bool, secondWorks);
        QFETCH(QString, warning);
        QFETCH(QString, error);
        FakePrinter first, second;
        if (firstWorks)
            QVERIFY(first.listen(fakePrinterAddress()));
        if (secondWorks)
            QVERIFY(second.listen(fakePrinterAddress()));
        const quint16 port1 = firstWorks ? first.port() : closedPrinterPort();
        // When both printers fail the second closed port is shifted by one, so the two expected
        // lines differ even if the probe returns the same free port twice.
        const quint16 port2 = secondWorks ? second.port() : closedPrinterPort() + (firstWorks ? 0 : 1);
        const auto fill = [&](QString text) {
            return text.replace(u"{1}"_s, QString::number(port1)).replace(u"{2}"_s, QString::number(port2));
        };
        QJsonArray printers;
        // The first printer is named and labelled Comptoir; the second, unnamed, gets the
        // host:port label.
        printers.append(QJsonObject{{u"host"_s, u"10.77.0.1"_s}, {u"port"_s, port1}, {u"name"_s, u"Comptoir"_s}});
        printers.append(QJsonObject{{u"host"_s, u"10.77.0.1"_s}, {u"port"_s, port2}});
        // Shared escpos_base64 at top level means every printer gets the same bytes.
        const QJsonObject payload{{u"mode"_s, u"ip"_s}, {u"escpos_base64"_s, u"VElDSw=="_s}, {u"ip_printers"_s, printers}};
        const auto got = await(handleTicketPrint(*f.client, PrintPayload::fromApiJson(payload)));
        // An empty expected error marks the row where the call succeeds and carries the failure as
        // warning text.
        if (error.isEmpty()) {
            QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
            QCOMPARE(got.value->value_or(QString()), fill(warning));
            QTRY_COMPARE(first.closedCount(), 1);
            QCOMPARE(first.jobs(), QList<QByteArray>{"TICK"});
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.error->message, fill(error));
        }
        // With shared bytes present, no request reaches the backend at all.
        QCOMPARE(f.server->requests().size(), 0); // shared bytes: no print view fetched
    }
};

QTEST_MAIN(TestRawPrinting)
#include "tst_raw_printing.moc"
