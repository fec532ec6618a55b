// Network pictures against the fake backend: the fallback chain, the cache,
// the time limit, and no session header on picture requests; pictures
// decoded at the size they are shown, never at the size their header
// declares, and refused above the pixel budget.

#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/company_badge.h"
#include "frame/photo_capture.h"
#include "picture_files.h"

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
        NetworkImageLoader::instance()->unsizedDecodeBox = QSize();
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

    // A few hundred bytes may declare millions of pixels: the header's size
    // decides, before any decoding, at what size the picture is decoded, or
    // that it is refused.
    void declaredSizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("decodeSize"); // 0: none named (a help picture)
        QTest::addColumn<QSize>("decoded"); // invalid: refused
        const QByteArray bomb = qvtTestJpegDeclaring(5790, 5790);
        QTest::newRow("5790 × 5790 in 300 bytes, no size named: the screen's box") << bomb << 0 << QSize(600, 600);
        QTest::newRow("5790 × 5790 in 300 bytes, shown at 176") << bomb << 176 << QSize(176, 176);
        QTest::newRow("wide, shown at 96") << qvtTestJpegDeclaring(4000, 1000) << 96 << QSize(96, 24);
        QTest::newRow("40 MP exactly") << qvtTestJpegDeclaring(8000, 5000) << 0 << QSize(800, 500);
        QTest::newRow("one row over 40 MP") << qvtTestJpegDeclaring(8000, 5001) << 176 << QSize();
        QTest::newRow("65535 × 65535") << qvtTestJpegDeclaring(65535, 65535) << 0 << QSize();
        // Never decoded larger than it is.
        QTest::newRow("small picture, larger box") << pngBytes(400, 200) << 1000 << QSize(400, 200);
        QTest::newRow("small picture, no size named") << pngBytes(400, 200) << 0 << QSize(400, 200);
    }

    void declaredSizes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, decodeSize);
        QFETCH(QSize, decoded);
        NetworkImageLoader *loader = NetworkImageLoader::instance();
        loader->unsizedDecodeBox = QSize(800, 600);
        const ImageSource source{QUrl(u"data:image/jpeg;base64,"_s + QString::fromLatin1(bytes.toBase64())),
                                 decodeSize ? std::optional<int>(decodeSize) : std::nullopt};
        QSignalSpy finished(loader, &NetworkImageLoader::finished);
        const std::optional<QImage> got = QCoro::waitFor(loader->load(source));
        QCOMPARE(got.has_value(), decoded.isValid());
        if (got)
            QCOMPARE(got->size(), decoded);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toBool(), decoded.isValid());
        QVERIFY(!loader->isLoading(source.key()));
    }

    // The help centre's shape: many such pictures requested at once all end,
    // each decoded at the size asked (how long each holds the UI thread is
    // the picture_loader benchmark's figure).
    void manyPicturesAtOnce()
    {
        NetworkImageLoader *loader = NetworkImageLoader::instance();
        loader->unsizedDecodeBox = QSize(320, 320);
        QSet<QString> waiting;
        QList<ImageSource> sources;
        for (int i = 0; i < 12; ++i) {
            const QByteArray jpeg = qvtTestJpegDeclaring(5790, 5790, QByteArray::number(i));
            sources.append({QUrl(u"data:image/jpeg;base64,"_s + QString::fromLatin1(jpeg.toBase64())), std::nullopt});
            waiting.insert(sources.last().key());
        }
        QList<QSize> sizes;
        connect(loader, &NetworkImageLoader::finished, this, [&](const QString &key, bool ok) {
            if (waiting.remove(key))
                sizes.append(ok ? loader->cached(key).size() : QSize());
        });
        for (const ImageSource &source : std::as_const(sources))
            loader->request(source);
        loader->request(sources.first()); // one download and one decoding per picture
        QVERIFY(loader->isLoading(sources.first().key()));
        QTRY_VERIFY(waiting.isEmpty());
        disconnect(loader, &NetworkImageLoader::finished, this, nullptr);
        QCOMPARE(sizes, QList<QSize>(12, QSize(320, 320)));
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
