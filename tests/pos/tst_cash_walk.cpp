// A walk of the till and the network. From fixed seeds, random steps of the
// cashier (the payment and refund dialogs of two orders, the editor, the
// session), of the network and of another till run over the real cash
// register (the editor state, the dialogs and their submit paths, the
// session's registry) and a backend that records each request key once and
// knows which request made each line. After every step, what the cashier was
// told must match what the backend holds. A failure prints the seed and the
// steps. QVT_CASH_WALK_STEPS runs longer walks (each seed that many steps;
// past a few thousand, raise QTEST_FUNCTION_TIMEOUT too), QVT_CASH_WALK_SEEDS
// other seeds (a comma-separated list).

#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "fake_cash_register.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cash_operations.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page_state.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Fate = FakeCashRegister::Fate;

// Order 5 and order 6: 32.50 each (2 × 10.00 + 10.00 + 2.50 of delivery).
QJsonObject walkOrderJson(qint64 id)
{
    const QJsonArray items{
        QJsonObject{{u"product_id"_s, 12}, {u"name"_s, u"Burger"_s}, {u"quantity"_s, 2}, {u"unit_price"_s, 10}},
        QJsonObject{{u"product_id"_s, 15}, {u"name"_s, u"Salade"_s}, {u"quantity"_s, 1}, {u"unit_price"_s, 10}}};
    return QJsonObject{{u"id"_s, id},           {u"reference"_s, u"R%1"_s.arg(id)}, {u"mode"_s, u"del"_s},
                       {u"type"_s, u"caisse"_s}, {u"delivery_fee"_s, 2.5},         {u"items"_s, items},
                       {u"payment_lines"_s, QJsonArray()}, {u"payment_status"_s, 0}};
}

enum class Act {
    OpenPayment, // of the order the editor shows
    OpenRefund,
    Method,      // text: the method's key
    Amount,      // text: "full" or the part typed
    Given,       // text: the cash given
    Send,
    Close,
    ShowOther,   // the editor shows the other order (as the shell last knew it)
    SignOutIn,
    NextFate,    // what befalls the next payment request (fate)
    FailRead,    // the next read of an order fails
    FailCheck,   // the read after the next payment request fails
    OtherTill,   // another till records a line: order, refund (flag), cents
    Land,        // recordings left for later land now
};

struct Step
{
    Act act;
    QString text;
    Fate fate = Fate::Answered;
    qint64 orderId = 0;
    bool refund = false;
    qint64 cents = 0;

    QString describe() const
    {
        static const char *const names[] = {"ouvrir paiement", "ouvrir remboursement", "mode", "montant",
                                            "donné", "envoyer", "fermer", "autre commande",
                                            "déconnexion et reconnexion", "sort de la requête suivante",
                                            "lecture suivante en échec", "lecture de vérification en échec",
                                            "autre caisse", "atterrissage des requêtes retardées"};
        QString out = QString::fromUtf8(names[int(act)]);
        if (!text.isEmpty())
            out += u' ' + text;
        if (act == Act::NextFate)
            out += u' ' + QString::number(int(fate));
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

const QRegularExpression kRecorded(u"^(Paiement|Remboursement) enregistré( pour la commande R(\\d+))?$"_s);
const QRegularExpression kNamed(u"commande R(\\d+)"_s);

// What ends an operation whose answer was lost: said recorded, changed,
// given up, or the backend's own refusal of a retry (the fake's words).
bool isFinalWord(const QString &text)
{
    return kRecorded.match(text).hasMatch() || text.contains(u"ont changé"_s)
           || text.contains(u"n'a pas été enregistré"_s) || text.startsWith(u"Terminal indisponible"_s)
           || text.startsWith(u"Montant invalide"_s) || text.startsWith(u"Le remboursement dépasse"_s);
}

bool isExcuse(const QString &text)
{
    return text.contains(u"ont changé"_s) || text.contains(u"impossible: réessayez"_s);
}

} // namespace

class TestCashWalk : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<FakeCashRegister> cash;
    QPointer<QVTMobileApiClient> client;
    std::unique_ptr<QWidget> host;
    QPointer<OrderLayoutLabPageState> state;
    QHash<qint64, Order> known; // the shell's copies
    QList<Said> said;
    int seq = 0;
    int session = 0;
    bool signedOut = false;
    QStringList steps;
    QStringList faults;
    QHash<QString, int> keySession;          // a key → the session that sent it
    QHash<QString, int> firstSent;           // a key → when it first went
    QHash<QString, QSet<qint64>> seenAtSend; // a key → the lines its dialog showed when it first went
    QHash<qint64, int> claimed;              // a line → when it was said recorded
    QHash<qint64, bool> unknownOutcome;      // an order → a lost answer awaits its final word
    qsizetype sentSeen = 0;
    qsizetype saidSeen = 0;
    qsizetype linesSeen = 0;
    QSet<qint64> seenByDialog;

    OrderLayoutLabPageConfig configFor(const Order &order)
    {
        OrderLayoutLabPageConfig config;
        config.order = order;
        config.client = client;
        config.onOrderUpdated = [this](const Order &o) { known[o.id] = o; };
        return config;
    }

    void signIn()
    {
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(u"tok-1"_s);
        client->setEntreprise(3);
        host = std::make_unique<QWidget>();
        host->resize(480, 360);
        host->show();
        const Order order = known.value(5);
        state = new OrderLayoutLabPageState(configFor(order), host.get());
        state->order = order;
        state->cartItems = order.items;
        state->orderMode = order.mode;
    }

    void begin()
    {
        DialogRoute::transitionMs = 0;
        said.clear();
        seq = 0;
        session = 0;
        signedOut = false;
        steps.clear();
        faults.clear();
        keySession.clear();
        firstSent.clear();
        seenAtSend.clear();
        claimed.clear();
        unknownOutcome.clear();
        sentSeen = saidSeen = linesSeen = 0;
        seenByDialog.clear();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        cash = std::make_unique<FakeCashRegister>(*backend);
        cash->sequence = [this] { return ++seq; };
        known.clear();
        for (qint64 id : {5, 6}) {
            cash->setOrder(walkOrderJson(id));
            known.insert(id, Order::fromApiJson(walkOrderJson(id)));
        }
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) {
            const QRegularExpressionMatch named = kNamed.match(text);
            const qint64 orderId = named.hasMatch() ? named.captured(1).toLongLong() : state ? state->order.id : 0;
            said.append(Said{text, orderId, ++seq});
            steps.append(u"   « %1 »"_s.arg(text));
            if (signedOut)
                faults.append(u"dit sur l'écran de connexion: "_s + text);
        });
        signIn();
    }

    void end()
    {
        qvtSetNoticePresenter({});
        host.reset();
        if (client)
            delete client.data();
        cash.reset();
        backend.reset();
    }

    OrderPaymentDialog *paymentDialog() const
    {
        return host ? host->findChild<OrderPaymentDialog *>() : nullptr;
    }
    OrderRefundDialog *refundDialog() const { return host ? host->findChild<OrderRefundDialog *>() : nullptr; }
    OrderCashDialog *openDialog() const
    {
        if (OrderPaymentDialog *payment = paymentDialog())
            return payment;
        return refundDialog();
    }

    bool quiet() const
    {
        if (!state)
            return true;
        if (const CashOperations *operations = state->cashOperations(); operations && operations->anyBusy())
            return false;
        if (state->paymentBusy || state->paymentQuoteBusy)
            return false;
        const OrderRefundDialog *refund = refundDialog();
        return !refund || !refund->busy();
    }

    // Until nothing is under way and the backend heard nothing more for a
    // few turns of the event loop.
    bool settle()
    {
        QElapsedTimer timer;
        timer.start();
        int calm = 0;
        qsizetype heard = -1;
        while (timer.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qsizetype now = backend->requests().size();
            calm = quiet() && now == heard ? calm + 1 : 0;
            heard = now;
            if (calm >= 3)
                return true;
            if (calm == 0)
                QTest::qWait(1);
            else
                QThread::usleep(300);
        }
        faults.append(u"le pas ne s'achève pas"_s);
        return false;
    }

    void closeDialog()
    {
        if (QWidget *dialog = openDialog()) {
            qvtPopDialog(dialog);
            settle();
        }
    }

    void run(const Step &step)
    {
        steps.append(step.describe());
        switch (step.act) {
        case Act::OpenPayment:
        case Act::OpenRefund:
            closeDialog();
            if (!state)
                return;
            qvtLaunchEditorTask(step.act == Act::OpenPayment ? state->openPaymentModal() : state->openRefundModal(),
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
        case Act::Send:
            if (OrderPaymentDialog *dialog = paymentDialog()) {
                seenByDialog = linesOf(dialog->draft().order);
                dialog->pay();
            } else if (OrderRefundDialog *dialog = refundDialog()) {
                seenByDialog = linesOf(dialog->draft().order);
                dialog->refund();
            }
            break;
        case Act::Close:
            closeDialog();
            break;
        case Act::ShowOther:
            if (state) {
                const qint64 other = state->order.id == 5 ? 6 : 5;
                state->updateConfig(configFor(known.value(other)));
            }
            break;
        case Act::SignOutIn:
            signedOut = true;
            client->dispose();
            settle();
            cash->landPending(true);
            host.reset();
            settle();
            ++session;
            unknownOutcome.clear();
            signedOut = false;
            signIn();
            break;
        case Act::NextFate:
            cash->fates.append(step.fate);
            break;
        case Act::FailRead:
            cash->failNextRead = true;
            break;
        case Act::FailCheck:
            cash->failReadAfterPayment = true;
            break;
        case Act::OtherTill:
            cash->recordOther(step.orderId, step.refund, step.cents);
            break;
        case Act::Land:
            cash->landPending();
            break;
        }
        settle();
        check();
    }

    static QSet<qint64> linesOf(const Order &order)
    {
        QSet<qint64> ids;
        for (const OrderPaymentLine &line : order.payment_lines)
            ids.insert(line.id);
        return ids;
    }

    const FakeCashRegister::Line *lineById(qint64 id) const
    {
        for (const FakeCashRegister::Line &line : cash->lines()) {
            if (line.id == id)
                return &line;
        }
        return nullptr;
    }

    // Every line of ours on the order, made before `at`, was said recorded
    // before it, or a check's failure or a change was said of the order
    // since its request went, or its session ended.
    void checkAllSaid(qint64 orderId, int at, const QString &when)
    {
        for (const FakeCashRegister::Line &line : cash->lines()) {
            if (line.orderId != orderId || line.madeBy.isEmpty() || line.madeAt > at)
                continue;
            if (keySession.value(line.madeBy) != session || claimed.value(line.id, at + 1) < at)
                continue;
            const int sent = firstSent.value(line.madeBy);
            const bool excused = std::any_of(said.begin(), said.end(), [&](const Said &s) {
                return s.orderId == orderId && s.at > sent && s.at < at && isExcuse(s.text);
            });
            if (!excused)
                faults.append(u"%1: la ligne %2 de R%3 (clé %4) n'a jamais été dite"_s.arg(when).arg(line.id).arg(orderId).arg(line.madeBy));
        }
    }

    // A request heard by the backend: a new key is a new operation, and
    // whatever came before it on the order was said.
    void heard(const FakeCashRegister::Sent &request)
    {
        if (firstSent.contains(request.key))
            return;
        firstSent.insert(request.key, request.at);
        keySession.insert(request.key, session);
        seenAtSend.insert(request.key, seenByDialog);
        checkAllSaid(request.orderId, request.at, u"nouvelle clé"_s);
        if (unknownOutcome.value(request.orderId))
            faults.append(u"nouvelle clé sur R%1 sans dire ce qu'est devenue l'opération précédente"_s.arg(request.orderId));
    }

    // A notice the cashier read: "enregistré" names a line of ours not said yet.
    void told(const Said &notice, QSet<qint64> &saidRecorded)
    {
        if (notice.text.endsWith(u"…"_s) && notice.text.contains(u"Vérification"_s))
            unknownOutcome.insert(notice.orderId, true);
        if (isFinalWord(notice.text))
            unknownOutcome.remove(notice.orderId);
        const QRegularExpressionMatch recorded = kRecorded.match(notice.text);
        if (!recorded.hasMatch())
            return;
        const bool refund = recorded.captured(1) == u"Remboursement";
        // The line it names: of our requests, not yet said, the latest sent.
        const FakeCashRegister::Line *found = nullptr;
        for (const FakeCashRegister::Line &line : cash->lines()) {
            if (line.orderId != notice.orderId || line.refund != refund || line.madeBy.isEmpty()
                || claimed.contains(line.id) || line.madeAt > notice.at
                || keySession.value(line.madeBy, -1) != session)
                continue;
            if (!found || firstSent.value(line.madeBy) > firstSent.value(found->madeBy))
                found = &line;
        }
        if (!found) {
            faults.append(u"« %1 » sans ligne faite par une de nos requêtes"_s.arg(notice.text));
            return;
        }
        claimed.insert(found->id, notice.at);
        saidRecorded.insert(notice.orderId);
    }

    void check()
    {
        // What the backend heard and what the cashier was told, in order.
        const QList<FakeCashRegister::Sent> &sent = cash->sent();
        QSet<qint64> saidRecorded;
        while (sentSeen < sent.size() || saidSeen < said.size()) {
            if (sentSeen < sent.size() && (saidSeen == said.size() || sent.at(sentSeen).at < said.at(saidSeen).at))
                heard(sent.at(sentSeen++));
            else
                told(said.at(saidSeen++), saidRecorded);
        }
        if (!cash->keysWithTwoBodies().isEmpty())
            faults.append(u"une clé avec deux corps: "_s + cash->keysWithTwoBodies().join(u", "_s));

        // No dialog stays over an operation said recorded.
        if (const OrderPaymentDialog *dialog = paymentDialog(); dialog && saidRecorded.contains(dialog->draft().order.id))
            faults.append(u"le dialogue de paiement reste ouvert après « enregistré »"_s);
        if (const OrderRefundDialog *dialog = refundDialog(); dialog && saidRecorded.contains(dialog->draft().order.id))
            faults.append(u"le dialogue de remboursement reste ouvert après « enregistré »"_s);

        // No operation recorded twice: a line of ours with the same content
        // as an earlier one went while that one was neither said recorded
        // nor shown by the dialog that sent it.
        const QList<FakeCashRegister::Line> &lines = cash->lines();
        for (; linesSeen < lines.size(); ++linesSeen) {
            const FakeCashRegister::Line &line = lines.at(linesSeen);
            if (line.madeBy.isEmpty())
                continue;
            const int went = firstSent.value(line.madeBy);
            for (qsizetype i = 0; i < linesSeen; ++i) {
                const FakeCashRegister::Line &earlier = lines.at(i);
                if (earlier.madeBy.isEmpty() || earlier.orderId != line.orderId || earlier.refund != line.refund
                    || earlier.cents != line.cents || earlier.method != line.method
                    || earlier.givenCents != line.givenCents)
                    continue;
                if (claimed.value(earlier.id, went + 1) < went || seenAtSend.value(line.madeBy).contains(earlier.id))
                    continue;
                faults.append(u"enregistré deux fois sur R%1: clés %2 et %3"_s.arg(line.orderId).arg(earlier.madeBy, line.madeBy));
            }
        }
    }

    // The end of a walk: each order is shown and something else is sent,
    // so that every open operation is checked; then all must have been said.
    void sweep()
    {
        cash->fates.clear();
        cash->failNextRead = false;
        cash->failReadAfterPayment = false;
        for (qint64 id : {5, 6}) {
            if (state && state->order.id != id)
                run({Act::ShowOther});
            run({Act::OpenPayment});
            if (!paymentDialog())
                run({Act::OpenRefund});
            run({Act::Amount, u"0.01"_s});
            run({Act::Send});
            run({Act::Close});
        }
        for (qint64 id : {5, 6})
            checkAllSaid(id, ++seq, u"fin"_s);
        for (auto it = unknownOutcome.constBegin(); it != unknownOutcome.constEnd(); ++it) {
            if (it.value())
                faults.append(u"fin: rien n'a dit ce qu'est devenue l'opération de R%1"_s.arg(it.key()));
        }
    }

    QString report(const QString &name) const
    {
        QString out = name + u": "_s + faults.join(u" | "_s) + u"\nPas:\n"_s;
        int n = 0;
        for (const QString &step : steps)
            out += step.startsWith(u' ') ? step + u'\n' : u"  %1. %2\n"_s.arg(++n).arg(step);
        return out;
    }

    // A random step, given what is on screen.
    Step randomStep(QRandomGenerator &random)
    {
        const auto pick = [&](const QStringList &from) { return from.at(random.bounded(int(from.size()))); };
        const int roll = random.bounded(100);
        if (roll < 10)
            return {Act::OpenPayment};
        if (roll < 16)
            return {Act::OpenRefund};
        if (roll < 24)
            return {Act::Method, pick({u"card"_s, u"cash"_s, u"cheque_vacance"_s, u"ticket_restaurant"_s})};
        if (roll < 34) {
            QVTMoney base;
            if (const OrderPaymentDialog *dialog = paymentDialog())
                base = dialog->draft().due;
            else if (const OrderRefundDialog *dialog = refundDialog())
                base = dialog->draft().refundable;
            const QString share = qvtAmountText(QVTMoney::fromCents(base.roundedCents() / 2));
            return {Act::Amount, pick({u"full"_s, u"0"_s, u"0.004"_s, u"0.01"_s, u"5"_s, u"10"_s, u"12"_s,
                                       u"1000"_s, share, share})};
        }
        if (roll < 38)
            return {Act::Given, pick({u"0"_s, u"5"_s, u"50"_s, u"100"_s})};
        if (roll < 56)
            return {Act::Send};
        if (roll < 60)
            return {Act::Close};
        if (roll < 64)
            return {Act::ShowOther};
        if (roll < 65)
            return {Act::SignOutIn};
        if (roll < 81) {
            static const QList<Fate> fates{Fate::Answered,      Fate::Lost504,    Fate::LostDropped,
                                           Fate::LostProxyPage, Fate::Lost408,    Fate::Lost429,
                                           Fate::NotRecorded5xx, Fate::RecordedLater, Fate::Refused};
            Step step{Act::NextFate};
            step.fate = fates.at(random.bounded(int(fates.size())));
            return step;
        }
        if (roll < 84)
            return {Act::FailRead};
        if (roll < 87)
            return {Act::FailCheck};
        if (roll < 93) {
            // Another till: never a line of the kind and amount of one of
            // ours whose outcome is open (that one cannot be told apart).
            Step step{Act::OtherTill};
            step.orderId = random.bounded(2) ? 5 : 6;
            step.refund = random.bounded(3) == 0;
            step.cents = QList<qint64>{300, 500, 750, 1000}.at(random.bounded(4));
            if (step.refund && cash->netPaidCents(step.orderId) < step.cents)
                step.refund = false;
            const CashOperations *operations = state ? state->cashOperations() : nullptr;
            const std::optional<CashOperation> open = operations ? operations->kept(step.orderId) : std::nullopt;
            if (cash->hasPending(step.orderId)
                || (open && (open->kind == u"refund") == step.refund && open->amount.roundedCents() == step.cents))
                return {Act::Land};
            return step;
        }
        return {Act::Land};
    }

    void walk(quint32 seed, int count)
    {
        begin();
        QRandomGenerator random(seed);
        for (int i = 0; i < count && faults.isEmpty(); ++i)
            run(randomStep(random));
        if (faults.isEmpty())
            sweep();
        const QString failure = faults.isEmpty() ? QString() : report(u"graine %1"_s.arg(seed));
        end();
        if (!failure.isEmpty())
            std::fputs(qPrintable(failure), stderr); // whole: the test's message is cut
        QVERIFY2(failure.isEmpty(), qPrintable(failure.section(u'\n', 0, 0)));
    }

    void replay(const QList<Step> &sequence)
    {
        begin();
        for (const Step &step : sequence) {
            run(step);
            if (!faults.isEmpty())
                break;
        }
        if (faults.isEmpty())
            sweep();
        const QString failure = faults.isEmpty() ? QString() : report(QString::fromUtf8(QTest::currentDataTag()));
        end();
        if (!failure.isEmpty())
            std::fputs(qPrintable(failure), stderr); // whole: the test's message is cut
        QVERIFY2(failure.isEmpty(), qPrintable(failure.section(u'\n', 0, 0)));
    }

    static Step fate(Fate f)
    {
        Step step{Act::NextFate};
        step.fate = f;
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
    // The first fixed sequences: the ways found of announcing an operation
    // not recorded, or recording one not said.
    void cases_data()
    {
        QTest::addColumn<QList<Step>>("sequence");
        // The answer to a 10.00 card payment is lost before the backend
        // records it; it records it meanwhile; the cashier changes the method
        // (or the amount) and presses again: another operation, not the
        // first one's key.
        QTest::newRow("changed method after a lost answer")
            << QList<Step>{{Act::OpenPayment}, {Act::Amount, u"10"_s}, fate(Fate::RecordedLater), {Act::Send},
                           {Act::Land},        {Act::Method, u"cash"_s}, {Act::Given, u"20"_s}, {Act::Send}};
        QTest::newRow("changed amount after a lost answer")
            << QList<Step>{{Act::OpenPayment}, {Act::Amount, u"10"_s}, fate(Fate::RecordedLater), {Act::Send},
                           {Act::Land},        {Act::Amount, u"12"_s}, {Act::Send}};
        QTest::newRow("changed refund after a lost answer")
            << QList<Step>{{Act::OpenPayment}, {Act::Send},        {Act::OpenRefund}, {Act::Amount, u"10"_s},
                           fate(Fate::RecordedLater), {Act::Send}, {Act::Land},       {Act::Amount, u"5"_s},
                           {Act::Send}};
        // The editor shows one 10.00 line, the backend holds two (another
        // till's, not seen); our payment is not recorded.
        QTest::newRow("stale copy of the payments")
            << QList<Step>{{Act::OpenPayment}, {Act::Amount, u"10"_s}, {Act::Send}, otherTill(5, false, 1000),
                           {Act::OpenPayment}, {Act::Amount, u"10"_s}, fate(Fate::NotRecorded5xx), {Act::Send}};
        // The check fails; another till records a line; the next dialog's
        // check finds the payments changed.
        QTest::newRow("check at opening finds the payments changed")
            << QList<Step>{{Act::OpenPayment}, {Act::Amount, u"10"_s}, fate(Fate::NotRecorded5xx), {Act::FailCheck},
                           {Act::Send},        {Act::Close},           otherTill(5, false, 500), {Act::OpenPayment}};
        // The refund's check fails, the refund lands, the retry's check finds
        // it recorded: the dialog closes.
        QTest::newRow("refund found recorded before a retry")
            << QList<Step>{{Act::OpenPayment}, {Act::Send},        {Act::OpenRefund}, {Act::Amount, u"10"_s},
                           fate(Fate::RecordedLater), {Act::FailCheck}, {Act::Send}, {Act::Land}, {Act::Send}};
    }
    void cases()
    {
        QFETCH(QList<Step>, sequence);
        replay(sequence);
    }

    void walks_data()
    {
        QTest::addColumn<quint32>("seed");
        // 60606: a retry refused after its first send went unanswered, that
        // first send landing later.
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
        for (const quint32 seed : seeds)
            QTest::addRow("graine %u", seed) << seed;
    }
    void walks()
    {
        QFETCH(quint32, seed);
        bool ok = false;
        const int asked = qEnvironmentVariableIntValue("QVT_CASH_WALK_STEPS", &ok);
        walk(seed, ok && asked > 0 ? asked : 1000);
    }
};

QTEST_MAIN(TestCashWalk)
#include "tst_cash_walk.moc"
