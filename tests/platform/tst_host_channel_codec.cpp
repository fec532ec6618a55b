// The channel codec (both ends compile it) and the library's channel client.

#include "platform/host_channel.h"
#include "platform/host_channel_codec.h"
#include "platform/host_channel_recorder.h"

#include <QTest>

#include <limits>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the rows below can use spaces
// to set fields apart.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Every nested value compared with its exact type, so a qlonglong is never
// taken for a double or a typed list for a plain list.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The type check comes first, so qlonglong(1) and int(1) differ even though QVariant would
    // call them equal.
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!sameValue(la[i], lb[i]))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // QVariantMap keys come back sorted, so two maps with the same keys match whatever their
        // insertion order.
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            if (!sameValue(it.value(), mb.value(it.key())))
                return false;
        }
        return true;
    }
    // A QVTChannelMap is compared entry by entry in order, and keys are compared as values because
    // they may be numbers or null.
    if (a.typeId() == qMetaTypeId<QVTChannelMap>()) {
        const auto ea = a.value<QVTChannelMap>().entries, eb = b.value<QVTChannelMap>().entries;
        if (ea.size() != eb.size())
            return false;
        for (qsizetype i = 0; i < ea.size(); ++i) {
            if (!sameValue(ea[i].first, eb[i].first) || !sameValue(ea[i].second, eb[i].second))
                return false;
        }
        return true;
    }
    // Every leaf that is not a container falls back to QVariant equality, after its type has
    // already been matched.
    return a == b;
}

} // namespace

class TestHostChannelCodec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void knownBytes_data();
    void knownBytes();
    void malformedValues_data();
    void malformedValues();
    void methodCalls();
    void envelopes();
    void clientDecodesReplies();
    void recordingTwin();
    void withoutHostEveryCallIsNotImplemented();
};

void TestHostChannelCodec::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    // The receiving side may widen a value: an int32 is read as a qlonglong, a float as a double,
    // and a QStringList as a plain list.
    QTest::addColumn<QVariant>("decoded"); // what the receiving side reads

    auto same = [](const char *name, const QVariant &v) { QTest::newRow(name) << v << v; };
    QTest::newRow("null") << QVariant() << QVariant();
    same("true", true);
    same("false", false);
    QTest::newRow("int32") << QVariant(int(-7)) << QVariant(qlonglong(-7));
    QTest::newRow("int32 max") << QVariant(std::numeric_limits<qint32>::max())
                               << QVariant(qlonglong(std::numeric_limits<qint32>::max()));
    same("int64", qlonglong(1) << 40);
    same("int64 min", std::numeric_limits<qlonglong>::min());
    same("float64", 3.25);
    QTest::newRow("float as float64") << QVariant(0.5f) << QVariant(0.5);
    same("empty text", QString());
    same("accented text", QStringLiteral("Caisse clôturée — 12 €"));
    // A length of 300 goes past the one-byte size form and 70000 goes past the 16-bit one, so each
    // size form is used once.
    same("text of 300 bytes", QString(300, QLatin1Char('x')));
    same("text of 70000 bytes", QString(70000, QLatin1Char('y')));
    // The explicit length of 7 keeps the embedded NUL and the 0xff byte in the value.
    same("bytes", QByteArray("RIFF\0\x01\xff", 7));
    same("empty bytes", QByteArray(""));
    same("int32 list", QVariant::fromValue(QList<qint32>{1, -2, std::numeric_limits<qint32>::min()}));
    same("int64 list", QVariant::fromValue(QList<qint64>{qint64(1) << 50, -1}));
    same("float64 list", QVariant::fromValue(QList<double>{0.1, -2.5, 1e300}));
    same("float32 list", QVariant::fromValue(QList<float>{0.5f, -1.25f}));
    // A typed list or a real after an odd number of bytes must be padded.
    same("aligned inside a list", QVariantList{QStringLiteral("a"), 1.5, QVariant::fromValue(QList<double>{2.0}),
                                               QStringLiteral("bc"), QVariant::fromValue(QList<qint32>{3})});
    same("list of 300", QVariantList(300, QVariant(true)));
    same("nested", QVariantList{QVariantList{QVariantMap{{QStringLiteral("k"), QVariantList{}}}}, QVariant()});
    same("map", QVariantMap{{QStringLiteral("phase"), QStringLiteral("preparing")}, {QStringLiteral("progress"), 0.85}});
    QVTChannelMap numericKeys;
    numericKeys.entries = {{qlonglong(1), QStringLiteral("un")}, {QVariant(), false}};
    same("map with other keys", QVariant::fromValue(numericKeys));
    QTest::newRow("text list") << QVariant(QStringList{QStringLiteral("a")}) << QVariant(QVariantList{QStringLiteral("a")});
}

void TestHostChannelCodec::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, decoded);
    const QByteArray bytes = qvtEncodeChannelValue(value);
    const auto read = qvtDecodeChannelValue(bytes);
    QVERIFY(read.has_value());
    QVERIFY2(sameValue(*read, decoded), qPrintable(read->typeName() ? QString::fromLatin1(read->typeName()) : QString()));
    // What is read encodes back to the same bytes.
    QCOMPARE(qvtEncodeChannelValue(*read), bytes);
}

void TestHostChannelCodec::knownBytes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("null") << QVariant() << hex("00");
    // Tag 03, then the value in four little-endian bytes.
    QTest::newRow("int32 1") << QVariant(1) << hex("0301000000");
    QTest::newRow("int64") << QVariant(qlonglong(1) << 32) << hex("040000000001000000");
    // Tag 06 sits at offset 0, so seven zero bytes bring the double to offset 8, followed by 1.0
    // in little-endian order.
    QTest::newRow("float64 padded to 8") << QVariant(1.0) << hex("06" "00000000000000" "000000000000f03f");
    // Tag 07, a size of 2 bytes, then the two UTF-8 bytes of é.
    QTest::newRow("text") << QVariant(QStringLiteral("é")) << hex("0702c3a9");
    // A size of 254 is written as the marker fe followed by fe00, which is 254 in 16 little-endian
    // bits; 65536 below uses the marker ff and 32 bits.
    QTest::newRow("size 254 takes 16 bits") << QVariant(QByteArray(254, 'a'))
                                            << QByteArray(hex("08fefe00") + QByteArray(254, 'a'));
    QTest::newRow("size 65536 takes 32 bits") << QVariant(QByteArray(65536, 'b'))
                                              << QByteArray(hex("08ff00000100") + QByteArray(65536, 'b'));
    // Tag, count 01, then two zero bytes so that the first int32 starts at offset 4.
    QTest::newRow("int32 list padded to 4") << QVariant::fromValue(QList<qint32>{1}) << hex("0901" "0000" "01000000");
    QTest::newRow("float32 list") << QVariant::fromValue(QList<float>{1.0f}) << hex("0e01" "0000" "0000803f");
    // List tag 0c, count 2, then true as tag 01 and false as tag 02.
    QTest::newRow("list") << QVariant(QVariantList{true, false}) << hex("0c020102");
    // Map tag 0d, count 1, key text "a", then a null value.
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a"), QVariant()}}) << hex("0d01070161" "00");
}

void TestHostChannelCodec::knownBytes()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(qvtEncodeChannelValue(value).toHex(), bytes.toHex());
}

void TestHostChannelCodec::malformedValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated int32") << hex("030100");
    // The size says 5 bytes of text, but only 3 follow.
    QTest::newRow("truncated text") << hex("0705616263");
    QTest::newRow("trailing byte") << hex("0000");
    QTest::newRow("unknown tag") << hex("0f");
    // The count ffffff7f is read in 32 bits after the ff marker, which claims far more items than
    // the one byte left.
    QTest::newRow("list longer than the message") << hex("0cff ffffff7f 00");
    QTest::newRow("typed list longer than the message") << hex("0bff ffffff0f 0000 00");
    // A float64 right after its tag, without the seven bytes of padding.
    QTest::newRow("missing padding") << hex("06 000000000000f03f");
    // A long run of list tags nests far deeper than any real message, and the decoder must reject
    // it.
    QTest::newRow("deep nesting") << QByteArray(1000, '\x0c').append(hex("01")).append(QByteArray(1000, '\x00'));
}

void TestHostChannelCodec::malformedValues()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!qvtDecodeChannelValue(bytes).has_value());
}

void TestHostChannelCodec::methodCalls()
{
    const QByteArray bytes = qvtEncodeMethodCall({QStringLiteral("toggleFullscreen"), {}});
    // A call is the method name as a text value followed by its arguments; 10 is the 16 characters
    // of the name, and 00 is the null argument.
    QCOMPARE(bytes.toHex(), QByteArray(hex("0710") + QByteArray("toggleFullscreen") + hex("00")).toHex());
    const auto call = qvtDecodeMethodCall(qvtEncodeMethodCall({QStringLiteral("prepare"), qlonglong(1204)}));
    QVERIFY(call);
    QCOMPARE(call->method, QStringLiteral("prepare"));
    QCOMPARE(call->arguments, QVariant(qlonglong(1204)));
    // A method name that is not a text, a missing argument, or trailing bytes.
    QVERIFY(!qvtDecodeMethodCall(hex("030100000000")));
    QVERIFY(!qvtDecodeMethodCall(hex("070161")));
    QVERIFY(!qvtDecodeMethodCall(hex("0701610000")));
}

void TestHostChannelCodec::envelopes()
{
    // 00 marks success, followed by a null result.
    QCOMPARE(qvtEncodeSuccessEnvelope().toHex(), QByteArray("0000"));
    // 01 marks an error, followed by the code text "e" and then a null message and null details.
    QCOMPARE(qvtEncodeErrorEnvelope(QStringLiteral("e"), {}).toHex(), QByteArray("010701650000"));
    QCOMPARE(qvtEncodeChannelReply(QVTChannelReply::notImplemented()), QByteArray());

    const auto ok = qvtDecodeChannelReply(qvtEncodeSuccessEnvelope(QVariantMap{{QStringLiteral("phase"), QStringLiteral("idle")}}));
    QVERIFY(ok && ok->isSuccess());
    QCOMPARE(ok->result.toMap().value(QStringLiteral("phase")), QVariant(QStringLiteral("idle")));

    const auto err = qvtDecodeChannelReply(
        qvtEncodeErrorEnvelope(QStringLiteral("update_not_ready"), QStringLiteral("La mise à jour n’est pas prête.")));
    QVERIFY(err && err->isError());
    QCOMPARE(err->code, QStringLiteral("update_not_ready"));
    QCOMPARE(err->messageText(), QStringLiteral("La mise à jour n’est pas prête."));
    QVERIFY(!err->details.isValid());

    const auto bare = qvtDecodeChannelReply(qvtEncodeErrorEnvelope(QStringLiteral("audio_playback_failed")));
    QVERIFY(bare && bare->isError());
    QVERIFY(!bare->message.isValid());

    // Peers may add a stack trace after the details.
    const auto traced = qvtDecodeChannelReply(QByteArray(qvtEncodeErrorEnvelope(QStringLiteral("x"), {}, 5) + hex("070174")));
    QVERIFY(traced && traced->isError());
    QCOMPARE(traced->details, QVariant(qlonglong(5)));

    const auto absent = qvtDecodeChannelReply(QByteArray());
    QVERIFY(absent && absent->isNotImplemented());

    // 02 is neither a success nor an error tag, and the next envelope has a byte left after its
    // result.
    QVERIFY(!qvtDecodeChannelReply(hex("02")));
    QVERIFY(!qvtDecodeChannelReply(hex("0000ff")));
    QVERIFY(!qvtDecodeChannelReply(hex("01030100000000 00")));          // code is not a text
    QVERIFY(!qvtDecodeChannelReply(hex("0107016503010000000000")));     // message is not a text
}

// A transport that answers fixed bytes, to see what the client makes of them.
class FixedReplyChannels : public QVTHostChannels
{
public:
    // The bytes handed back to every send, and the last channel and message sent.
    QByteArray reply;
    QByteArray lastMessage;
    QString lastChannel;

protected:
    QByteArray send(const QString &channel, const QByteArray &message) override
    {
        lastChannel = channel;
        lastMessage = message;
        return reply;
    }
};

void TestHostChannelCodec::clientDecodesReplies()
{
    FixedReplyChannels channels;
    // The error message carries the file name that failed to play.
    channels.reply = qvtEncodeErrorEnvelope(QStringLiteral("audio_playback_failed"), QStringLiteral("call-ready-order.mp3"));
    const QVTChannelReply failed = channels.playCallReadySound();
    QCOMPARE(channels.lastChannel, QStringLiteral("quorvante/audio"));
    // The sent bytes are decoded to read which method the client called on the audio channel.
    QCOMPARE(qvtDecodeMethodCall(channels.lastMessage)->method, QStringLiteral("playCallReadySound"));
    QVERIFY(failed.isError());
    QCOMPARE(failed.messageText(), QStringLiteral("call-ready-order.mp3"));

    const QByteArray wav("RIFF....WAVE");
    channels.reply = qvtEncodeSuccessEnvelope();
    QVERIFY(channels.playPublicCallSound(wav).isSuccess());
    const auto sent = qvtDecodeMethodCall(channels.lastMessage);
    QCOMPARE(sent->arguments.typeId(), int(QMetaType::QByteArray)); // typed byte data, not a list
    QCOMPARE(sent->arguments.toByteArray(), wav);

    // Empty bytes from the transport come back as not implemented, not as an error.
    channels.reply = QByteArray();
    QVERIFY(channels.toggleFullscreen().isNotImplemented());
    QCOMPARE(channels.lastChannel, QStringLiteral("quorvante/desktop_window"));

    // An undecodable reply becomes an error with code malformed_reply instead of a failed call.
    channels.reply = hex("05");
    const QVTChannelReply garbled = channels.stopPublicCallSound();
    QVERIFY(garbled.isError());
    QCOMPARE(garbled.code, QStringLiteral("malformed_reply"));
}

void TestHostChannelCodec::recordingTwin()
{
    {
        QVTRecordingHostChannels host;
        // Constructing the recorder makes it the object that qvtHostChannels() returns.
        QCOMPARE(&qvtHostChannels(), static_cast<QVTHostChannels *>(&host));
        host.setReply(QStringLiteral("quorvante/audio"), QStringLiteral("playPrepareSound"),
                      QVTChannelReply::error(QStringLiteral("audio_playback_failed"), QStringLiteral("prepare-new-order.mp3")));

        const QVTChannelReply played = qvtHostChannels().playPrepareSound();
        QVERIFY(played.isError());
        QCOMPARE(played.messageText(), QStringLiteral("prepare-new-order.mp3"));
        QVERIFY(qvtHostChannels().toggleFullscreen().isSuccess());
        QVERIFY(qvtHostChannels()
                    .invokeMethod(QStringLiteral("quorvante/desktop_updates"), QStringLiteral("prepare"), qlonglong(42))
                    .isSuccess());

        // Only the calls on the audio channel are listed, while calls counts all three across
        // every channel.
        QCOMPARE(host.methods(QStringLiteral("quorvante/audio")), QStringList{QStringLiteral("playPrepareSound")});
        QCOMPARE(host.calls.size(), 3);
        QCOMPARE(host.calls.last().arguments, QVariant(qlonglong(42)));

        host.defaultReply = QVTChannelReply::notImplemented();
        QVERIFY(qvtHostChannels().stopPublicCallSound().isNotImplemented());
    }
    // Gone with its scope.
    QVERIFY(qvtHostChannels().playPrepareSound().isNotImplemented());
}

void TestHostChannelCodec::withoutHostEveryCallIsNotImplemented()
{
    // With no host set, the global channels still answer, each call as not implemented.
    qvtSetHostChannels(nullptr);
    QVERIFY(qvtHostChannels().toggleFullscreen().isNotImplemented());
    QObject notAHost;
    // The QObject has no send() to call, so every call through it comes back as not implemented.
    QVTHostObjectChannels channels(&notAHost); // no send() to call
    QVERIFY(channels.playPrepareSound().isNotImplemented());
}

QTEST_GUILESS_MAIN(TestHostChannelCodec)
#include "tst_host_channel_codec.moc"
