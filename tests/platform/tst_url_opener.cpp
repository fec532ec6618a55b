// Only http, https and tel: addresses ever reach the system's opener.

#include "platform/url_opener.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each test puts a recording opener in the shared slot, so the addresses passed on by qvtOpenUrl
// are counted instead of reaching the system.
class TestUrlOpener : public QObject
{
    Q_OBJECT

    QVTRecordingUrlOpener *m_opener = nullptr;

private Q_SLOTS:
    void init()
    {
        // m_opener keeps a raw pointer before ownership moves into setShared, so the tests can
        // still read what was recorded.
        auto opener = std::make_unique<QVTRecordingUrlOpener>();
        m_opener = opener.get();
        QVTUrlOpener::setShared(std::move(opener));
    }
    void cleanup() { QVTUrlOpener::setShared(nullptr); }

    void schemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://quorvante.fr/cgu"_s << true;
        QTest::newRow("http, any case") << u"HTTP://example.org/a?b=1"_s << true;
        QTest::newRow("tel") << u"tel:+33600000000"_s << true;
        // A scheme alone is not enough: an http address without a host is refused, and so is a tel
        // address without a number.
        QTest::newRow("http without host") << u"http:///etc/passwd"_s << false;
        QTest::newRow("tel without number") << u"tel:"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("custom scheme") << u"x-app://open"_s << false;
        QTest::newRow("mailto") << u"mailto:a@b.fr"_s << false;
        QTest::newRow("relative") << u"/cgu"_s << false;
        // An empty QString builds an empty QUrl, which must be refused.
        QTest::newRow("empty") << QString() << false;
    }
    void schemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QCOMPARE(qvtOpenUrl(QUrl(url)), opened);
        // A refused address never reaches the opener, so zero calls are recorded; an accepted one
        // is recorded exactly once.
        QCOMPARE(m_opener->opened.size(), opened ? 1 : 0);
    }

    void openerRefusal()
    {
        // When the opener itself reports failure, qvtOpenUrl returns false even though the address
        // was passed to it once.
        m_opener->result = false;
        QVERIFY(!qvtOpenUrl(QUrl(u"https://quorvante.fr"_s)));
        QCOMPARE(m_opener->opened.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUrlOpener)
#include "tst_url_opener.moc"
