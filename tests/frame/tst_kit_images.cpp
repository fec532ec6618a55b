// Network pictures against the fake backend: the fallback chain, the cache,
// the time limit, and no session header on picture requests.

#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/company_badge.h"
#include "frame/photo_capture.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

class TestKitImages : public QObject
{
    Q_OBJECT
private:
    FakeBackend backend;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(backend.listen());
        backend.on("GET", u"/img/ok.png"_s, FakeReply::text(pngBytes(400, 200), 200, "image/png"));
        backend.on("GET", u"/img/missing.png"_s, FakeReply::text("nope", 404));
        backend.on("GET", u"/img/slow.png"_s, FakeReply::text(pngBytes(10, 10), 200, "image/png").withDelay(5000));
        backend.on("GET", u"/img/garbage.png"_s, FakeReply::text("not a picture", 200, "image/png"));
    }
    void init()
    {
        NetworkImageLoader::instance()->clearCache();
        NetworkImageLoader::instance()->timeLimitMs = 20000;
        NetworkImageLoader::instance()->maxBytes = 10 * 1024 * 1024;
        backend.clearRequests();
    }

    void fallbackChain_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<int>("shows");
        QTest::addColumn<qint64>("maxBytes");
        const qint64 cap = 10 * 1024 * 1024;
        QTest::newRow("200") << u"/img/ok.png"_s << QString() << int(ArticleImage::Shows::Network) << cap;
        QTest::newRow("past the size cap") << u"/img/ok.png"_s << QString() << int(ArticleImage::Shows::Asset)
                                           << qint64(pngBytes(400, 200).size() - 1);
        // The program's assets are linked into the test program: a failed
        // picture falls to the asset (blank: the product logo), and to the box
        // glyph when the asset does not exist either.
        QTest::newRow("404") << u"/img/missing.png"_s << QString() << int(ArticleImage::Shows::Asset) << cap;
        QTest::newRow("bad data") << u"/img/garbage.png"_s << QString() << int(ArticleImage::Shows::Asset) << cap;
        QTest::newRow("slow past the limit") << u"/img/slow.png"_s << QString() << int(ArticleImage::Shows::Asset)
                                             << cap;
        QTest::newRow("404, no such asset") << u"/img/missing.png"_s << u"assets/images/none.png"_s
                                            << int(ArticleImage::Shows::Glyph) << cap;
    }
    void fallbackChain()
    {
        QFETCH(QString, path);
        QFETCH(QString, asset);
        QFETCH(int, shows);
        QFETCH(qint64, maxBytes);
        NetworkImageLoader::instance()->timeLimitMs = 300;
        NetworkImageLoader::instance()->maxBytes = maxBytes;
        ArticleImage image({.assetPath = asset, .url = backend.origin() + path});
        QCOMPARE(image.shows(), ArticleImage::Shows::Nothing); // loading
        QTRY_COMPARE(int(image.shows()), shows);
        QCOMPARE(backend.countTo(path), 1);
        const FakeRequest request = backend.requestsTo(path).first();
        QVERIFY(!request.hasHeader("authorization"));
        QVERIFY(!request.hasHeader("cookie"));
    }

    void cacheAndDecodeSize()
    {
        NetworkImageLoader *loader = NetworkImageLoader::instance();
        const ImageSource source{QUrl(backend.origin() + u"/img/ok.png"_s), 100};
        std::optional<QImage> got = QCoro::waitFor(loader->load(source));
        QVERIFY(got);
        QCOMPARE(got->size(), QSize(100, 50)); // fitted inside 100 × 100
        ArticleImage again({.url = backend.origin() + u"/img/ok.png"_s});
        QTRY_COMPARE(again.shows(), ArticleImage::Shows::Network);
        ArticleImage third({.url = backend.origin() + u"/img/ok.png"_s});
        QCOMPARE(third.shows(), ArticleImage::Shows::Network); // from memory at once
        QCOMPARE(backend.countTo(u"/img/ok.png"_s), 2);        // one per decoding size
    }

    void loadEndsWhenTheLoaderGoes()
    {
        // A loader deleted while a picture is on its way: the wait ends with no picture.
        auto *loader = new NetworkImageLoader;
        bool ended = false;
        std::optional<QImage> got = QImage(1, 1, QImage::Format_ARGB32);
        // (Arguments, not captures: they live in the coroutine's frame.)
        const auto wait = [](NetworkImageLoader *from, ImageSource source, std::optional<QImage> *into,
                             bool *done) -> QCoro::Task<> {
            *into = co_await from->load(source);
            *done = true;
        };
        QCoro::Task<> waiting = wait(loader, {QUrl(backend.origin() + u"/img/slow.png"_s), std::nullopt}, &got, &ended);
        QTRY_COMPARE(backend.countTo(u"/img/slow.png"_s), 1);
        QVERIFY(!ended);
        delete loader;
        QTRY_VERIFY(ended);
        QVERIFY(!got);
    }

    void noAddressNoRequest()
    {
        ArticleImage blank({.assetPath = u"  "_s, .url = u"  "_s});
        QCOMPARE(blank.effectiveAssetPath(), u"assets/images/logo-quorvante.png"_s);
        QVERIFY(blank.shows() == ArticleImage::Shows::Asset || blank.shows() == ArticleImage::Shows::Glyph);
        ArticleImage relative({.url = u"img/ok.png"_s});
        QCoreApplication::processEvents();
        QCOMPARE(backend.requests().size(), 0);
    }

    void stockProductIsPlaceholder()
    {
        ArticleCardPhoto stock(backend.origin() + u"/SHARED_RESTAURANTS/IMAGES/PRODUCT.PNG"_s, 200);
        QVERIFY(stock.showsPlaceholder());
        QVERIFY(!articleCardPhotoProvider(u"https://x/shared_restaurants/images/product.png"_s, {}));
        ArticleCardPhoto failing(backend.origin() + u"/img/missing.png"_s, 200);
        QVERIFY(!failing.showsPlaceholder());
        QTRY_VERIFY(failing.showsPlaceholder());
        QCOMPARE(backend.countTo(u"/SHARED_RESTAURANTS/IMAGES/PRODUCT.PNG"_s), 0);
    }

    void companyBadge()
    {
        CompanyMenuBadge blank(u"Chez Léa"_s, u" "_s);
        QVERIFY(!blank.showsLogo());
        QCOMPARE(blank.initials(), u"CHE"_s);
        CompanyMenuBadge failing(u"Chez Léa"_s, backend.origin() + u"/img/missing.png"_s);
        QTRY_COMPARE(backend.countTo(u"/img/missing.png"_s), 1);
        QCoreApplication::processEvents();
        QVERIFY(!failing.showsLogo());
        CompanyMenuBadge logo(u"Chez Léa"_s, backend.origin() + u"/img/ok.png"_s, 44);
        QTRY_VERIFY(logo.showsLogo());
        QCOMPARE(logo.size(), QSize(44, 44));
    }

    // Last on purpose: the shared loader still downloads when the program
    // ends. It must go before the application closes its event dispatcher, or
    // Qt's network thread keeps that download's connection (a leak the
    // sanitizer build reports).
    void downloadInFlightWhenTheProgramEnds()
    {
        NetworkImageLoader *loader = NetworkImageLoader::instance();
        QSignalSpy finished(loader, &NetworkImageLoader::finished);
        loader->request({QUrl(backend.origin() + u"/img/slow.png"_s), std::nullopt});
        QTRY_COMPARE(backend.countTo(u"/img/slow.png"_s), 1);
        QCOMPARE(finished.size(), 0);
    }
};

QTEST_MAIN(TestKitImages)
#include "tst_kit_images.moc"
