// The business page's printers: the directory listed, and the slot at the
// top of the page for the preparation zones.

#include "fake_printer_directory.h"
#include "print_fixture.h"
#include "printing/ticket_appearance_editor.h"
#include "settings/business_page_later.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

class TestBusinessPrinters : public QObject
{
    Q_OBJECT

    PrintFixture f;
    FakePrinterDirectory m_directory;

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp(this));
        m_directory = FakePrinterDirectory{};
        m_directory.install(*f.server);
    }
    void cleanup() { f.tearDown(); }

    void listsTheDirectory()
    {
        m_directory.configured = true;
        m_directory.printers = {qvtQuotedJson("{'id': '1', 'name': 'Caisse', 'method': 'ip'}"),
                                qvtQuotedJson("{'id': '2', 'name': ' ', 'method': 'agent'}")};
        BusinessPageLater page(f.client);
        QSignalSpy listed(&page, &BusinessPageLater::printersChanged);
        QTRY_COMPARE(listed.size(), 1);
        QCOMPARE(page.printers().size(), 2);
        QVERIFY(page.directoryConfigured());
        QCOMPARE(m_directory.received.first(), qvtQuotedJson("{'action': 'list', 'legacy_channel': 1}"));
        QStringList rows;
        for (const QPushButton *row : page.findChildren<QPushButton *>(u"businessPrinterRow"_s))
            rows.append(row->text());
        QCOMPARE(rows, (QStringList{u"Caisse · Adresse IP"_s, u"Imprimante · Logiciel QUORVANTE"_s}));
        QVERIFY(page.findChild<QPushButton *>(u"businessAddPrinter"_s));
        QVERIFY(page.appearanceEditor());
        // The zones card's place: the first item of the page, empty.
        QVERIFY(page.zonesSlot());
        QCOMPARE(page.zonesSlot()->count(), 0);
        QCOMPARE(page.zonesSlot()->parentWidget()->layout()->itemAt(0)->layout(), page.zonesSlot());
    }

    void refusedDirectory()
    {
        m_directory.token = u"other"_s;
        BusinessPageLater page(f.client);
        QSignalSpy listed(&page, &BusinessPageLater::printersChanged);
        QTRY_COMPARE(listed.size(), 1);
        QVERIFY(page.printers().isEmpty());
        QCOMPARE(page.findChild<QLabel *>(u"businessPrinterStatus"_s)->text(), u"Session expirée."_s);
    }
};

QTEST_MAIN(TestBusinessPrinters)
#include "tst_business_printers.moc"
