// One hygiene request and what its failure reads: the backend's message,
// a blank one as asked, or the caller's fixed text.

#include "client/mobile_api_client.h"
#include "haccp/hygiene_save.h"
#include "test_support.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// "reply", "refused:<message>" or "broken".
QCoro::Task<QJsonObject> hygieneSaveAnswer(QString how)
{
    // The "refused:" prefix is 8 characters long, so "refused:Déjà saisi." throws an API refusal
    // carrying "Déjà saisi.".
    if (how.startsWith("refused:"_L1))
        throw QVTApiException(how.mid(8));
    // This failure is not an API exception, so its text must never reach the caller.
    if (how == "broken"_L1)
        throw std::runtime_error("broken");
    co_return QJsonObject{{u"message"_s, u"Enregistré."_s}};
}

} // namespace

// Drives qvtHygieneAttempt with a counting send callback, and checks whether a reply came back and
// which failure text results.
class TestHygieneSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attempt_data()
    {
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("blankAsSent");
        QTest::addColumn<bool>("replied");
        QTest::addColumn<QString>("failure");
        QTest::newRow("reply") << true << u"reply"_s << false << true << u"Repli."_s;
        QTest::newRow("refusal") << true << u"refused:Déjà saisi."_s << false << false << u"Déjà saisi."_s;
        // A refusal whose message is only spaces gives the caller's "Repli." under Fallback, while
        // AsSent keeps the two spaces.
        QTest::newRow("blank refusal, fallback") << true << u"refused:  "_s << false << false << u"Repli."_s;
        QTest::newRow("blank refusal, as sent") << true << u"refused:  "_s << true << false << u"  "_s;
        // Any exception that is not an API exception gives the fixed text, even when blanks are
        // asked to be kept as sent.
        QTest::newRow("other failure") << true << u"broken"_s << true << false << u"Repli."_s;
        // With a null client the callback is never called, no reply exists and the fixed text is
        // the failure.
        QTest::newRow("no client, nothing sent") << false << u"reply"_s << true << false << u"Repli."_s;
    }

    void attempt()
    {
        QFETCH(bool, withClient);
        QFETCH(QString, how);
        QFETCH(bool, blankAsSent);
        QFETCH(bool, replied);
        QFETCH(QString, failure);
        QVTMobileApiClient client(u"http://127.0.0.1:9"_s);
        int sent = 0;
        // sent counts the calls, and how is captured by value, so each call builds its answer from
        // the row's text.
        auto send = [&sent, how](QVTMobileApiClient &) {
            ++sent;
            return hygieneSaveAnswer(how);
        };
        const auto got = await(qvtHygieneAttempt(withClient ? &client : nullptr, send, u"Repli."_s,
                                                 blankAsSent ? HygieneBlankRefusal::AsSent
                                                             : HygieneBlankRefusal::Fallback));
        // ok() holds in every row, because failures are carried in value->failure rather than as
        // an error of the outer result.
        QVERIFY(got.ok());
        QCOMPARE(sent, withClient ? 1 : 0);
        QCOMPARE(got.value->reply.has_value(), replied);
        if (replied)
            QCOMPARE(got.value->reply->value("message"_L1).toString(), u"Enregistré."_s);
        QCOMPARE(got.value->failure, failure);
    }
};

QTEST_GUILESS_MAIN(TestHygieneSave)
#include "tst_hygiene_save.moc"
