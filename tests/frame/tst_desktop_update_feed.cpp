// The update feed: what the appcast document offers, the forced-date forms,
// HTTP dates, and the bounded read (status, redirect, size cap, time limits).

#include "desktop_update_feed.h"
#include "fake_backend.h"
#include "test_support.h"

#include <QNetworkAccessManager>

using namespace std::chrono_literals;

namespace {

// Wraps item markup in an RSS channel that declares both the appcast and the desktop-updates
// namespaces, so each row only has to vary its items; the "no channel" row builds its own document
// instead.
QString feed(const QString &items)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<rss version=\"2.0\" xmlns:appcast=\"%1\" xmlns:qvt=\"%2\">\n"
                          "<channel><title>QUORVANTE</title>%3</channel></rss>\n")
        .arg(QLatin1String(kAppcastNamespace), QLatin1String(kDesktopUpdatesNamespace), items);
}

// Builds one item whose enclosure carries the version in the appcast namespace; any extra markup,
// such as a forced date, goes after the enclosure inside the same item.
QString item(const QString &version, const QString &extra = {})
{
    return QStringLiteral("<item><title>Build</title><enclosure url=\"https://x/a.tar.gz\" appcast:version=\"%1\" "
                          "length=\"10\" type=\"application/octet-stream\"/>%2</item>")
        .arg(version, extra);
}

// Wraps text in the forced-install element, using the desktop-updates prefix that feed() declares.
QString forced(const QString &text)
{
    return QStringLiteral("<qvt:forceInstallAt>%1</qvt:forceInstallAt>").arg(text);
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    // Helper for the expected instants, with every field given in UTC.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

class TestDesktopUpdateFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row is read against an installed build of 412 (see fromXml()), so 413 is newer and 7
    // is older.
    void fromXml_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<qint64>("build");          // 0: no release
        QTest::addColumn<QDateTime>("instant");     // invalid: none
        // The forced date as written, with its offset dropped; it is compared by date and time
        // only.
        QTest::addColumn<QDateTime>("wall");

        const QDateTime none;
        QTest::newRow("same build") << feed(item(u"412"_qs)) << qint64(0) << none << none;
        QTest::newRow("newer build") << feed(item(u"413"_qs)) << qint64(413) << none << none;
        QTest::newRow("older build") << feed(item(u"7"_qs)) << qint64(0) << none << none;
        // Only the first item is read: its 412 equals the installed build, so the 999 in the
        // second item offers nothing.
        QTest::newRow("only the first item counts")
            << feed(item(u"412"_qs) + item(u"999"_qs)) << qint64(0) << none << none;
        // Versions must be plain integers, so "1.2" is refused, and so is "413 " with its trailing
        // space, while the forced-date rows below accept surrounding spaces.
        QTest::newRow("version not a number") << feed(item(u"1.2"_qs)) << qint64(0) << none << none;
        QTest::newRow("version with a space") << feed(item(u"413 "_qs)) << qint64(0) << none << none;
        // A version attribute without the appcast prefix does not count, even when its value is a
        // newer build.
        QTest::newRow("version without the appcast namespace")
            << feed(u"<item><enclosure url=\"u\" version=\"500\"/></item>"_qs) << qint64(0) << none << none;
        QTest::newRow("no item") << feed(QString()) << qint64(0) << none << none;
        // Items must sit inside a channel; this document places the item directly under rss, so it
        // yields no release.
        QTest::newRow("no channel")
            << u"<rss xmlns:appcast=\"urn:quorvante:appcast:1\"><item>"
               "<enclosure appcast:version=\"500\"/></item></rss>"_qs
            << qint64(0) << none << none;
        // Worked example: 22:00 at +01:00 becomes 21:00 UTC as the instant, while the wall time
        // keeps the written 22:00.
        QTest::newRow("forced date with offset")
            << feed(item(u"413"_qs, forced(u" 2027-03-14T22:00:00+01:00 "_qs))) << qint64(413)
            << utc(2027, 3, 14, 21, 0, 0) << utc(2027, 3, 14, 22, 0, 0);
        // Negative offset: 07:04:09 at -05:00 adds five hours, which gives 12:04:09 UTC as the
        // instant.
        QTest::newRow("forced date negative offset")
            << feed(item(u"413"_qs, forced(u"2027-01-05T07:04:09-05:00"_qs))) << qint64(413)
            << utc(2027, 1, 5, 12, 4, 9) << utc(2027, 1, 5, 7, 4, 9);
        QTest::newRow("forced date Z") << feed(item(u"413"_qs, forced(u"2027-03-14T22:00:00Z"_qs))) << qint64(413)
                                       << utc(2027, 3, 14, 22, 0, 0) << utc(2027, 3, 14, 22, 0, 0);
        // A forced date that cannot be read hides the whole release rather than just dropping the
        // date; the rows below apply the same rule to a missing zone, an impossible day and
        // non-ASCII digits.
        QTest::newRow("forced date without T, seconds, zone hides the build")
            << feed(item(u"413"_qs, forced(u"2027-03-14 22:00"_qs))) << qint64(0) << none << none;
        QTest::newRow("forced date without zone hides the build")
            << feed(item(u"413"_qs, forced(u"2027-03-14T22:00:00"_qs))) << qint64(0) << none << none;
        QTest::newRow("forced date not a real day hides the build")
            << feed(item(u"413"_qs, forced(u"2027-02-30T22:00:00Z"_qs))) << qint64(0) << none << none;
        QTest::newRow("forced date with non-ASCII digits hides the build")
            << feed(item(u"413"_qs, forced(u"٢٠٢٧-03-14T22:00:00Z"_qs))) << qint64(0) << none << none;
        // An unprefixed forceInstallAt lies outside the desktop-updates namespace, so its contents
        // are ignored and the build is still offered with no forced date.
        QTest::newRow("forced element in another namespace is ignored")
            << feed(item(u"413"_qs, u"<forceInstallAt>garbage</forceInstallAt>"_qs)) << qint64(413) << none
            << none;
    }

    void fromXml()
    {
        QFETCH(QString, document);
        QFETCH(qint64, build);
        QFETCH(QDateTime, instant);
        QFETCH(QDateTime, wall);
        // 412 is the installed build that every row is judged against.
        const std::optional<DesktopRelease> release = DesktopRelease::fromXml(document, 412);
        QCOMPARE(release.has_value(), build != 0);
        if (!release)
            return;
        QCOMPARE(release->build, build);
        QCOMPARE(release->forceInstallAt.has_value(), instant.isValid());
        if (instant.isValid()) {
            // Compared as epoch milliseconds, so the same instant matches whatever zone the parsed
            // value carries.
            QCOMPARE(release->forceInstallAt->toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
            QCOMPARE(release->forceInstallAtWall->date(), wall.date());
            QCOMPARE(release->forceInstallAtWall->time(), wall.time());
        }
    }

    void malformedXmlRaises()
    {
        // chopped(8) drops the closing "></rss>" and the final newline, which leaves the document
        // unterminated; malformed XML must throw rather than quietly yield no release.
        QVERIFY_THROWS_EXCEPTION(DesktopFeedError,
                                 DesktopRelease::fromXml(feed(item(u"413"_qs)).chopped(8), 412));
        // A multi-byte UTF-8 lead byte with no continuation byte after it is invalid, so strict
        // decoding must throw rather than replace it.
        QVERIFY_THROWS_EXCEPTION(DesktopFeedError, decodeStrictUtf8(QByteArray("<rss>\xC3</rss>")));
    }

    void httpDates()
    {
        // The three date forms HTTP allows (RFC 1123, RFC 850 with a two-digit year, and asctime)
        // must all give the same UTC instant; any other text throws.
        QCOMPARE(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), utc(1994, 11, 6, 8, 49, 37));
        QCOMPARE(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), utc(1994, 11, 6, 8, 49, 37));
        QCOMPARE(parseHttpDate("Sun Nov  6 08:49:37 1994"), utc(1994, 11, 6, 8, 49, 37));
        QVERIFY_THROWS_EXCEPTION(DesktopFeedError, parseHttpDate("hier"));
    }

    void defaultFeedAddress()
    {
        // With no override set, the feed address is built on the API origin: the base path
        // /admin/mobile_api is not kept in the result.
        qunsetenv("QVT_UPDATE_FEED_URL");
        qputenv("QVT_API_BASE_URL", "https://api.example.test/admin/mobile_api");
        QCOMPARE(qvtDesktopUpdateFeedUrl().toString(),
                 u"https://api.example.test/downloads/desktop/macos-v2.xml"_qs);
        // The override wins even while the base URL is set; both variables are cleared at the end
        // so later tests see neither.
        qputenv("QVT_UPDATE_FEED_URL", "http://127.0.0.1:9/feed.xml");
        QCOMPARE(qvtDesktopUpdateFeedUrl().toString(), u"http://127.0.0.1:9/feed.xml"_qs);
        qunsetenv("QVT_UPDATE_FEED_URL");
        qunsetenv("QVT_API_BASE_URL");
    }

    void read_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodySize");
        // When streamed is set, the body is sent in pieces, so the size cap is checked both on a
        // single reply and on a body that grows chunk by chunk.
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<int>("outcome");

        QTest::newRow("200") << 200 << 1000 << false << int(DesktopFeedReply::Outcome::Ok);
        // In these rows 65536 bytes is accepted and 70000 is refused.
        QTest::newRow("200 at the cap") << 200 << 65536 << false << int(DesktopFeedReply::Outcome::Ok);
        QTest::newRow("200 over the cap") << 200 << 70000 << false << int(DesktopFeedReply::Outcome::Oversize);
        QTest::newRow("200 streamed over the cap") << 200 << 70000 << true << int(DesktopFeedReply::Outcome::Oversize);
        // A status other than 200 is reported as NotOk with the status kept; it is not a failed
        // read.
        QTest::newRow("404") << 404 << 100 << false << int(DesktopFeedReply::Outcome::NotOk);
        QTest::newRow("503") << 503 << 0 << false << int(DesktopFeedReply::Outcome::NotOk);
    }

    void read()
    {
        QFETCH(int, status);
        QFETCH(int, bodySize);
        QFETCH(bool, streamed);
        QFETCH(int, outcome);
        FakeBackend server;
        QVERIFY(server.listen());
        FakeReply reply = FakeReply::text(QByteArray(bodySize, 'a'), status);
        reply.withHeader("date", "Sun, 14 Mar 2027 20:50:00 GMT");
        if (streamed) {
            reply.streamed = true;
            // 70000 bytes in 10000-byte pieces gives seven chunks; qMin trims the last piece when
            // the size is not a multiple of 10000.
            for (int i = 0; i < bodySize; i += 10000)
                reply.chunks.append({5, QByteArray(qMin(10000, bodySize - i), 'a')});
        }
        server.on("GET", u"/feed.xml"_qs, reply);
        QNetworkAccessManager nam;
        // The empty braces pass default-constructed limits.
        const auto got = await(fetchDesktopUpdateFeed(&nam, QUrl(server.origin() + u"/feed.xml"_qs), {}));
        // Status and size failures still count as a completed read: ok() holds, and the outcome
        // carries the verdict.
        QVERIFY(got.ok());
        QCOMPARE(int(got.value->outcome), outcome);
        QCOMPARE(got.value->status, status);
        if (outcome == int(DesktopFeedReply::Outcome::Ok)) {
            QCOMPARE(got.value->body.size(), bodySize);
            // The Date header is handed back as raw bytes, leaving it to the caller to parse.
            QCOMPARE(got.value->date.value_or(QByteArray()), QByteArray("Sun, 14 Mar 2027 20:50:00 GMT"));
        }
        // Every row, including the failing ones, must send Cache-Control: no-cache.
        QCOMPARE(server.requests().first().header("cache-control"), QByteArray("no-cache"));
    }

    void redirectIsNotFollowed()
    {
        FakeBackend server;
        QVERIFY(server.listen());
        server.on("GET", u"/feed.xml"_qs,
                  FakeReply::empty(302).withHeader("location", (server.origin() + u"/other.xml"_qs).toUtf8()));
        server.on("GET", u"/other.xml"_qs, FakeReply::text(feed(item(u"999"_qs)).toUtf8()));
        QNetworkAccessManager nam;
        const auto got = await(fetchDesktopUpdateFeed(&nam, QUrl(server.origin() + u"/feed.xml"_qs), {}));
        QVERIFY(got.ok());
        // The 302 is reported as NotOk with status 302, and the target it names must never be
        // requested.
        QCOMPARE(got.value->outcome, DesktopFeedReply::Outcome::NotOk);
        QCOMPARE(got.value->status, 302);
        QCOMPARE(server.countTo(u"/other.xml"_qs), 0);
    }

    void timeLimits()
    {
        FakeBackend server;
        QVERIFY(server.listen());
        // Headers arrive after 2000 ms, well past the 200 ms header limit set below.
        server.on("GET", u"/slow-head.xml"_qs, FakeReply::text("x").withDelay(2000));
        FakeReply slowBody;
        slowBody.streamed = true;
        // The first piece comes at once and the next only after a 2000 ms gap, so this request
        // times out partway through the body against the 200 ms body-gap limit.
        slowBody.chunks = {{0, "<rss>"}, {2000, "</rss>"}};
        server.on("GET", u"/slow-body.xml"_qs, slowBody);
        QNetworkAccessManager nam;
        DesktopFeedLimits limits;
        limits.headers = 200ms;
        limits.bodyGap = 200ms;
        for (const QString path : {u"/slow-head.xml"_qs, u"/slow-body.xml"_qs}) {
            const auto got = await(fetchDesktopUpdateFeed(&nam, QUrl(server.origin() + path), limits));
            // Unlike a bad status or an oversized body, a time-out fails the read itself and
            // carries an error text.
            QVERIFY2(!got.ok(), qPrintable(path));
            QVERIFY(got.otherError.contains(u"hors délai"_qs));
        }
    }
};

// The feed tests create no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestDesktopUpdateFeed)
#include "tst_desktop_update_feed.moc"
