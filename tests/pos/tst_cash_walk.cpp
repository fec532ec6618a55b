// A walk of the till and the network. From fixed seeds, random steps run over
// the real cash register (the order editor's page and state, the payment and
// refund dialogs and their submit paths, the session's registry) and a fake
// backend, once against a backend that honours request keys and once against
// one that ignores them.
//
// The network is a queue the walk controls: every request of the cash
// register (payments, refunds, reads of an order, the back office's quote and
// payment of selected lines) waits as pending, and at each step the walk may
// answer one of them (in any order), let the backend record it and lose the
// answer, fail it before it reaches the backend, have the backend refuse it,
// let it reach the backend only some steps later, or hold it. Meanwhile the
// cashier acts: presses again, changes the amount, the method or the lines
// selected, closes and reopens a dialog, shows the other order, switches the
// theme, leaves and comes back to the page, signs out (the window first, then
// the client) and in again; a second till (another client) records lines of
// its own on the same backend.
//
// After every step, what the cashier was told must match what the backend
// holds, read from the outside only (the notices shown, the requests heard,
// the replies sent, the lines recorded): every line of ours is said recorded
// at the latest once an answer or a read shows it; nothing is said recorded
// that is not; nothing is recorded twice, except that a request landing late
// may record its operation again on a backend that ignores keys (both lines
// are then said); a key goes with one content only; an outcome left unknown
// is followed by a word on what became of it before anything else goes on the
// order, and every check says what it found.
//
// The till answers for what it sent in its current session: a line is said
// once the till awaits no more answers about its order, and a dialog closes
// then. The one case no till can tell apart (another's line of the kind and
// amount of one of ours whose fate the till cannot know yet) is not made.
//
// A failure prints the seed, the backend and the steps, with the requests
// heard (→) and answered (←) and the notices said («»). QVT_CASH_WALK_STEPS
// runs longer walks (each seed that many steps; past a few thousand, raise
// QTEST_FUNCTION_TIMEOUT too), QVT_CASH_WALK_SEEDS other seeds (a
// comma-separated list); QVT_CASH_WALK_TRACE prints the steps of walks that
// pass too.

#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "fake_cash_register.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cash_operations.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page.h"
#include "pos/order_layout_lab_page_state.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Keys = FakeCashRegister::Keys;

// Order 5 and order 6: 92.50 each (4 × 20.00 on line 12, 10.00 on line 15,
// 2.50 of delivery).
QJsonObject walkOrderJson(qint64 id)
{
    const QJsonArray items{
        QJsonObject{{u"product_id"_s, 12}, {u"name"_s, u"Burger"_s}, {u"quantity"_s, 4}, {u"unit_price"_s, 20}},
        QJsonObject{{u"product_id"_s, 15}, {u"name"_s, u"Salade"_s}, {u"quantity"_s, 1}, {u"unit_price"_s, 10}}};
    return QJsonObject{{u"id"_s, id},           {u"reference"_s, u"R%1"_s.arg(id)}, {u"mode"_s, u"del"_s},
                       {u"type"_s, u"caisse"_s}, {u"delivery_fee"_s, 2.5},         {u"items"_s, items},
                       {u"payment_lines"_s, QJsonArray()}, {u"payment_status"_s, 0}};
}

enum class Act {
    OpenPayment, // of the order the editor shows (a dialog open is closed first)
    OpenRefund,
    Method,      // text: the method's key
    Amount,      // text: "full" or the part typed
    Given,       // text: the cash given
    Select,      // arg: the cart line ticked or unticked
    Send,        // "Payer" or "Rembourser", again while busy
    Close,
    ShowOther,   // the editor shows the other order (as the shell last knew it)
    Theme,       // the theme switches; the page is built again from its state
    Page,        // the page is left, or shown again on the order it showed
    SignOut,     // the window goes, then the client; then a new session
    OtherTill,   // another till sends a line: order, refund, cents
    Network,     // what befalls a pending request: net, which (text), arg
    Drain,       // every pending request answered until none is left
    Reads,       // every pending read of an order answered until none is left
};

// What the network does with a pending request.
enum class Net {
    Answer, // it reaches the backend, and its answer comes back
    Lose,   // it reaches the backend, its answer is lost (arg: how)
    Fail,   // it never reaches the backend (a gateway's 502)
    Refuse, // the backend's own refusal ("Terminal indisponible.")
    Later,  // a gateway's 504 now; it reaches the backend arg steps later
    Hold,   // nothing yet
};

struct Step
{
    Act act;
    QString text;
    Net net = Net::Answer;
    int arg = 0;
    qint64 orderId = 0;
    bool refund = false;
    qint64 cents = 0;

    QString describe() const
    {
        static const char *const acts[] = {"ouvrir paiement", "ouvrir remboursement", "mode", "montant", "donné",
                                           "cocher la ligne", "envoyer", "fermer", "autre commande", "thème",
                                           "quitter ou reprendre la page", "déconnexion et reconnexion",
                                           "autre caisse", "réseau", "tout répondre", "répondre aux lectures"};
        static const char *const nets[] = {"répondre", "perdre la réponse", "échouer", "refuser", "plus tard",
                                           "retenir"};
        QString out = QString::fromUtf8(acts[int(act)]);
        if (act == Act::Network)
            out += u' ' + QString::fromUtf8(nets[int(net)]) + u" #"_s + (text.isEmpty() ? QString::number(arg) : text)
                   + (net == Net::Later || net == Net::Lose ? u" (%1)"_s.arg(arg) : QString());
        else if (!text.isEmpty())
            out += u' ' + text;
        if (act == Act::Select)
            out += u' ' + QString::number(arg);
        if (act == Act::OtherTill)
            out += u" R%1 %2 %3"_s.arg(orderId).arg(refund ? u"remboursement"_s : u"paiement"_s).arg(cents);
        return out;
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

namespace {

// A notice as the cashier read it: its text, the order it is about (named in
// it, else the one the editor showed), when.
struct Said
{
    QString text;
    qint64 orderId = 0;
    int at = 0;
};

// "Paiement enregistré", "… pour la commande R5", the selection's "Paiement
// enregistré.", and a late line: "Le paiement précédent de la commande R5 a
// finalement été enregistré (10.00€ Carte)."
const QRegularExpression kRecorded(u"^(Paiement|Remboursement) enregistré\\.?( pour la commande R(\\d+))?$"_s);
const QRegularExpression kLateRecorded(
    u"^Le (paiement|remboursement) précédent de la commande R(\\d+) a finalement été enregistré(?: \\((\\d+\\.\\d\\d)€)?"_s);
const QRegularExpression kNamed(u"commande R(\\d+)"_s);

// What a notice says of the order's operation whose outcome was unknown.
enum class Word { None, Recorded, Final, Finding };
Word wordOf(const QString &text)
{
    if (kRecorded.match(text).hasMatch() || kLateRecorded.match(text).hasMatch())
        return Word::Recorded;
    // Changed, given up: the operation is over.
    if (text.contains(u"ont changé"_s) || text.contains(u"n'a pas été enregistré"_s))
        return Word::Final;
    // The check failed, or found nothing: still open, but said.
    if (text.contains(u"impossible: réessayez"_s) || text.contains(u"non retrouvé"_s))
        return Word::Finding;
    return Word::None;
}

// The lines an answer shows: an order's payment lines, or a payment of
// selected lines.
QList<qint64> linesShownBy(const FakeReply &reply)
{
    QList<qint64> ids;
    if (reply.status < 200 || reply.status > 299 || reply.dropAfterHeaders || reply.dropBeforeHeaders)
        return ids;
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    for (const QJsonValue &line : body.value(u"order"_s).toObject().value(u"payment_lines"_s).toArray())
        ids.append(line.toObject().value(u"id"_s).toInteger());
    if (const qint64 id = body.value(u"payment_id"_s).toInteger(); id > 0)
        ids.append(id);
    return ids;
}

// Whether an answer leaves the client not knowing what the backend did.
bool leavesUnknown(const FakeReply &reply)
{
    if (reply.dropAfterHeaders || reply.dropBeforeHeaders)
        return true;
    if (reply.status >= 500 || reply.status == 408 || reply.status == 429)
        return true;
    const bool json = std::any_of(reply.headers.begin(), reply.headers.end(), [](const auto &h) {
        return h.first.toLower() == "content-type" && h.second.contains("json");
    });
    return reply.status >= 400 && !json;
}

FakeReply gatewayPage(int status)
{
    return FakeReply::text("<html>" + QByteArray::number(status) + " Gateway</html>", status, "text/html");
}

// An answer lost after the backend recorded the request.
FakeReply lostAnswer(int how, const FakeReply &real)
{
    switch (how % 5) {
    case 0:
        return gatewayPage(504);
    case 1: {
        FakeReply cut = real; // the connection closes mid-answer
        cut.status = 200;
        cut.dropAfterHeaders = true;
        return cut;
    }
    case 2:
        return FakeReply::text("<html>403 Forbidden</html>", 403, "text/html"); // a proxy's page
    case 3:
        return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Délai dépassé."_s}}, 408);
    default:
        return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Trop de requêtes."_s}}, 429);
    }
}

QString tokenOf(const FakeRequest &request)
{
    const QByteArray bearer = request.header("authorization");
    return QString::fromUtf8(bearer.mid(bearer.indexOf(' ') + 1));
}

} // namespace

// Steps of a walk unless QVT_CASH_WALK_STEPS says otherwise; the sanitizer
// build, several times slower, walks a quarter of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultSteps = 250;
#else
constexpr int kDefaultSteps = 1000;
#endif

class TestCashWalk : public QObject
{
    Q_OBJECT

    // A pending request and what became of it.
    struct Req
    {
        quint64 heldId = 0;
        FakeRequest request;
        QString token;
        bool ours = false; // the till's, in its current session
        int at = 0;
        int step = 0;
        QString key;
        QString content;
        qint64 orderId = 0;
        bool recording = false;
        bool read = false;
        bool pending = true; // not answered yet
        bool landsLater = false;
        int landStep = 0;
        bool routed = false;
    };
    // A line of the backend and what the walk knows of it.
    struct LineInfo
    {
        quint64 madeBy = 0; // the request
        QString token;      // of the session (or till) that sent it
        bool late = false; // the request reached the backend after its answer
        int shownAt = -1;  // the first answer or read that showed it to the till
        int claimedAt = -1;
    };
    // An answer that left the till not knowing whether its operation went.
    struct Unknown
    {
        qint64 orderId = 0;
        QString key;
        int at = 0;
        bool finalWord = false; // said what became of it
        bool finding = false;   // a check's finding said since
    };

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<FakeCashRegister> cash;
    QPointer<QVTMobileApiClient> client;
    QPointer<QVTMobileApiClient> otherClient;
    std::unique_ptr<QWidget> host;
    QPointer<OrderLayoutLabPage> page;
    qint64 pageOrder = 5; // the order the page showed last
    QHash<qint64, Order> known; // the shell's copies
    Keys keys = Keys::Honoured;
    QList<Said> said;
    int seq = 0;
    int stepNo = 0;
    int session = 0;
    bool signedOut = false;
    QStringList steps;
    QStringList faults;
    QMap<quint64, Req> reqs;              // by held id: every cash request heard
    QList<quint64> live;                  // those not answered, or still to reach the backend
    struct Content
    {
        qint64 orderId = 0;
        bool refund = false;
        qint64 cents = 0;
    };
    QHash<QString, Content> unmade;       // keys of ours that made no line yet
    QHash<QString, Content> keyWhat;      // every key of ours, with what it pays
    QHash<QString, int> dangling;         // keys of ours sent without an answer, not reaching the backend (yet)
    QSet<QString> unanswered;             // keys of ours one of whose sends went without an answer
    QSet<QString> resent;                 // and sent again since
    QSet<qint64> shownUnsaid;             // lines of ours shown and not said yet
    QList<quint64> newKeys;               // requests of ours with a key new, not checked yet
    QList<QPair<QPointer<QWidget>, qint64>> toClose; // dialogs open when their operation was said recorded
    ThemeMode startTheme = ThemeMode::Dark;
    QHash<qint64, LineInfo> lineInfo;     // by line id
    QHash<QString, QString> keyContent;   // a key → the content it first went with
    QHash<QString, int> keyFirstAt;       // a key → when it first went (ours)
    QList<Unknown> unknowns;
    qsizetype saidSeen = 0;
    qsizetype linesSeen = 0;

    QString ourToken() const { return u"tok-a%1"_s.arg(session); }

    OrderLayoutLabPageState *state() const { return page ? page->state() : nullptr; }

    OrderLayoutLabPageConfig configFor(const Order &order)
    {
        OrderLayoutLabPageConfig config;
        config.order = order;
        config.client = client;
        config.onOrderUpdated = [this](const Order &o) { known[o.id] = o; };
        return config;
    }

    void showPage()
    {
        page = new OrderLayoutLabPage(configFor(known.value(pageOrder)), host.get());
        page->resize(host->size());
    }

    void signIn()
    {
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(ourToken());
        client->setEntreprise(3);
        // The window is never shown: nothing is painted and no dialog grabs a
        // backdrop to blur, which is most of what a step would cost.
        host = std::make_unique<QWidget>();
        host->resize(480, 360);
        showPage();
    }

    void begin(Keys backendKeys)
    {
        DialogRoute::transitionMs = 0;
        keys = backendKeys;
        said.clear();
        seq = stepNo = 0;
        session = 0;
        signedOut = false;
        steps.clear();
        faults.clear();
        reqs.clear();
        lineInfo.clear();
        keyContent.clear();
        keyFirstAt.clear();
        unknowns.clear();
        live.clear();
        unmade.clear();
        keyWhat.clear();
        dangling.clear();
        unanswered.clear();
        resent.clear();
        shownUnsaid.clear();
        newKeys.clear();
        toClose.clear();
        saidSeen = linesSeen = 0;
        pageOrder = 5;
        startTheme = qvtThemeMode();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        cash = std::make_unique<FakeCashRegister>(*backend, keys);
        cash->sequence = [this] { return ++seq; };
        backend->holdRequests(&FakeCashRegister::isCashRequest);
        connect(backend.get(), &FakeBackend::requestHeld, this, &TestCashWalk::hear);
        known.clear();
        for (qint64 id : {5, 6}) {
            cash->setOrder(walkOrderJson(id));
            known.insert(id, Order::fromApiJson(walkOrderJson(id)));
        }
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) {
            const QRegularExpressionMatch named = kNamed.match(text);
            const qint64 orderId = named.hasMatch()                ? named.captured(1).toLongLong()
                                   : state()                       ? state()->order.id
                                                                   : pageOrder;
            said.append(Said{text, orderId, ++seq});
            steps.append(u"   « %1 »"_s.arg(text));
            if (signedOut)
                faults.append(u"dit sur l'écran de connexion: "_s + text);
        });
        otherClient = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        otherClient->restoreToken(u"tok-b"_s);
        otherClient->setEntreprise(3);
        signIn();
    }

    void end()
    {
        qvtSetNoticePresenter({});
        host.reset();
        if (client)
            delete client.data();
        if (otherClient)
            delete otherClient.data();
        cash.reset();
        backend.reset();
        if (qvtThemeMode() != startTheme)
            qvtApplyTheme(startTheme);
    }

    // ---- the network --------------------------------------------------------------

    // A request of the cash register reaches the fake: it waits.
    void hear(quint64 id, const FakeRequest &request)
    {
        Req r;
        r.heldId = id;
        r.request = request;
        r.token = tokenOf(request);
        r.ours = r.token == ourToken();
        r.at = ++seq;
        r.step = stepNo;
        r.key = FakeCashRegister::keyOf(request);
        r.content = FakeCashRegister::contentOf(request);
        r.orderId = FakeCashRegister::orderOf(request);
        r.recording = FakeCashRegister::isRecording(request);
        r.read = FakeCashRegister::isRead(request);
        reqs.insert(r.heldId, r);
        live.append(r.heldId);
        steps.append(u"   → #%1 %2%3 R%4%5"_s.arg(id)
                         .arg(r.read ? u"lecture"_s : r.recording ? u"enregistrement"_s : u"devis"_s)
                         .arg(r.ours ? QString() : u" (autre caisse)"_s)
                         .arg(r.orderId)
                         .arg(r.recording ? u" "_s + r.content.left(120) + u" clé "_s + r.key.left(8) : QString()));
        if (!r.recording || r.key.isEmpty())
            return;
        // A key goes with one content only, whoever sends it.
        if (const auto first = keyContent.constFind(r.key); first == keyContent.constEnd())
            keyContent.insert(r.key, r.content);
        else if (*first != r.content)
            faults.append(u"la clé %1 est repartie avec un autre contenu"_s.arg(r.key));
        if (r.ours && unanswered.contains(r.key))
            resent.insert(r.key);
        if (!r.ours || keyFirstAt.contains(r.key))
            return;
        keyFirstAt.insert(r.key, r.at);
        const QJsonObject body = request.json().toObject();
        keyWhat.insert(r.key, Content{r.orderId, body.value(u"operation"_s).toString() == u"refund",
                                     r.request.path.endsWith(u"ajax.php"_s)
                                         ? std::llround(request.formValue(u"amount_specific"_s).toDouble() * 100.0)
                                         : std::llround(body.value(u"amount"_s).toDouble() * 100.0)});
        unmade.insert(r.key, keyWhat.value(r.key));
        newKeys.append(r.heldId);
    }

    // A request that is not the till's (another till, or a session signed
    // out) would make a line of the kind and amount of one of the till's
    // whose outcome it cannot know yet: the one case no till can tell apart.
    // Sent by the till in its current session: what it answers for.
    bool isOurs(const Req &r) const { return r.token == ourToken(); }
    bool isOurs(const LineInfo &line) const { return line.token == ourToken(); }

    bool blurs(const Req &r) const
    {
        if (isOurs(r) || !r.recording)
            return false;
        const QJsonObject body = r.request.json().toObject();
        const bool refund = body.value(u"operation"_s).toString() == u"refund";
        const qint64 cents = std::llround(body.value(u"amount"_s).toDouble() * 100.0);
        // Ours of that content whose key made no line yet, or was sent without
        // an answer and that send is yet to reach the backend, if ever: the
        // till looks for its line.
        const auto same = [&](const Content &mine) {
            return mine.orderId == r.orderId && mine.refund == refund && mine.cents == cents;
        };
        if (std::any_of(unmade.begin(), unmade.end(), same))
            return true;
        for (auto it = dangling.cbegin(); it != dangling.cend(); ++it) {
            if (it.value() > 0 && same(keyWhat.value(it.key())))
                return true;
        }
        // Sent again after an unanswered send: the till looks for a second
        // line (a backend that ignores keys may record both) until it shows.
        for (const QString &key : resent) {
            if (same(keyWhat.value(key))
                && std::count_if(cash->lines().begin(), cash->lines().end(),
                                 [&](const FakeCashRegister::Line &l) { return l.key == key; })
                       < 2)
                return true;
        }
        return false;
    }

    // The request reaches the backend now; the lines it makes are noted.
    FakeReply reach(Req &r, bool late)
    {
        if (late && isOurs(r) && r.recording && dangling.contains(r.key))
            --dangling[r.key];
        r.routed = true;
        if (blurs(r))
            return gatewayPage(502);
        const qsizetype before = cash->lines().size();
        FakeReply reply = backend->route(r.request);
        for (qsizetype i = before; i < cash->lines().size(); ++i) {
            lineInfo.insert(cash->lines().at(i).id, LineInfo{r.heldId, r.token, late});
            unmade.remove(cash->lines().at(i).key);
        }
        forget(r);
        return reply;
    }

    // A request neither waiting for its answer nor still to reach the backend.
    void forget(const Req &r)
    {
        if (!r.pending && (!r.landsLater || r.routed))
            live.removeOne(r.heldId);
    }

    void deliver(Req &r, const FakeReply &reply)
    {
        steps.append(u"   ← #%1 %2%3"_s.arg(r.heldId).arg(reply.status).arg(reply.dropAfterHeaders ? u" coupée"_s : QString()));
        r.pending = false;
        forget(r);
        const bool sent = backend->answerHeld(r.heldId, reply);
        if (!isOurs(r))
            return;
        if (r.recording && leavesUnknown(reply) && sent)
            unknowns.append(Unknown{r.orderId, r.key, ++seq});
        if (r.recording && leavesUnknown(reply) && !r.routed)
            ++dangling[r.key];
        if (r.recording && leavesUnknown(reply))
            unanswered.insert(r.key);
        if (!sent)
            return;
        // The lines the till now sees: each must be said by the end of the step.
        for (qint64 id : linesShownBy(reply)) {
            auto it = lineInfo.find(id);
            if (it == lineInfo.end() || !isOurs(*it) || it->shownAt >= 0)
                continue;
            const Req &maker = reqs[it->madeBy];
            if (maker.pending && maker.heldId != r.heldId)
                continue; // its own answer is still to come
            it->shownAt = ++seq;
            shownUnsaid.insert(id);
        }
    }

    Req *pickPending(const Step &step)
    {
        QList<Req *> pending;
        for (quint64 id : std::as_const(live)) {
            Req &r = reqs[id];
            if (r.pending && !r.landsLater)
                pending.append(&r);
        }
        if (pending.isEmpty())
            return nullptr;
        if (step.text == u"dernière lecture")
            std::reverse(pending.begin(), pending.end());
        if (step.text.contains(u"lecture"_s) || step.text == u"paiement") {
            for (Req *r : pending) {
                if (isOurs(*r) && (step.text == u"paiement" ? r->recording : r->read))
                    return r;
            }
            return nullptr;
        }
        return pending.at(step.arg % pending.size());
    }

    void network(const Step &step)
    {
        Req *r = pickPending(step);
        if (!r)
            return;
        switch (step.net) {
        case Net::Answer:
            deliver(*r, reach(*r, false));
            break;
        case Net::Lose:
            deliver(*r, lostAnswer(step.arg, reach(*r, false)));
            break;
        case Net::Fail:
            deliver(*r, gatewayPage(502));
            break;
        case Net::Refuse:
            deliver(*r, r->recording && !blurs(*r) ? cash->refuse(r->request) : gatewayPage(503));
            break;
        case Net::Later:
            r->landsLater = true;
            r->landStep = stepNo + qMax(1, step.arg);
            deliver(*r, gatewayPage(504));
            break;
        case Net::Hold:
            break;
        }
    }

    // Requests whose time came reach the backend; pending ones that waited too
    // long, or that would fill the client's connections, are answered.
    void timePasses()
    {
        QHash<QString, int> waiting;
        for (quint64 id : QList<quint64>(live)) {
            Req &r = reqs[id];
            if (r.landsLater && !r.routed && r.landStep <= stepNo) {
                steps.append(u"   (la requête #%1 atteint le serveur)"_s.arg(r.heldId));
                reach(r, true);
            } else if (r.pending && !r.landsLater && (++waiting[r.token] > 3 || stepNo - r.step > 60)) {
                steps.append(u"   (réponse à la requête #%1)"_s.arg(r.heldId));
                deliver(r, reach(r, false));
            }
        }
    }

    void drain()
    {
        for (int round = 0; round < 50 && !live.isEmpty(); ++round) {
            for (quint64 id : QList<quint64>(live)) {
                Req &r = reqs[id];
                if (r.landsLater && !r.routed)
                    reach(r, true);
                else if (r.pending && !r.landsLater)
                    deliver(r, reach(r, false));
            }
            settle();
        }
    }

    static int inFlight(const QVTMobileApiClient *c)
    {
        int n = 0;
        if (!c || c->isDisposed())
            return 0;
        for (QNetworkReply *reply : c->httpClient()->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
            n += reply->isFinished() ? 0 : 1;
        return n;
    }

    int heldFor(const QString &token) const
    {
        int n = 0;
        for (quint64 id : live) {
            const Req &r = reqs[id];
            n += r.pending && r.token == token ? 1 : 0;
        }
        return n;
    }

    // Nothing moves but the requests the walk holds.
    bool quiet() const
    {
        return inFlight(client) <= heldFor(ourToken()) && inFlight(otherClient) <= heldFor(u"tok-b"_s);
    }

    bool settle()
    {
        // Wakes the wait below now and then: a step may end without any
        // event once everything is answered.
        QTimer tick;
        tick.start(2);
        QElapsedTimer timer;
        timer.start();
        int calm = 0;
        qsizetype heard = -1;
        while (timer.elapsed() < 10000) {
            const bool still = quiet();
            QCoreApplication::processEvents(still ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qsizetype now = backend->requests().size();
            calm = still && quiet() && now == heard ? calm + 1 : 0;
            heard = now;
            if (calm >= 3)
                return true;
        }
        faults.append(u"le pas ne s'achève pas"_s);
        return false;
    }

    // ---- the till -------------------------------------------------------------------

    OrderPaymentDialog *paymentDialog() const { return host ? host->findChild<OrderPaymentDialog *>() : nullptr; }
    OrderRefundDialog *refundDialog() const { return host ? host->findChild<OrderRefundDialog *>() : nullptr; }
    OrderCashDialog *openDialog() const
    {
        if (OrderPaymentDialog *payment = paymentDialog())
            return payment;
        return refundDialog();
    }

    void closeDialog()
    {
        if (QWidget *dialog = openDialog()) {
            qvtPopDialog(dialog);
            settle();
        }
    }

    void signOutAndIn()
    {
        // As the shell does: its widgets first, then the client.
        signedOut = true;
        host.reset();
        settle();
        client->dispose();
        settle();
        ++session;
        shownUnsaid.clear();
        unknowns.clear();
        unmade.clear();
        dangling.clear();
        unanswered.clear();
        resent.clear();
        signedOut = false;
        signIn();
    }

    void otherTill(const Step &step)
    {
        if (!otherClient)
            return;
        QPointer<QVTMobileApiClient> other = otherClient;
        [](QPointer<QVTMobileApiClient> c, Step s) -> QCoro::Task<> {
            try {
                if (c)
                    co_await saveOrderPayment(*c, u"partial"_s, s.refund ? u"refund"_s : u"payment"_s, s.orderId,
                                              u"card"_s, QVTMoney::fromCents(s.cents), QVTMoney(),
                                              QUuid::createUuid().toString(QUuid::WithoutBraces));
            } catch (...) {
            }
        }(other, step);
    }

    void run(const Step &step)
    {
        steps.append(step.describe());
        ++stepNo;
        timePasses();
        settle();
        OrderLayoutLabPageState *editor = state();
        switch (step.act) {
        case Act::OpenPayment:
        case Act::OpenRefund:
            closeDialog();
            if ((editor = state()))
                qvtLaunchEditorTask(step.act == Act::OpenPayment ? editor->openPaymentModal()
                                                                 : editor->openRefundModal(),
                                    "ouverture");
            break;
        case Act::Method:
            if (OrderCashDialog *dialog = openDialog())
                dialog->setMethod(step.text);
            break;
        case Act::Amount:
            if (OrderCashDialog *dialog = openDialog()) {
                dialog->setAmountType(step.text == u"full" ? u"full"_s : u"partial"_s);
                WhiteField *field = paymentDialog() ? paymentDialog()->partialField() : refundDialog()->partialField();
                if (step.text != u"full" && field) {
                    field->editor()->setText(step.text);
                    Q_EMIT field->editor()->textEdited(step.text);
                }
            }
            break;
        case Act::Given:
            if (OrderPaymentDialog *dialog = paymentDialog()) {
                QLineEdit *given = dialog->cashFields()->controller();
                given->setText(step.text);
                Q_EMIT given->textEdited(step.text);
            }
            break;
        case Act::Select:
            if (editor) {
                for (const OrderLineItem &line : std::as_const(editor->cartItems)) {
                    if (line.id == step.arg) {
                        editor->togglePaymentLine(line);
                        break;
                    }
                }
            }
            break;
        case Act::Send:
            if (OrderPaymentDialog *dialog = paymentDialog())
                dialog->pay();
            else if (OrderRefundDialog *dialog = refundDialog())
                dialog->refund();
            break;
        case Act::Close:
            closeDialog();
            break;
        case Act::ShowOther:
            if (page) {
                pageOrder = editor->order.id == 5 ? 6 : 5;
                page->updateConfig(configFor(known.value(pageOrder)));
            }
            break;
        case Act::Theme:
            qvtApplyTheme(qvtThemeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
            if (page)
                page->restyle();
            break;
        case Act::Page:
            if (page) {
                pageOrder = editor->order.id;
                delete page.data();
            } else {
                showPage();
            }
            break;
        case Act::SignOut:
            signOutAndIn();
            break;
        case Act::OtherTill:
            otherTill(step);
            break;
        case Act::Network:
            network(step);
            break;
        case Act::Drain:
            drain();
            break;
        case Act::Reads:
            for (int round = 0; round < 20; ++round) {
                Req *r = pickPending(Step{Act::Network, u"lecture"_s});
                if (!r)
                    break;
                deliver(*r, reach(*r, false));
                settle();
            }
            break;
        }
        settle();
        check();
    }

    // ---- what the cashier was told against what the backend holds ------------------

    const FakeCashRegister::Line *lineById(qint64 id) const
    {
        for (auto it = cash->lines().crbegin(); it != cash->lines().crend(); ++it) {
            if (it->id == id)
                return &*it;
        }
        return nullptr;
    }

    // The till still awaits an answer about the order: a read, or a send with
    // the key (any send without one).
    bool awaits(qint64 orderId, const QString &key) const
    {
        for (quint64 id : live) {
            const Req &r = reqs[id];
            if (r.pending && isOurs(r) && r.orderId == orderId && (r.read || (r.recording && (key.isEmpty() || r.key == key))))
                return true;
        }
        return false;
    }

    // A notice saying a line recorded names one line of ours not said yet.
    void claim(const Said &notice)
    {
        bool refund = false;
        std::optional<qint64> cents;
        if (const QRegularExpressionMatch m = kRecorded.match(notice.text); m.hasMatch()) {
            refund = m.captured(1) == u"Remboursement";
        } else if (const QRegularExpressionMatch late = kLateRecorded.match(notice.text); late.hasMatch()) {
            refund = late.captured(1) == u"remboursement";
            if (!late.captured(3).isEmpty())
                cents = std::llround(late.captured(3).toDouble() * 100.0);
        }
        const FakeCashRegister::Line *found = nullptr;
        const auto better = [&](const FakeCashRegister::Line &line) {
            if (!found)
                return true;
            const LineInfo &a = lineInfo[line.id];
            const LineInfo &b = lineInfo[found->id];
            // A line already shown first, then the latest made.
            if ((a.shownAt >= 0) != (b.shownAt >= 0))
                return a.shownAt >= 0;
            return line.madeAt > found->madeAt;
        };
        for (const FakeCashRegister::Line &line : cash->lines()) {
            const LineInfo info = lineInfo.value(line.id);
            if (line.orderId != notice.orderId || line.refund != refund || !isOurs(info) || info.claimedAt >= 0
                || line.madeAt > notice.at || (cents && *cents != line.cents))
                continue;
            if (better(line))
                found = &line;
        }
        if (!found) {
            faults.append(u"« %1 » sans ligne faite par une de nos requêtes"_s.arg(notice.text));
            return;
        }
        lineInfo[found->id].claimedAt = notice.at;
        shownUnsaid.remove(found->id);
    }

    void told(const Said &notice)
    {
        const Word word = wordOf(notice.text);
        if (word == Word::None)
            return;
        if (word == Word::Recorded)
            claim(notice);
        for (Unknown &u : unknowns) {
            if (u.orderId != notice.orderId || u.at > notice.at)
                continue;
            u.finding = true;
            if (word != Word::Finding)
                u.finalWord = true;
        }
    }

    void check()
    {
        // What the cashier was told and the new keys that went, in order: a
        // new operation on an order goes only once the till said what became
        // of the one whose outcome it did not know.
        QSet<qint64> recordedNow;
        qsizetype next = 0;
        while (saidSeen < said.size() || next < newKeys.size()) {
            if (next < newKeys.size()
                && (saidSeen == said.size() || reqs[newKeys.at(next)].at < said.at(saidSeen).at)) {
                const Req &r = reqs[newKeys.at(next++)];
                for (const Unknown &u : std::as_const(unknowns)) {
                    if (u.orderId == r.orderId && !u.finalWord && u.at < r.at)
                        faults.append(u"nouvelle clé sur R%1 sans dire ce qu'est devenue l'opération précédente (clé %2)"_s
                                          .arg(r.orderId)
                                          .arg(u.key));
                }
                continue;
            }
            const Said &notice = said.at(saidSeen++);
            told(notice);
            if (kRecorded.match(notice.text).hasMatch())
                recordedNow.insert(notice.orderId);
        }
        newKeys.clear();

        // Every line of ours that an answer or a read showed was said.
        for (qint64 id : std::as_const(shownUnsaid)) {
            // Said once the till has every answer it awaits on the order:
            // its reads, and the sends of that line's own key.
            const FakeCashRegister::Line *line = lineById(id);
            if (!line || awaits(line->orderId, line->key))
                continue;
            faults.append(u"la ligne %1 (clé %2) est montrée à la caisse sans avoir été dite enregistrée"_s.arg(id).arg(
                reqs.value(lineInfo.value(id).madeBy).key));
        }

        // Every check of an unknown outcome says what it found.
        for (const Unknown &u : std::as_const(unknowns)) {
            if (u.finding)
                continue;
            bool readAnswered = false;
            bool readWaiting = false;
            for (auto it = reqs.cend(); it != reqs.cbegin();) {
                const Req &r = *--it;
                if (r.at < u.at)
                    break;
                if (!r.read || !isOurs(r) || r.orderId != u.orderId)
                    continue;
                (r.pending ? readWaiting : readAnswered) = true;
            }
            if (readAnswered && !readWaiting)
                faults.append(u"R%1 relue après une réponse perdue (clé %2) sans rien dire de ce qu'elle a trouvé"_s
                                  .arg(u.orderId)
                                  .arg(u.key));
        }

        // Outcomes said and checked need no more watching.
        unknowns.removeIf([](const Unknown &u) { return u.finalWord && u.finding; });

        // No dialog stays over an operation said recorded, once the till
        // awaits nothing more about its order.
        if (OrderPaymentDialog *dialog = paymentDialog(); dialog && recordedNow.contains(dialog->draft().order.id))
            toClose.append({dialog, dialog->draft().order.id});
        if (OrderRefundDialog *dialog = refundDialog(); dialog && recordedNow.contains(dialog->draft().order.id))
            toClose.append({dialog, dialog->draft().order.id});
        for (qsizetype i = 0; i < toClose.size();) {
            const auto &[dialog, orderId] = toClose.at(i);
            const bool open = dialog && (dialog == paymentDialog() || dialog == refundDialog());
            if (open && awaits(orderId, {})) {
                ++i;
                continue;
            }
            if (open)
                faults.append(u"le dialogue de R%1 reste ouvert après « enregistré »"_s.arg(orderId));
            toClose.removeAt(i);
        }

        // Nothing recorded twice: a line of ours with the content of an
        // earlier one of ours, unless that one was said before the new key
        // went, or one of the two landed late (and both are said).
        const QList<FakeCashRegister::Line> &lines = cash->lines();
        for (; linesSeen < lines.size(); ++linesSeen) {
            const FakeCashRegister::Line &line = lines.at(linesSeen);
            const LineInfo info = lineInfo.value(line.id);
            if (!isOurs(info))
                continue;
            const int went = keyFirstAt.value(line.key);
            for (qsizetype i = 0; i < linesSeen; ++i) {
                const FakeCashRegister::Line &earlier = lines.at(i);
                const LineInfo before = lineInfo.value(earlier.id);
                if (!isOurs(before) || earlier.orderId != line.orderId || earlier.refund != line.refund
                    || earlier.cents != line.cents || earlier.method != line.method
                    || earlier.givenCents != line.givenCents || earlier.items != line.items)
                    continue;
                if (info.late || before.late)
                    continue;
                if (earlier.key != line.key && before.claimedAt >= 0 && before.claimedAt < went)
                    continue;
                faults.append(u"enregistré deux fois sur R%1: clés %2 et %3"_s.arg(line.orderId).arg(earlier.key, line.key));
            }
        }
    }

    // The end of a walk: every pending request is answered and every late one
    // lands; each order is read again and something else is sent on it, so
    // that every open operation is settled; then all must have been said.
    void sweep()
    {
        steps.append(u"-- fin --"_s);
        drain();
        if (!page)
            run({Act::Page});
        for (qint64 id : {5, 6}) {
            if (state() && state()->order.id != id)
                run({Act::ShowOther});
            run({Act::Close});
            if (OrderLayoutLabPageState *editor = state()) {
                const QSet<qint64> ticked = editor->selectedPaymentLineIds;
                for (qint64 line : ticked)
                    run({Act::Select, {}, Net::Answer, int(line)});
            }
            for (const Act open : {Act::OpenPayment, Act::OpenPayment, Act::OpenRefund}) {
                if (!openDialog()) {
                    run({open});
                    drain();
                }
            }
            run({Act::Amount, u"0.01"_s});
            run({Act::Send});
            drain();
            run({Act::Close});
            run({Act::ShowOther});
            drain();
        }
        check();
        for (const Unknown &u : std::as_const(unknowns)) {
            if (!u.finalWord)
                faults.append(u"fin: rien n'a dit ce qu'est devenue l'opération de R%1 (clé %2)"_s.arg(u.orderId).arg(u.key));
        }
        // Every line of ours is said by now: reads showed them all.
        for (const FakeCashRegister::Line &line : cash->lines()) {
            const LineInfo info = lineInfo.value(line.id);
            if (isOurs(info) && info.claimedAt < 0)
                faults.append(u"fin: la ligne %1 de R%2 (clé %3) n'a jamais été dite"_s.arg(line.id).arg(line.orderId).arg(line.key));
        }
    }

    QString report(const QString &name) const
    {
        QString out = name + (keys == Keys::Honoured ? u" (clés honorées): "_s : u" (clés ignorées): "_s)
                      + faults.join(u" | "_s) + u"\nPas:\n"_s;
        int n = 0;
        for (const QString &step : steps)
            out += step.startsWith(u' ') || step.startsWith(u'-') ? step + u'\n' : u"  %1. %2\n"_s.arg(++n).arg(step);
        return out;
    }

    // ---- random steps ---------------------------------------------------------------

    int pendingCount() const
    {
        int n = 0;
        for (quint64 id : live) {
            const Req &r = reqs[id];
            n += r.pending && !r.landsLater ? 1 : 0;
        }
        return n;
    }

    Step randomStep(QRandomGenerator &random)
    {
        const auto pick = [&](const QStringList &from) { return from.at(random.bounded(int(from.size()))); };
        if (pendingCount() > 0 && random.bounded(100) < 45) {
            Step step{Act::Network};
            const int roll = random.bounded(100);
            step.net = roll < 40 ? Net::Answer
                       : roll < 55 ? Net::Lose
                       : roll < 65 ? Net::Fail
                       : roll < 70 ? Net::Refuse
                       : roll < 82 ? Net::Later
                                   : Net::Hold;
            step.arg = random.bounded(8);
            return step;
        }
        const int roll = random.bounded(100);
        // The dialog's own steps while one is open; the others now and then.
        if (openDialog() && roll < 75) {
            if (roll < 12)
                return {Act::Method, pick({u"card"_s, u"cash"_s, u"cheque_vacance"_s, u"ticket_restaurant"_s})};
            if (roll < 30) {
                QVTMoney base;
                if (const OrderPaymentDialog *dialog = paymentDialog())
                    base = dialog->draft().due;
                else if (const OrderRefundDialog *dialog = refundDialog())
                    base = dialog->draft().refundable;
                const QString share = qvtAmountText(QVTMoney::fromCents(base.roundedCents() / 2));
                return {Act::Amount, pick({u"full"_s, u"0"_s, u"0.004"_s, u"0.01"_s, u"5"_s, u"10"_s, u"12"_s,
                                           u"1000"_s, share, share})};
            }
            if (roll < 36)
                return {Act::Given, pick({u"0"_s, u"5"_s, u"50"_s, u"100"_s, u"200"_s})};
            if (roll < 70)
                return {Act::Send};
            return {Act::Close};
        }
        if (roll < 20)
            return {Act::OpenPayment};
        if (roll < 34)
            return {Act::OpenRefund};
        if (roll < 44)
            return {Act::Select, {}, Net::Answer, random.bounded(2) ? 12 : 15};
        if (roll < 56)
            return {Act::ShowOther};
        if (roll < 60)
            return {Act::Theme};
        if (roll < 64)
            return {Act::Page};
        if (roll < 66)
            return {Act::SignOut};
        if (roll < 84) {
            Step step{Act::OtherTill};
            step.orderId = random.bounded(2) ? 5 : 6;
            step.refund = random.bounded(2) == 0;
            step.cents = QList<qint64>{300, 500, 750, 1000}.at(random.bounded(4));
            return step;
        }
        Step step{Act::Network};
        step.net = Net::Answer;
        step.arg = random.bounded(8);
        return step;
    }

    void finish(const QString &name)
    {
        const QString failure = faults.isEmpty() ? QString() : report(name);
        if (failure.isEmpty() && qEnvironmentVariableIsSet("QVT_CASH_WALK_TRACE"))
            std::fputs(qPrintable(report(name)), stderr);
        end();
        if (!failure.isEmpty())
            std::fputs(qPrintable(failure), stderr); // whole: the test's message is cut
        QVERIFY2(failure.isEmpty(), qPrintable(failure.section(u'\n', 0, 0)));
    }

    void walk(quint32 seed, Keys backendKeys, int count)
    {
        begin(backendKeys);
        QRandomGenerator random(seed);
        for (int i = 0; i < count && faults.isEmpty(); ++i)
            run(randomStep(random));
        if (faults.isEmpty())
            sweep();
        finish(u"graine %1"_s.arg(seed));
    }

    void replay(const QList<Step> &sequence, Keys backendKeys)
    {
        begin(backendKeys);
        for (const Step &step : sequence) {
            run(step);
            if (!faults.isEmpty())
                break;
        }
        if (faults.isEmpty())
            sweep();
        finish(QString::fromUtf8(QTest::currentDataTag()));
    }

    static Step net(Net what, const QString &which, int arg = 0)
    {
        Step step{Act::Network, which};
        step.net = what;
        step.arg = arg;
        return step;
    }
    static Step otherTill(qint64 orderId, bool refund, qint64 cents)
    {
        Step step{Act::OtherTill};
        step.orderId = orderId;
        step.refund = refund;
        step.cents = cents;
        return step;
    }

private Q_SLOTS:
    // Fixed sequences: the ways found of announcing an operation not
    // recorded, or recording one not said. Each runs against both backends.
    void cases_data()
    {
        QTest::addColumn<QList<Step>>("sequence");
        QTest::addColumn<int>("backendKeys");
        const Step reads{Act::Reads};
        QList<QPair<const char *, QList<Step>>> rows;
        // The answer to a 10.00 card payment is lost before the backend
        // records it, which it does some steps later; the cashier changes
        // the method and presses again: another operation, sent once the
        // first one's fate was said, and the first one said when it lands.
        rows.append({"changed method after a late landing",
                     {reads, {Act::OpenPayment}, {Act::Amount, u"10"_s}, {Act::Send}, reads,
                      net(Net::Later, u"paiement"_s, 8), reads, {Act::Method, u"cash"_s}, {Act::Given, u"20"_s},
                      {Act::Send}, reads, net(Net::Answer, u"paiement"_s), reads, {Act::ShowOther}, reads,
                      {Act::ShowOther}, reads, {Act::ShowOther}, reads, {Act::ShowOther}, reads}});
        // Recorded, its answer lost; the cashier changes the amount.
        rows.append({"changed amount after a lost answer",
                     {reads, {Act::OpenPayment}, {Act::Amount, u"10"_s}, {Act::Send}, reads,
                      net(Net::Lose, u"paiement"_s), {Act::Amount, u"12"_s}, reads, {Act::Send}, reads,
                      net(Net::Answer, u"paiement"_s)}});
        // The payment fails and its check's read too; another till records a
        // line; the next opening's check finds the payments changed.
        rows.append({"check at opening finds the payments changed",
                     {reads, {Act::OpenPayment}, {Act::Amount, u"10"_s}, {Act::Send}, reads,
                      net(Net::Fail, u"paiement"_s), net(Net::Fail, u"lecture"_s), {Act::Close},
                      otherTill(5, false, 500), {Act::Drain}, {Act::OpenPayment}, reads}});
        // A retry refused after its first send went unanswered, the first
        // send landing later: on a backend that ignores keys it is recorded.
        rows.append({"refused retry after a late send",
                     {reads, {Act::OpenPayment}, {Act::Amount, u"10"_s}, {Act::Send}, reads,
                      net(Net::Later, u"paiement"_s, 5), net(Net::Fail, u"lecture"_s), {Act::Send}, reads,
                      net(Net::Refuse, u"paiement"_s), {Act::Amount, u"5"_s}, {Act::Send}, reads,
                      net(Net::Answer, u"paiement"_s), reads}});
        // Line 12 ticked; the payment of the selection is recorded, its
        // answer lost; the cashier changes the method and presses again.
        rows.append({"selection paid, answer lost, method changed",
                     {reads, {Act::Select, {}, Net::Answer, 12}, {Act::OpenPayment}, {Act::Drain}, {Act::Send},
                      reads, net(Net::Lose, u"paiement"_s), reads, {Act::Method, u"cash"_s}, {Act::Send},
                      {Act::Drain}}});
        // The same, not recorded: the other method goes with a quote of its own.
        rows.append({"selection not recorded, method changed",
                     {reads, {Act::Select, {}, Net::Answer, 12}, {Act::OpenPayment}, {Act::Drain}, {Act::Send},
                      reads, net(Net::Fail, u"paiement"_s), reads, {Act::Method, u"cash"_s}, {Act::Send},
                      {Act::Drain}}});
        // The cashier switches the theme, leaves the page and signs out while
        // a payment waits; it lands after the new session's first payment.
        rows.append({"sign out while a payment waits",
                     {reads, {Act::OpenPayment}, {Act::Send}, reads, {Act::Theme}, {Act::Page}, {Act::SignOut},
                      net(Net::Later, u""_s, 2), reads, {Act::OpenPayment}, {Act::Send}, {Act::Drain}}});
        // Recorded, its answer lost; while the check reads the order, a
        // refresh of the editor shows the line (said then), and the check's
        // own read fails (nothing more said).
        rows.append({"refresh shows the line while the check reads",
                     {reads, {Act::OpenPayment}, {Act::Amount, u"10"_s}, {Act::Send}, reads,
                      net(Net::Lose, u"paiement"_s), {Act::ShowOther}, {Act::ShowOther},
                      net(Net::Answer, u"dernière lecture"_s), net(Net::Fail, u"lecture"_s), reads}});
        // The first send lands late; the check found nothing, the payment
        // goes again with its key: a backend that ignores keys records both,
        // and both are said.
        rows.append({"retry and late send both recorded",
                     {reads, {Act::OpenPayment}, {Act::Amount, u"10"_s}, {Act::Send}, reads,
                      net(Net::Later, u"paiement"_s, 3), reads, {Act::Send}, reads, {Act::Close},
                      net(Net::Answer, u"paiement"_s), reads}});
        for (const auto &[name, sequence] : rows) {
            QTest::addRow("%s, clés honorées", name) << sequence << int(Keys::Honoured);
            QTest::addRow("%s, clés ignorées", name) << sequence << int(Keys::Ignored);
        }
    }
    void cases()
    {
        QFETCH(QList<Step>, sequence);
        QFETCH(int, backendKeys);
        replay(sequence, Keys(backendKeys));
    }

    void walks_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("backendKeys");
        QList<quint32> seeds{11u, 2718u, 31415u, 60606u};
        // QVT_CASH_WALK_SEEDS (e.g. "90210,4242") walks other seeds instead.
        const QStringList asked = qEnvironmentVariable("QVT_CASH_WALK_SEEDS").split(u',', Qt::SkipEmptyParts);
        if (!asked.isEmpty()) {
            seeds.clear();
            for (const QString &text : asked) {
                bool ok = false;
                const quint32 seed = text.trimmed().toUInt(&ok);
                if (ok)
                    seeds.append(seed);
            }
        }
        for (const quint32 seed : seeds) {
            QTest::addRow("graine %u, clés honorées", seed) << seed << int(Keys::Honoured);
            QTest::addRow("graine %u, clés ignorées", seed) << seed << int(Keys::Ignored);
        }
    }
    void walks()
    {
        QFETCH(quint32, seed);
        QFETCH(int, backendKeys);
        bool ok = false;
        const int asked = qEnvironmentVariableIntValue("QVT_CASH_WALK_STEPS", &ok);
        walk(seed, Keys(backendKeys), ok && asked > 0 ? asked : kDefaultSteps);
    }
};

QTEST_MAIN(TestCashWalk)
#include "tst_cash_walk.moc"
