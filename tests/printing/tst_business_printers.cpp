// The business page's printers: the directory listed with each printer's
// method line, the ticket appearance card for administrators, and a refused
// directory shown in the print card.

#include "fake_printer_directory.h"
#include "print_fixture.h"
#include "settings/settings_business_tab.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

// Each test builds a SettingsBusinessTab over a signed-in client. The page's settings request is
// stubbed with an admin reply.
class TestBusinessPrinters : public QObject
{
    Q_OBJECT

    PrintFixture f;
    FakePrinterDirectory m_directory;

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp(this));
        // Each test gets a fresh directory, since the member persists between tests.
        m_directory = FakePrinterDirectory{};
        m_directory.install(*f.server);
        // "is_admin": true is what makes the ticket appearance card show up in listsTheDirectory.
        f.server->on("GET", FakeBackend::api(u"/settings.php"_s),
                     FakeReply::json(qvtQuotedJson("{'ok': true, 'business': {}, 'is_admin': true}")));
    }
    void cleanup() { f.tearDown(); }

    void listsTheDirectory()
    {
        m_directory.configured = true;
        // The second printer has a blank name and the agent method, and it is still listed.
        m_directory.printers = {qvtQuotedJson("{'id': '1', 'name': 'Caisse', 'method': 'ip'}"),
                                qvtQuotedJson("{'id': '2', 'name': ' ', 'method': 'agent'}")};
        SettingsBusinessTab page(SettingsBusinessTabInputs{f.client, {}, {}, {}, {}});
        // Waits for both flags, because the printers can be loaded while the page is still loading
        // its settings.
        QTRY_VERIFY(page.state()->printersLoaded && !page.state()->loading);
        QCOMPARE(page.state()->printers.size(), 2);
        QVERIFY(page.state()->printersConfigured);
        // The first directory request is a list that asks for the legacy channel.
        QCOMPARE(m_directory.received.first(), qvtQuotedJson("{'action': 'list', 'legacy_channel': 1}"));
        QStringList lines;
        for (const QLabel *line : page.cardBody(u"Impression"_s)->findChildren<QLabel *>(u"businessPrinterMethod"_s))
            lines.append(line->text());
        // Each printer's method maps to one line, in directory order: ip gives the IP line and
        // agent gives the desktop software line.
        QCOMPARE(lines, (QStringList{u"Impression via adresse IP"_s, u"Impression via le logiciel QUORVANTE"_s}));
        // Administrators get the ticket appearance editor.
        QVERIFY(page.cardTitles().contains(u"Personnaliser les tickets"_s));
    }

    void refusedDirectory()
    {
        // A token other than the client's "tok" gets every directory request refused.
        m_directory.token = u"other"_s;
        SettingsBusinessTab page(SettingsBusinessTabInputs{f.client, {}, {}, {}, {}});
        QTRY_COMPARE(page.state()->printersError, u"Session expirée."_s);
        QVERIFY(page.state()->printers.isEmpty());
        QTRY_VERIFY(!page.state()->loading);
        bool shown = false;
        // Searches every label in the card, because the error text has no object name of its own.
        for (const QLabel *label : page.cardBody(u"Impression"_s)->findChildren<QLabel *>())
            shown = shown || label->text() == u"Session expirée."_s;
        QVERIFY(shown);
    }
};

QTEST_MAIN(TestBusinessPrinters)
#include "tst_business_printers.moc"
