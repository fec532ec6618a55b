// The editor's cash register: payment figures and dialog, selected lines,
// refunds, the order's mode, the send to preparation, new order, deletion.

#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "order_actions_fixture.h"
#include "frame/badges.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "pos/cart_money_keypad.h"
#include "pos/cash_operations.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page.h"
#include "pos/order_editor_parts.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_panel.h"
#include "paint_checks.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "shell/home_shell.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_lock.h"
#include "shell/shell_pos_pages.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the order editor's cash register against a fake backend, checking its figures, drafts and
// dialogs for payments and refunds, payments of selected lines quoted by the back office, and the
// rule of one cash operation in flight per order. Within that rule the backend records each
// request key once. TillBackend scripts each recording request: answered, recorded behind a lost
// 504, or held until land(). This lets lost answers, reloads of the order that check them, and
// late landings be replayed in order. Most tests work on a state from stateWith rather than a
// shown page. Mode changes, sending to preparation, deletion and new orders close the file.
const QString kCashPaymentPath = FakeBackend::api(u"/order_payment.php"_s);
// The back office's endpoint. Quotes of selected lines and their payments go there as form posts,
// told apart by their "operation" field, unlike the JSON posts to the payment path.
const QString kCashAjaxPath = u"/admin/ajax.php"_s;

// Builds an order of 2 × 10.00 and 1 × 10.00 items plus 2.50 delivery, 32.50 in all. A positive
// paid adds one payment line with id 70 and sets payment_status 2; with nothing paid it is 0. For
// example, cashOrderJson(5, 10) leaves 22.50 due.
QJsonObject cashOrderJson(qint64 id, double paid = 0, const QString &type = u"caisse"_s)
{
    QJsonArray items{QJsonObject{{u"product_id"_s, 12}, {u"name"_s, u"Burger"_s}, {u"quantity"_s, 2}, {u"unit_price"_s, 10}},
                     QJsonObject{{u"product_id"_s, 15}, {u"name"_s, u"Salade"_s}, {u"quantity"_s, 1}, {u"unit_price"_s, 10}}};
    QJsonArray payments;
    if (paid > 0)
        payments.append(QJsonObject{{u"id"_s, 70}, {u"label"_s, u"CB"_s}, {u"amount"_s, paid}});
    return QJsonObject{{u"id"_s, id},          {u"reference"_s, u"R%1"_s.arg(id)}, {u"mode"_s, u"del"_s},
                       {u"type"_s, type},      {u"delivery_fee"_s, 2.5},          {u"items"_s, items},
                       {u"payment_lines"_s, payments}, {u"payment_status"_s, paid > 0 ? 2 : 0}};
}

// 2 × (1.245 + 0.115) = 2.72 and a delivery fee of 2.50, 1.00 paid: the
// sums must be made before the rounding (2.74 when each term is rounded).
QJsonObject exactOrderJson(qint64 id)
{
    // The option's price counts per unit, so each Wrap costs 1.245 + 0.115 = 1.36.
    const QJsonArray options{QJsonObject{{u"base"_s, u"Sauce"_s}, {u"value"_s, u"Curry"_s}, {u"price"_s, 0.115}}};
    const QJsonArray items{QJsonObject{{u"product_id"_s, 12}, {u"name"_s, u"Wrap"_s}, {u"quantity"_s, 2},
                                       {u"unit_price"_s, 1.245}, {u"options"_s, options}}};
    const QJsonArray payments{QJsonObject{{u"id"_s, 70}, {u"label"_s, u"CB"_s}, {u"amount"_s, 1}}};
    // Total 2.72 + 2.50 = 5.22, leaving 4.22 after the 1.00 payment.
    return QJsonObject{{u"id"_s, id},         {u"reference"_s, u"R%1"_s.arg(id)}, {u"mode"_s, u"del"_s},
                       {u"type"_s, u"caisse"_s}, {u"delivery_fee"_s, 2.5},         {u"items"_s, items},
                       {u"payment_lines"_s, payments}, {u"payment_status"_s, 2}};
}

// The text of the label that follows the one reading `text` in the widget.
QString labelAfter(const QWidget &root, const QString &text)
{
    // The match depends on the order findChildren returns: a heading's value must be the next
    // label in that order.
    const QList<QLabel *> labels = root.findChildren<QLabel *>();
    for (qsizetype i = 0; i + 1 < labels.size(); ++i) {
        if (labels[i]->text() == text)
            return labels[i + 1]->text();
    }
    // Returns an empty string when no label reads text, or when the only match is the last label.
    return {};
}

// The ways a second payment or refund could go out, or a recorded one be
// missed.
enum class CashScenario {
    // Each value picks the first answer scripted for the payment endpoint and a branch of
    // oneCashOperationPerOrder; the data rows say what each one plays.
    RefundTapOutside,
    RefundLocked,
    PaymentDuringRefund,
    Payment504,
    PaymentWithoutOrder,
    TimeoutThenRecorded,
    LateAfterMove,
    LateAfterClose,
    PaymentRefused,
    EqualShares504,
    EqualRefunds504,
    ProxyPage,
    LateRefusalAfterMove,
    SignedOut,
    OtherOrder,
};

// Builds a bare cart line with only the id, price, name and article id; figures passes articleId 0
// for its discount line.
OrderLineItem cashLine(qint64 id, double price, const QString &name = u"Plat"_s, qint64 articleId = 1)
{
    OrderLineItem line;
    line.id = id;
    line.articleId = articleId;
    line.unitPrice = price;
    line.name = name;
    return line;
}

// Order 5's till at the backend for the lost-answer sequences: its copy read
// at "/order.php", payments and refunds at "/order_payment.php", quotes and
// payments of selected lines through the back office, each request key
// recorded once. What befalls each recording request is scripted: answered,
// recorded with its answer lost (a bare 504), or held (the same, nothing recorded)
// until the test lands it, or never. `beforeRecording` runs as a recording
// request arrives, before it is handled: a held one may land first there.
// (The shared fake of the cash register has no back office and lands held
// requests only at reads; these sequences need both.)
struct TillBackend
{
    // Answered records and replies. Lost504 records but replies with a bare 504. Held504 records
    // nothing until land() and replies with the same 504.
    enum class Fate { Answered, Lost504, Held504 };
    // A recording request as the fake reads it. Amounts are in cents rounded with llround, so 32.5
    // becomes 3250 and the sums below stay whole.
    struct Recording
    {
        bool refund = false;
        qint64 cents = 0;
        QString method;
        QString key;
        QList<qint64> selected; // a payment of selected lines
    };

    // The shared fake the handlers are installed on; it counts requests and claims request keys.
    FakeBackend &backend;
    QJsonObject order = cashOrderJson(5);
    QList<Fate> fates;          // by recording request; answered beyond
    QList<qint64> quoteCents;   // the quotes' amounts, in order; 10.00 beyond
    int failReads = 0;          // the next reads answer a 500
    int answerDelayMs = 0;      // of answered recordings
    std::function<void()> beforeRecording;
    // Requests kept by Held504, in arrival order, until land() records them.
    QList<Recording> held;
    QList<Recording> lines;     // as recorded, by our requests or another till
    // The number of quotes answered so far; it indexes quoteCents and numbers the quote keys.
    int quotes = 0;
    // The id the next recorded line takes, shared by our recordings and another till's.
    qint64 nextLine = 500;
    // Maps each claimed key to the line it produced, so an answer for selected lines can give its
    // payment_id.
    QHash<QString, qint64> lineOfKey;

    static QString orderPath() { return FakeBackend::api(u"/order.php"_s); }

    // Routes order reads, the payment endpoint and the back office to this till. The handlers
    // capture this object, so it must outlive every request they answer.
    void install()
    {
        backend.on("GET", orderPath(), [this](const FakeRequest &) {
            // Each armed failing read uses up one count and answers 500 with ok false;
            // checkSaysWhatItFinds arms one to make a check fail.
            if (failReads > 0) {
                --failReads;
                return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Panne du serveur."_s}}, 500);
            }
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, order}});
        });
        backend.on("POST", kCashPaymentPath, [this](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            // Reads refund or payment from the operation field. No selected ids are set, so
            // recording() answers with the whole order and land() routes the request back to the
            // payment path.
            return recording(kCashPaymentPath, Recording{body.value(u"operation"_s).toString() == u"refund",
                                                         std::llround(body.value(u"amount"_s).toDouble() * 100),
                                                         body.value(u"payment_method"_s).toString(),
                                                         body.value(u"payment_request_key"_s).toString(),
                                                         {}});
        });
        // The selected_items form field carries a JSON array of ids, such as "[12,15]", which is
        // read into ids.
        backend.onAjax("*", u"ajax_order_payment_save.php"_s, [this](const FakeRequest &request) {
            QList<qint64> ids;
            const QJsonArray selected
                = QJsonDocument::fromJson(request.formValue(u"selected_items"_s).toUtf8()).array();
            for (const QJsonValue &id : selected)
                ids.append(id.toInteger());
            // A quote records nothing. It answers the next scripted amount (10.00 past the end of
            // quoteCents) and a key numbered after the updated count, so the first quote gets
            // "q-1".
            if (request.formValue(u"operation"_s) == u"quote_items") {
                const qint64 cents = quoteCents.value(quotes, 1000);
                ++quotes;
                return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"amount"_s, double(cents) / 100},
                                                   {u"payment_request_key"_s, u"q-%1"_s.arg(quotes)}});
            }
            // Any other operation here is a payment of the selected lines, with its amount taken
            // from amount_specific.
            return recording(kCashAjaxPath, Recording{false,
                                                      std::llround(request.formValue(u"amount_specific"_s).toDouble() * 100),
                                                      request.formValue(u"payment_method"_s),
                                                      request.formValue(u"payment_request_key"_s), ids});
        });
    }

    FakeReply recording(const QString &path, const Recording &asked)
    {
        // Runs before the fate is taken, so a held request landed here is recorded ahead of the
        // one arriving.
        if (beforeRecording)
            beforeRecording();
        const Fate fate = fates.isEmpty() ? Fate::Answered : fates.takeFirst();
        // A gateway's time-out with an empty body.
        const FakeReply lost = FakeReply::text(QByteArray(), 504, "text/html");
        // A held request is kept for land() with nothing recorded; its reply is the same empty 504
        // as a lost answer.
        if (fate == Fate::Held504) {
            held.append(asked);
            return lost;
        }
        // Lost504 and Answered both record; only their replies differ.
        record(path, asked);
        if (fate == Fate::Lost504)
            return lost;
        if (!asked.selected.isEmpty()) {
            // The back office's answer for selected lines gives the id of the line the key first
            // produced, so a repeated key answers with the same id.
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"payment_id"_s, lineOfKey.value(asked.key)},
                                               {u"is_full"_s, false}})
                .withDelay(answerDelayMs);
        }
        // Other payments and refunds are answered with the order as it now stands, the new line
        // included.
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, order}}).withDelay(answerDelayMs);
    }

    void record(const QString &path, const Recording &asked)
    {
        // A key claimed before records nothing; this keeps a retry with the same key from
        // recording twice.
        if (!backend.claimRequestKey(path, asked.key))
            return;
        // The key is inserted before addLine, which uses nextLine as the line id and then
        // increments it, so the key maps to its own line's id.
        lineOfKey.insert(asked.key, nextLine);
        addLine(asked);
        if (!asked.selected.isEmpty()) {
            // The paid selected ids join paid_product_ids, which later reads and answers then
            // carry.
            QJsonArray paid = order.value(u"paid_product_ids"_s).toArray();
            for (qint64 id : asked.selected)
                paid.append(id);
            order.insert(u"paid_product_ids"_s, paid);
        }
    }

    void addLine(const Recording &line)
    {
        // Appends the line to the order copy, then recomputes payment_status from the net in
        // cents.
        QJsonArray all = order.value(u"payment_lines"_s).toArray();
        all.append(QJsonObject{{u"id"_s, nextLine++},
                               {u"label"_s, line.refund ? u"Remboursement"_s : u"Paiement"_s},
                               {u"amount"_s, double(line.cents) / 100},
                               {u"is_refund"_s, line.refund}});
        order.insert(u"payment_lines"_s, all);
        qint64 net = 0;
        for (const QJsonValue &l : all)
            net += (l[u"is_refund"_s].toBool() ? -1 : 1) * std::llround(l[u"amount"_s].toDouble() * 100);
        // 3250 is cashOrderJson's 32.50 total: status is 1 once the net reaches it, 2 while some
        // is paid, 0 otherwise. For example, 20.00 paid and 10.00 refunded nets 1000, status 2.
        order.insert(u"payment_status"_s, net >= 3250 ? 1 : net > 0 ? 2 : 0);
        // lines holds recordings from both origins in order, and count() reads it.
        lines.append(line);
    }

    // The held requests reach the backend now.
    void land()
    {
        // held is emptied before anything is recorded, so each held request is landed once.
        const QList<Recording> landing = std::exchange(held, {});
        for (const Recording &r : landing)
            record(r.selected.isEmpty() ? kCashPaymentPath : kCashAjaxPath, r);
    }

    // Another till's line goes straight to addLine: it claims no key and maps no key, so none of
    // our keys can match it.
    void recordOther(bool refund, qint64 cents) { addLine(Recording{refund, cents, u"card"_s, {}, {}}); }

    int count(bool refund) const
    {
        // The count includes another till's lines of the same kind.
        return int(std::count_if(lines.begin(), lines.end(), [refund](const Recording &r) { return r.refund == refund; }));
    }
};

// How a given-up operation's request turns out.
enum class Landing { InTheNextAnswer, InALaterRead, InTheShellsCopy, Never, NeverReadDuringTheNext, OtherTillOtherAmount };

} // namespace

// Cash register tests. OrderActionsFixture's setUp and tearDown frame each one, and its backend,
// client, notices, updates, deleted and shown are what the checks read.
class TestCashRegister : public QObject, public OrderActionsFixture
{
    Q_OBJECT

    OrderLayoutLabPageConfig configFor(std::optional<Order> order)
    {
        OrderLayoutLabPageConfig config = OrderActionsFixture::configFor(std::move(order));
        // Deletion is allowed, so deletion rows reach the backend unless the order is paid.
        config.canDelete = true;
        return config;
    }

    // A state holding the order as its working copy, without the start-up refresh.
    std::unique_ptr<OrderLayoutLabPageState> stateWith(const Order &order)
    {
        auto state = std::make_unique<OrderLayoutLabPageState>(configFor(order));
        // The copy, cart and mode are set by hand, so no read of the order is made before the
        // test's own.
        state->order = order;
        state->cartItems = order.items;
        state->orderMode = order.mode;
        return state;
    }

    // Notices with their tones.
    QList<QVTNoticeTone> tones;
    // Installs a presenter that appends to notices and tones together, so index i of one matches
    // index i of the other.
    void hearTones()
    {
        tones.clear();
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone tone) {
            notices.append(text);
            tones.append(tone);
        });
    }
    // Returns the tone of the first notice reading text; with no such notice, indexOf gives -1 and
    // value() a default tone.
    QVTNoticeTone toneOf(const QString &text) const { return tones.value(notices.indexOf(text)); }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function, once per data row, so each row
    // starts on a fresh fixture.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void figures_data()
    {
        QTest::addColumn<QList<double>>("payments"); // negative: a refund
        QTest::addColumn<bool>("discountLine");
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("remaining");
        // The order is 20.00 and 10.00 lines plus 2.50 delivery, 32.50 due when nothing is paid.
        QTest::newRow("nothing paid") << QList<double>{} << false << qint64(3250) << qint64(3250);
        QTest::newRow("10 paid") << QList<double>{10} << false << qint64(2250) << qint64(2250);
        // 20.00 paid less 5.00 refunded nets 15.00, leaving 17.50.
        QTest::newRow("20 paid, 5 refunded") << QList<double>{20, -5} << false << qint64(1750) << qint64(1750);
        // A net below zero counts as nothing paid: the whole 32.50 remains.
        QTest::newRow("more refunded than paid") << QList<double>{5, -8} << false << qint64(3250) << qint64(3250);
        // The -3.00 discount line lowers the due to 32.50 - 3.00 - 10.00 = 19.50, while the
        // remaining payment still reads 22.50.
        QTest::newRow("discount line lowers the due only") << QList<double>{10} << true << qint64(1950) << qint64(2250);
    }
    void figures()
    {
        QFETCH(QList<double>, payments);
        QFETCH(bool, discountLine);
        QFETCH(qint64, due);
        QFETCH(qint64, remaining);
        Order order;
        order.delivery_fee = 2.5;
        QList<OrderLineItem> items{cashLine(1, 20), cashLine(2, 10)};
        if (discountLine)
            items.append(cashLine(3, -3, u"Remise 10%"_s, 0));
        qint64 id = 1;
        for (double amount : payments)
            order.payment_lines.append(OrderPaymentLine{id++, u"x"_s, std::abs(amount), amount < 0});
        QCOMPARE(qvtPaymentDue(order, items).roundedCents(), due);
        QCOMPARE(qvtRemainingPayment(order, items).roundedCents(), remaining);
        OrderRemainingPayment row(order, items, 16);
        // The row appears as soon as the order has a payment line, even when the lines net to zero
        // or less.
        QCOMPARE(row.shows(), !payments.isEmpty());
        if (row.shows())
            QCOMPARE(row.amountText(), qvtMoneyText(QVTMoney::fromCents(remaining)));
    }

    void selectableLines()
    {
        Order order = Order::fromApiJson(cashOrderJson(5));
        const OrderLineItem line = order.items[0];
        // The first line of order 5, product 12, can be selected as built.
        QVERIFY(canSelectPaymentItem(order, line));
        // Once its id is listed among paid_product_ids, the line is paid and can't be picked
        // again.
        order.paid_product_ids = QList<qint64>{12};
        QVERIFY(isPaidCartItem(order, line) && !canSelectPaymentItem(order, line));
        order.paid_product_ids.reset();
        // Each change on its own must forbid selection. The unary plus turns each captureless
        // lambda into a function pointer, so the braced list has a single element type.
        for (auto change : {+[](Order &o) { o.status = 3; }, +[](Order &o) { o.status = 7; },
                            +[](Order &o) { o.type = u"deliveroo"_s; }, +[](Order &o) { o.payment_status = 1; },
                            +[](Order &o) { o.id = 0; }}) {
            Order other = order;
            change(other);
            QVERIFY(!canSelectPaymentItem(other, line));
        }
        // A line with id 0 can't be selected either.
        QVERIFY(!canSelectPaymentItem(order, cashLine(0, 4)));
    }

    void openingRefusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<qint64>("paymentStatus");
        QTest::addColumn<QString>("notice");
        QTest::newRow("marketplace") << u"deliveroo"_s << false << qint64(0)
                                     << u"Paiement impossible pour une commande Deliveroo."_s;
        QTest::newRow("empty") << u"caisse"_s << true << qint64(0) << u"Impossible de payer une commande vide."_s;
        QTest::newRow("paid") << u"caisse"_s << false << qint64(1)
                              << u"Cette commande est déjà totalement encaissée."_s;
    }
    void openingRefusals()
    {
        QFETCH(QString, type);
        QFETCH(bool, empty);
        QFETCH(qint64, paymentStatus);
        QFETCH(QString, notice);
        Order order = Order::fromApiJson(cashOrderJson(5, 0, type));
        order.payment_status = paymentStatus;
        auto state = stateWith(order);
        // The cart is emptied while the order itself stays unchanged.
        if (empty)
            state->cartItems.clear();
        const auto draft = await(qvtPreparePaymentDraft(state.get()));
        // ok() means the preparation ran, and an empty value means no dialog opens; each refusal
        // gives exactly one notice.
        QVERIFY(draft.ok() && !*draft.value);
        QCOMPARE(notices, QStringList{notice});
    }

    void dialogAmounts()
    {
        // 10.00 paid of 32.50 leaves 22.50 due.
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5, 10)));
        const auto prepared = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(prepared.ok() && *prepared.value);
        OrderPaymentDraft draft = **prepared.value;
        QCOMPARE(draft.due, QVTMoney::fromCents(2250));
        QCOMPARE(draft.title(), u"Paiement R5 • 22.50€"_s);
        draft.amountType = u"partial"_s;
        draft.partialText = u"50"_s;
        // A part above the due is held to the due, so 50 becomes 22.50.
        QCOMPARE(draft.amount(), QVTMoney::fromCents(2250));
        draft.partialText.clear();
        // An empty part is not payable.
        QVERIFY(!draft.payable());

        OrderPaymentDialog dialog(state.get(), **prepared.value);
        dialog.setMethod(u"cash"_s);
        QLineEdit *given = dialog.cashFields()->controller();
        // Cash opens with the due written in the given field, all of it selected, so the first key
        // replaces it: 5 then 0 give 50.
        QCOMPARE(given->text(), u"22.50"_s);
        QCOMPARE(given->selectedText(), u"22.50"_s);
        QVERIFY(dialog.cashFields()->keypad()->press(u"5"_s));
        QVERIFY(dialog.cashFields()->keypad()->press(u"0"_s));
        QCOMPARE(given->text(), u"50"_s);
        // The change is 50.00 - 22.50 = 27.50.
        QCOMPARE(dialog.cashFields()->message(), u"Monnaie à rendre: 27.50€"_s);
        given->setText(u"20"_s);
        // setText emits no textEdited, so the signal is sent by hand to make the dialog recompute
        // its message.
        Q_EMIT given->textEdited(given->text());
        QCOMPARE(dialog.cashFields()->message(), u"Montant donné insuffisant"_s);
        // With too little given, pay() sends nothing and leaves the state idle.
        dialog.pay();
        QCOMPARE(backend->countTo(kCashPaymentPath), 0);
        QVERIFY(!state->paymentBusy);
    }

    // The due amount comes selected in "Montant donné": readable in both themes.
    void selectedDueIsReadable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void selectedDueIsReadable()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // The guard restores the dark theme even when a check below returns early.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5, 10)));
        const auto prepared = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(prepared.ok() && *prepared.value);
        OrderPaymentDialog dialog(state.get(), **prepared.value);
        dialog.setMethod(u"cash"_s);
        dialog.resize(520, 760);
        dialog.show();
        QLineEdit *given = dialog.cashFields()->controller();
        QTRY_VERIFY(given->isVisible());
        QCOMPARE(given->selectedText(), u"22.50"_s);
        // What the selection is drawn on: the field's fill under the bare editor.
        const QImage shot = dialog.grab(QRect(given->mapTo(&dialog, QPoint(0, 0)), given->size())).toImage();
        // A pixel near the top-right corner of the grab is taken as the fill.
        const QColor fill = shot.pixelColor(shot.width() - 2, 1);
        const QColor highlight = given->palette().color(QPalette::Highlight);
        const qreal a = highlight.alphaF();
        // The highlight is blended over the fill by its alpha; a half-transparent highlight gives
        // the average of the two colours, channel by channel.
        const QColor under = QColor::fromRgbF(highlight.redF() * a + fill.redF() * (1 - a),
                                              highlight.greenF() * a + fill.greenF() * (1 - a),
                                              highlight.blueF() * a + fill.blueF() * (1 - a));
        const QColor text = given->palette().color(QPalette::HighlightedText);
        // qvtContrast between the highlighted text and the blended colour must reach 4.5; the
        // failure message gives both colours and the figure.
        QVERIFY2(qvtContrast(text, under) >= 4.5,
                 qPrintable(u"%1 on %2: %3"_s.arg(text.name(), under.name()).arg(qvtContrast(text, under))));
    }

    void fullPaymentIsRecordedOnce()
    {
        // The backend's answer shows the 32.50 paid in full, status 1.
        QJsonObject paidOrder = cashOrderJson(5, 32.5);
        paidOrder.insert(u"payment_status"_s, 1);
        backend->on("POST", kCashPaymentPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, paidOrder}}).withDelay(100));
        // The backend's copy, read right before the payment goes.
        backend->on("GET", FakeBackend::api(u"/order.php"_s), FakeReply::json(QJsonObject{{u"order"_s, cashOrderJson(5, 0)}}));
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5, 0)));
        const auto prepared = await(qvtPreparePaymentDraft(state.get()));
        OrderPaymentDialog dialog(state.get(), **prepared.value);
        dialog.setMethod(u"cash"_s);
        dialog.cashFields()->controller()->setText(u"50"_s);
        Q_EMIT dialog.cashFields()->controller()->textEdited(u"50"_s);
        dialog.pay();
        // The state is busy at once, and the relabelled button shows it; the second pay() sends
        // nothing.
        QVERIFY(state->paymentBusy);
        QCOMPARE(dialog.payButton()->props().label, u"Enregistrement…"_s);
        dialog.pay();
        QTRY_VERIFY(!state->paymentBusy);
        QCOMPARE(backend->countTo(kCashPaymentPath), 1);
        const FakeRequest sent = backend->requestsTo(kCashPaymentPath).first();
        // Checked on the raw body as well: the amount goes out as 32.5 and the given cash as 50.
        QVERIFY(sent.body.contains("\"amount\":32.5") && sent.body.contains("\"amount_given\":50"));
        const QJsonObject body = sent.json().toObject();
        QCOMPARE(body.value(u"order_id"_s).toInteger(), 5);
        QCOMPARE(body.value(u"operation"_s).toString(), u"payment"_s);
        QCOMPARE(body.value(u"payment_method"_s).toString(), u"cash"_s);
        QCOMPARE(body.value(u"amount_type"_s).toString(), u"full"_s);
        QCOMPARE(state->order.payment_status, qint64(1));
        // A single read, the copy taken right before the payment; the order in the answer is used
        // as it comes.
        QCOMPARE(backend->countTo(FakeBackend::api(u"/order.php"_s)), 1);
        QCOMPARE(updates.size(), 2); // the copy read, then the one recorded
        QCOMPARE(notices, QStringList{u"Paiement enregistré"_s});
    }

    // The whole path on a shown page: the dialog opens over it, pays, closes.
    void paymentThroughThePage()
    {
        // Routes open and close without a transition, so the dialog appears and disappears at
        // once.
        DialogRoute::transitionMs = 0;
        QJsonObject paid = cashOrderJson(5, 32.5);
        paid.insert(u"payment_status"_s, 1);
        backend->on("GET", FakeBackend::api(u"/order.php"_s),
                    FakeReply::json(QJsonObject{{u"order"_s, cashOrderJson(5)}}));
        backend->on("POST", kCashPaymentPath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, paid}}));
        OrderLayoutLabPage page(configFor(Order::fromApiJson(cashOrderJson(5))));
        page.resize(1280, 900);
        page.show();
        qvtLaunchEditorTask(page.state()->openPaymentModal(), "paiement");
        QPointer<OrderPaymentDialog> dialog;
        QTRY_VERIFY((dialog = page.findChild<OrderPaymentDialog *>()));
        WhiteSiteDialog *frame = nullptr;
        // The dialog sits inside the frame's widget tree, and its first WhiteSiteDialog ancestor
        // is the frame.
        for (QWidget *w = dialog; w && !frame; w = w->parentWidget())
            frame = qobject_cast<WhiteSiteDialog *>(w);
        QVERIFY(frame);
        QCOMPARE(frame->findChild<PageTitle *>()->props().text, u"Paiement R5 • 32.50€"_s);
        // By card the frame fits its body within 640; cash makes it 760 high
        // with a body that takes the height, and back again.
        QCOMPARE(frame->props().maxHeight, 640.0);
        QVERIFY(!frame->props().flexibleBody);
        QVERIFY(frame->height() <= 640);
        dialog->setMethod(u"cash"_s);
        QCOMPARE(frame->props().maxHeight, 760.0);
        QVERIFY(frame->props().flexibleBody);
        QTRY_COMPARE(frame->height(), 760);
        // The headings keep their own height: the room goes below the fields.
        for (const QString &heading : {u"Mode de paiement"_s, u"Montant à encaisser"_s}) {
            QLabel *label = nullptr;
            for (QLabel *l : dialog->findChildren<QLabel *>()) {
                if (l->text() == heading)
                    label = l;
            }
            QVERIFY(label);
            QTRY_COMPARE(label->height(), label->sizeHint().height());
        }
        dialog->setMethod(u"card"_s);
        QVERIFY(!frame->props().flexibleBody);
        QTRY_VERIFY(frame->height() <= 640);
        dialog->setAmountType(u"partial"_s);
        // Partial with no part typed: the title shows 0.00.
        QCOMPARE(frame->findChild<PageTitle *>()->props().text, u"Paiement R5 • 0.00€"_s);
        dialog->setAmountType(u"full"_s);
        dialog->pay();
        // A recorded payment closes the dialog, and the QPointer clears when the dialog is
        // destroyed.
        QTRY_VERIFY(!dialog);
        QCOMPARE(backend->countTo(kCashPaymentPath), 1);
        QCOMPARE(page.state()->order.payment_status, qint64(1));
    }

    // The editor on the backend's order: every figure from exact sums.
    void exactFiguresOnThePage()
    {
        DialogRoute::transitionMs = 0;
        // The panel parts are global, so they are saved, and the guard restores them after
        // qvtInstallOrderEditorParts replaces them for this test.
        const OrderPanelParts saved = qvtOrderPanelParts();
        const auto restore = qScopeGuard([saved] { qvtOrderPanelParts() = saved; });
        qvtInstallOrderEditorParts();
        backend->on("GET", FakeBackend::api(u"/order.php"_s), FakeReply::json(QJsonObject{{u"order"_s, exactOrderJson(5)}}));
        backend->on("POST", kCashPaymentPath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, exactOrderJson(5)}}));
        OrderLayoutLabPage page(configFor(Order::fromApiJson(exactOrderJson(5))));
        page.resize(1280, 900);
        page.show();
        // A shown page reads the order once at start, unlike a state from stateWith.
        QTRY_COMPARE(backend->countTo(FakeBackend::api(u"/order.php"_s)), 1);
        OrderCartRow *row = page.findChild<OrderCartRow *>(u"cartRow_12"_s);
        QVERIFY(row);
        QCOMPARE(row->content().total, u"2.72€"_s);
        // The option's 0.115 is added to the unit price: 1.245 + 0.115 = 1.36.
        QCOMPARE(row->content().unitPrice, u"2 x 1.36€"_s);
        QCOMPARE(labelAfter(page, u"Sous-total"_s), u"2.72€"_s);
        QCOMPARE(labelAfter(page, u"Total TTC"_s), u"5.22€"_s);
        QLabel *remaining = page.findChild<QLabel *>(u"orderRemainingAmount"_s);
        QVERIFY(remaining);
        // The 5.22 total less the 1.00 paid.
        QCOMPARE(remaining->text(), u"4.22€"_s);

        qvtLaunchEditorTask(page.state()->openPaymentModal(), "paiement");
        QPointer<OrderPaymentDialog> dialog;
        QTRY_VERIFY((dialog = page.findChild<OrderPaymentDialog *>()));
        QCOMPARE(dialog->title(), u"Paiement R5 • 4.22€"_s);
        dialog->pay();
        QTRY_VERIFY(!dialog);
        const FakeRequest sent = backend->requestsTo(kCashPaymentPath).value(0);
        // The amount sent is 4.22, the exact sum, not a sum of rounded terms.
        QVERIFY2(sent.body.contains("\"amount\":4.22"), sent.body.constData());
    }

    // Amount fields refuse what leaves the money rule: the text and the
    // dialog stay as they were.
    void typedAmountsKeepTheRule()
    {
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5, 10)));
        const auto prepared = await(qvtPreparePaymentDraft(state.get()));
        OrderPaymentDialog dialog(state.get(), **prepared.value);
        dialog.setMethod(u"cash"_s);
        QLineEdit *given = dialog.cashFields()->controller();
        given->selectAll();
        // Eighteen digits are typed, and the money rule keeps the first six, "184467"; the change
        // is 184467 - 22.50 = 184444.50.
        QTest::keyClicks(given, u"184467440737095520"_s);
        QCOMPARE(given->text(), u"184467"_s);
        QCOMPARE(dialog.cashFields()->message(), u"Monnaie à rendre: 184444.50€"_s);
        // Past the point only two decimals are kept, so ".999" adds ".99".
        QTest::keyClicks(given, u".999"_s);
        QCOMPARE(given->text(), u"184467.99"_s);
        // The title follows the due, not the amount given.
        QCOMPARE(dialog.title(), u"Paiement R5 • 22.50€"_s);

        auto refundState = stateWith(Order::fromApiJson(cashOrderJson(5, 20)));
        OrderRefundDialog refund(refundState.get(), *qvtPrepareRefundDraft(refundState.get()));
        refund.setAmountType(u"partial"_s);
        // The refund part "12.345" keeps two decimals, 12.34, shown negative in the title.
        QTest::keyClicks(refund.partialField()->editor(), u"12.345"_s);
        QCOMPARE(refund.partialField()->text(), u"12.34"_s);
        QCOMPARE(refund.draft().title(), u"Remboursement R5 • -12.34€"_s);
        // A text that skipped the field still counts for nothing.
        OrderRefundDraft typed = refund.draft();
        typed.partialText = u"184467440737095520"_s;
        // A text that breaks the rule counts as a zero amount.
        QCOMPARE(typed.amount(), QVTMoney());
    }

    // The answer of a payment never comes (time-out) or the connection
    // drops: the editor reloads the order before "Payer" sends anything
    // again, and a payment the backend did record is not recorded twice.
    // A payment or refund whose answer never came: the order is reloaded
    // before anything else is sent, and a retry uses the same request key.
    void unansweredRecording_data()
    {
        QTest::addColumn<bool>("refund");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<QString>("failure");
        for (const bool refund : {false, true}) {
            const char *kind = refund ? "refund" : "payment";
            QTest::addRow("%s: recorded, answer too late", kind) << refund << true << u"API hors délai."_s;
            QTest::addRow("%s: connection dropped, nothing recorded", kind)
                << refund << false << u"Connexion API impossible."_s;
        }
    }
    void unansweredRecording()
    {
        QFETCH(bool, refund);
        QFETCH(bool, recorded);
        QFETCH(QString, failure);
        // Answers that send no headers within 400 ms fail as a time-out.
        client->headersLimit = std::chrono::milliseconds(400);
        const double paidBefore = refund ? 20 : 0;
        QJsonObject stored = cashOrderJson(5, paidBefore);
        // Reads are delayed 150 ms so the check, with its relabelled button, can be seen while it
        // runs.
        backend->on("GET", FakeBackend::api(u"/order.php"_s), [&](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{u"order"_s, stored}}).withDelay(150);
        });
        int calls = 0;
        backend->on("POST", kCashPaymentPath, [&](const FakeRequest &request) {
            // calls counts every post, and only the first one is scripted to fail.
            const bool first = calls++ == 0;
            // The first post of a dropped row records nothing. Any other post records only with a
            // new key, so a retry of the recorded row records nothing.
            if (!(first && !recorded)
                && backend->claimRequestKey(request.path, request.json()[u"payment_request_key"_s].toString())) {
                // Once recorded, a refund removes the 20.00 paid, and a payment pays the 32.50
                // with status 1.
                stored = cashOrderJson(5, refund ? 0 : 32.5);
                if (!refund)
                    stored.insert(u"payment_status"_s, 1);
            }
            FakeReply reply = FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, stored}});
            if (first && recorded)
                reply.withDelay(2000);
            // In the rows where nothing is recorded, the first post's connection drops after its
            // headers.
            if (first && !recorded)
                reply.dropAfterHeaders = true;
            return reply;
        });
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5, paidBefore)));
        const QString word = refund ? u"remboursement"_s : u"paiement"_s;
        std::optional<OrderPaymentDraft> payDraft;
        std::optional<OrderRefundDraft> refundDraft;
        std::unique_ptr<OrderPaymentDialog> payDialog;
        std::unique_ptr<OrderRefundDialog> refundDialog;
        QString key;
        SolidSiteBtn *button = nullptr;
        if (refund) {
            refundDraft = qvtPrepareRefundDraft(state.get());
            QVERIFY(refundDraft);
            key = refundDraft->paymentRequestKey;
            refundDialog = std::make_unique<OrderRefundDialog>(state.get(), *refundDraft);
            button = refundDialog->refundButton();
            refundDialog->refund();
        } else {
            const auto prepared = await(qvtPreparePaymentDraft(state.get()));
            payDraft = **prepared.value;
            key = payDraft->paymentRequestKey;
            payDialog = std::make_unique<OrderPaymentDialog>(state.get(), *payDraft);
            button = payDialog->payButton();
            payDialog->pay();
        }
        // Each draft carries its request key from the moment it is prepared.
        QVERIFY(!key.isEmpty());
        // The failure makes the editor reload the order, and paymentChecking holds while the
        // reload runs.
        QTRY_VERIFY2(state->paymentChecking(), qPrintable(notices.join(u'|') + u" calls "_s + QString::number(calls)));
        QCOMPARE(button->props().label, u"Vérification du "_s + word + u"…"_s);
        // Pressing again during the check sends nothing.
        if (refund)
            refundDialog->refund(); // nothing while the order reloads
        else
            payDialog->pay();
        QTRY_VERIFY(!state->paymentBusy && !state->paymentChecking() && !(refundDialog && refundDialog->busy()));
        // Once the check is over, no check stays pending and no cash operation is busy.
        QVERIFY(!state->cashOperations()->checkPending(5));
        QVERIFY(!state->cashOperationBusy());
        // The first notice joins the client's failure and the check's heading.
        QCOMPARE(notices.value(0), failure + u"\nVérification du "_s + word + u"…"_s);
        QCOMPARE(backend->countTo(kCashPaymentPath), 1);

        if (refund) {
            // Sent again only when nothing was recorded; either way the
            // dialog closes (recorded, or its payments changed).
            QCOMPARE(await(qvtSubmitOrderRefund(state.get(), *refundDraft)).value, std::optional<bool>(true));
        } else {
            QVERIFY(await(qvtSubmitOrderPayment(state.get(), *payDraft, {})).ok());
        }
        QCOMPARE(state->order.payment_status, qint64(refund ? 0 : 1));
        // Recorded: the reload after the lost answer says so, and so does the
        // second try; else the reload says it found nothing, and the second
        // try records it.
        QCOMPARE(notices.size(), 3);
        if (!recorded)
            QCOMPARE(notices.value(1), (refund ? u"Remboursement"_s : u"Paiement"_s)
                                           + u" non retrouvé sur la commande: vous pouvez le renvoyer."_s);
        if (recorded) {
            // The reload shows the recording: the second try sends nothing.
            QCOMPARE(backend->countTo(kCashPaymentPath), 1);
            QCOMPARE(notices.last(), u"Les paiements de la commande ont changé: vérifiez "_s
                                         + (refund ? u"le montant à rembourser."_s : u"le reste à payer."_s));
        } else {
            // Nothing was recorded: the retry goes out with the same key.
            QCOMPARE(backend->countTo(kCashPaymentPath), 2);
            const QList<FakeRequest> sent = backend->requestsTo(kCashPaymentPath);
            QCOMPARE(sent[1].json()[u"payment_request_key"_s].toString(), key);
        }
        // Only one key is ever claimed, in every row.
        QCOMPARE(backend->claimedRequestKeys(kCashPaymentPath), QStringList{key});
    }

    // Only the backend's own readable answer refuses a payment; any other
    // 4xx says nothing of what it did.
    void refusalsOfTheBackendOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("refused");
        const QByteArray json = "application/json";
        // Only the backend's JSON answer with ok false counts as a refusal; every other 4xx here
        // leaves the outcome open.
        QTest::newRow("the backend's refusal") << 409 << QByteArray(R"({"ok":false,"message":"Non."})") << json << true;
        QTest::newRow("a proxy's page") << 403 << QByteArray("<html>403 Forbidden</html>") << QByteArray("text/html")
                                        << false;
        QTest::newRow("an empty body") << 400 << QByteArray() << QByteArray("text/plain") << false;
        QTest::newRow("408") << 408 << QByteArray(R"({"message":"Délai."})") << json << false;
        QTest::newRow("429") << 429 << QByteArray(R"({"message":"Trop de requêtes."})") << json << false;
    }
    void refusalsOfTheBackendOnly()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(bool, refused);
        backend->on("POST", kCashPaymentPath, FakeReply::text(body, status, type));
        // Sent straight through the client; the error it returns is what gets classified.
        const auto sent = await(saveOrderPayment(*client, u"full"_s, u"payment"_s, 5, u"card"_s,
                                                 QVTMoney::fromCents(1000), {}, u"k"_s));
        QVERIFY(sent.error);
        QCOMPARE(qvtCashFailureOutcome(*sent.error) == CashOutcome::Refused, refused);
    }

    // One payment or refund of an order at a time, each recorded once,
    // whatever the network and the cashier do. The backend's copy of order 5
    // (32.50, 10.00 paid) records each new request key once and answers a
    // repeated key with the order as it stands (it records nothing).
    void oneCashOperationPerOrder_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::newRow("refund: dialog closed by a tap outside, reopened") << int(CashScenario::RefundTapOutside);
        QTest::newRow("refund: dialog closed by the shell's idle lock, reopened") << int(CashScenario::RefundLocked);
        QTest::newRow("payment while a refund is in flight") << int(CashScenario::PaymentDuringRefund);
        QTest::newRow("payment: 504 after the backend recorded it") << int(CashScenario::Payment504);
        QTest::newRow("payment: 2xx without an order") << int(CashScenario::PaymentWithoutOrder);
        QTest::newRow("payment: time-out, check holds, recorded afterwards, reopened")
            << int(CashScenario::TimeoutThenRecorded);
        QTest::newRow("payment: late answer after the editor moved") << int(CashScenario::LateAfterMove);
        QTest::newRow("refund: late answer after the editor closed") << int(CashScenario::LateAfterClose);
        QTest::newRow("payment: refused (4xx), tried again") << int(CashScenario::PaymentRefused);
        QTest::newRow("payment: split in equal shares, 504 after the first was recorded")
            << int(CashScenario::EqualShares504);
        QTest::newRow("refund: split in equal parts, 504 after the first was recorded")
            << int(CashScenario::EqualRefunds504);
        QTest::newRow("payment: a proxy's 4xx page, checked, tried again") << int(CashScenario::ProxyPage);
        QTest::newRow("payment: refused after the editor moved") << int(CashScenario::LateRefusalAfterMove);
        QTest::newRow("payment: session ended while in flight") << int(CashScenario::SignedOut);
        QTest::newRow("payment of order 6 while order 5's is in flight") << int(CashScenario::OtherOrder);
    }
    void oneCashOperationPerOrder()
    {
        QFETCH(int, scenario);
        const auto row = CashScenario(scenario);
        DialogRoute::transitionMs = 0;
        const QString orderPath = FakeBackend::api(u"/order.php"_s);
        const QString refundBusy = u"Un remboursement de cette commande est en cours d'enregistrement."_s;
        // Order 5 starts with 10.00 paid and 22.50 due; order 6 starts with nothing paid.
        QJsonObject stored = cashOrderJson(5, 10);
        QJsonObject stored6 = cashOrderJson(6, 0);
        qint64 nextLine = 100;
        // Appends a line, with the amount as sent, to the copy named by the body's order_id; line
        // ids start at 100.
        const auto record = [&](const QJsonObject &body) {
            const bool refund = body.value(u"operation"_s).toString() == u"refund";
            QJsonObject &order = body.value(u"order_id"_s).toInteger() == 6 ? stored6 : stored;
            QJsonArray lines = order.value(u"payment_lines"_s).toArray();
            lines.append(QJsonObject{{u"id"_s, nextLine++},
                                     {u"label"_s, refund ? u"Remboursement"_s : u"CB"_s},
                                     {u"amount"_s, body.value(u"amount"_s)},
                                     {u"is_refund"_s, refund}});
            order.insert(u"payment_lines"_s, lines);
        };
        // Payment lines of the backend's copy of order 5: payments and refunds.
        const auto storedLines = [&](bool refunds) {
            int n = 0;
            for (const QJsonValue &line : stored.value(u"payment_lines"_s).toArray())
                n += line.toObject().value(u"is_refund"_s).toBool() == refunds ? 1 : 0;
            return n;
        };
        // Each read answers with the copy its id asks for.
        backend->on("GET", orderPath, [&](const FakeRequest &request) {
            const QJsonObject order = request.queryValue(u"id"_s) == u"6" ? stored6 : stored;
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, order}});
        });
        // Slow and Recorded record. Gateway504 and WithoutOrder record too, then answer without an
        // order. Silent never answers, Refused and SlowRefused reply 409, and ProxyPage is a 403
        // page; none of these record.
        enum class Answer { Recorded, Slow, Gateway504, WithoutOrder, Silent, Refused, SlowRefused, ProxyPage };
        QList<Answer> answers; // by request; Recorded beyond the list
        backend->on("POST", kCashPaymentPath, [&](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            const Answer answer = answers.value(backend->countTo(kCashPaymentPath) - 1, Answer::Recorded);
            const bool refused = answer == Answer::Refused || answer == Answer::SlowRefused;
            // The copy changes only when a recording answer meets a key claimed for the first
            // time.
            if (answer != Answer::Silent && answer != Answer::ProxyPage && !refused
                && backend->claimRequestKey(request.path, body.value(u"payment_request_key"_s).toString()))
                record(body);
            // The answer carries the copy as it stands after recording, or unchanged for a
            // repeated key.
            const QJsonObject &order = body.value(u"order_id"_s).toInteger() == 6 ? stored6 : stored;
            const FakeReply recorded = FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, order}});
            const FakeReply refusal
                = FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Terminal indisponible."_s}}, 409);
            switch (answer) {
            case Answer::Slow:
                // Long enough for the cashier's gestures, even on a loaded
                // machine (an idle lock and its unlock among them).
                return FakeReply(recorded).withDelay(row == CashScenario::RefundLocked ? 4000 : 2000);
            case Answer::Gateway504:
                return FakeReply::text("<html>504 Gateway Time-out</html>", 504, "text/html");
            case Answer::WithoutOrder:
                return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            case Answer::Silent: {
                FakeReply silent;
                silent.neverAnswer = true;
                return silent;
            }
            case Answer::Refused:
                return refusal;
            case Answer::SlowRefused:
                return FakeReply(refusal).withDelay(2000);
            case Answer::ProxyPage:
                return FakeReply::text("<html>403 Forbidden</html>", 403, "text/html");
            case Answer::Recorded:
                break;
            }
            return recorded;
        });
        // Returns the key the i-th post carried, or an empty string when there is no such post.
        const auto keyOf = [&](int i) {
            return backend->requestsTo(kCashPaymentPath).value(i).json()[u"payment_request_key"_s].toString();
        };

        // The editor on its own, or (for the idle lock) the shell's, in a
        // window of its own as in the program.
        QTemporaryDir storeDir;
        // Only the idle-lock run touches the shared stores, so only that run resets them.
        const auto stores = qScopeGuard([row] {
            if (row != CashScenario::RefundLocked)
                return;
            QVTSecureStore::setShared(nullptr);
            QVTPreferencesStore::useFile({});
        });
        std::unique_ptr<QWidget> owner;
        QPointer<HomeShell> shell;
        if (row == CashScenario::RefundLocked) {
            // The idle-lock run needs the real shell: preferences in a temporary file, an
            // in-memory secure store, the pages installed and the shell's other reads answered.
            QVTPreferencesStore::useFile(storeDir.filePath(u"prefs.ini"_s));
            QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());
            qvtInstallPosPages();
            backend->on("POST", FakeBackend::api(u"/unlock.php"_s),
                        FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"switched"_s, false}}));
            backend->on("GET", FakeBackend::api(u"/orders.php"_s), [&](const FakeRequest &) {
                return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"orders"_s, QJsonArray{stored}}});
            });
            backend->on("GET", FakeBackend::api(u"/dashboard.php"_s), FakeReply::json(QJsonObject{{u"ok"_s, true}}));
            owner = std::make_unique<QWidget>();
            owner->resize(1300, 900);
            HomeShellConfig config;
            config.client = client;
            config.session.token = u"tok-1"_s;
            config.session.entreprise = 3;
            config.session.role = u"1"_s;
            shell = new HomeShell(config, owner.get());
            (new QVBoxLayout(owner.get()))->addWidget(shell);
            owner->show();
            // The lock's state must be loaded before the order is selected and the editor opened.
            QTRY_VERIFY_WITH_TIMEOUT(shell->state()->lock().lockStateLoaded, 5000);
            shell->state()->selectedOrder = Order::fromApiJson(cashOrderJson(5, 10));
            shell->state()->selectPage(ShellPage::OrderEditor);
            QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<OrderLayoutLabPage *>(shell->currentPage()), 5000);
            QTRY_VERIFY(backend->countTo(orderPath) >= 1);
        } else {
            owner = std::make_unique<OrderLayoutLabPage>(configFor(Order::fromApiJson(cashOrderJson(5, 10))));
            owner->resize(1280, 900);
            owner->show();
            // The editor reads order 5 once at start.
            QTRY_COMPARE(backend->countTo(orderPath), 1);
        }
        // The shell may rebuild its page, so each use asks for the current one.
        const auto currentPage = [&]() -> OrderLayoutLabPage * {
            if (shell)
                return dynamic_cast<OrderLayoutLabPage *>(shell->currentPage());
            return static_cast<OrderLayoutLabPage *>(owner.get());
        };
        // A QPointer, so it clears when its page goes, as LateAfterClose checks.
        QPointer<OrderLayoutLabPageState> state = currentPage()->state();
        const auto refundCard = [&]() -> QWidget * {
            for (OrderQuickActionCard *card : currentPage()->findChildren<OrderQuickActionCard *>()) {
                if (card->toolTip() == u"Remboursement")
                    return card;
            }
            return nullptr;
        };
        const auto payButton = [&] { return currentPage()->findChild<QWidget *>(u"orderActionPay"_s); };
        QVERIFY(refundCard());
        QVERIFY(payButton() && payButton()->isEnabled());
        const auto cashBanner = [&] {
            auto *banner = currentPage()->findChild<ModalAlertBanner *>(u"orderCashOperationNotice"_s);
            return banner ? banner->props().text : QString();
        };
        const auto tapOutside = [](QWidget *inside) {
            DialogRoute *route = DialogRoute::of(inside);
            QVERIFY(route);
            // The barrier accepts taps only once it is ready. The click lands at (2, 2) of the
            // route, outside the dialog, and closes it.
            QTRY_VERIFY(route->barrierAcceptsTaps());
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
        };
        // The dialog open on an order, among those over the window.
        const auto paymentFor = [&](qint64 orderId) -> OrderPaymentDialog * {
            // Dialogs open over the owner's window rather than inside the page, so the search
            // starts from the window.
            for (OrderPaymentDialog *dialog : owner->window()->findChildren<OrderPaymentDialog *>()) {
                if (dialog->draft().order.id == orderId)
                    return dialog;
            }
            return nullptr;
        };
        const auto typePart = [](OrderCashDialog *dialog, WhiteField *field, const QString &text) {
            dialog->setAmountType(u"partial"_s);
            QTest::keyClicks(field->editor(), text);
        };
        const auto openPayment = [&](const QString &part) {
            QPointer<OrderPaymentDialog> opened;
            qvtLaunchEditorTask(state->openPaymentModal(), "paiement");
            // QTRY_VERIFY returns without a value when it fails, so it runs inside a void lambda;
            // a failure leaves opened null for the caller to check.
            [&] { QTRY_VERIFY((opened = paymentFor(state->order.id))); }();
            if (opened && !part.isEmpty())
                typePart(opened, opened->partialField(), part);
            return opened;
        };
        const auto openRefund = [&](const QString &part) {
            QPointer<OrderRefundDialog> opened;
            qvtLaunchEditorTask(state->openRefundModal(), "remboursement");
            [&] { QTRY_VERIFY((opened = owner->window()->findChild<OrderRefundDialog *>())); }();
            if (opened && !part.isEmpty())
                typePart(opened, opened->partialField(), part);
            return opened;
        };
        QPointer<OrderRefundDialog> refund;
        QPointer<OrderPaymentDialog> payment;
        int keys = 1; // request keys the backend claimed in the end

        if (row == CashScenario::RefundTapOutside || row == CashScenario::RefundLocked
            || row == CashScenario::PaymentDuringRefund || row == CashScenario::LateAfterClose
            || row == CashScenario::EqualRefunds504) {
            // A refund row's first post gets a 504 for the split refund, otherwise an answer slow
            // enough for the gestures below. The split refund is 5.00 of the 10.00 paid.
            answers = {row == CashScenario::EqualRefunds504 ? Answer::Gateway504 : Answer::Slow};
            refund = openRefund(row == CashScenario::EqualRefunds504 ? u"5"_s : QString());
            QVERIFY(refund);
            refund->refund();
            QTRY_COMPARE(backend->countTo(kCashPaymentPath), 1);
        } else {
            if (row == CashScenario::Payment504 || row == CashScenario::EqualShares504)
                answers = {Answer::Gateway504};
            else if (row == CashScenario::PaymentWithoutOrder)
                answers = {Answer::WithoutOrder};
            else if (row == CashScenario::TimeoutThenRecorded)
                answers = {Answer::Silent};
            else if (row == CashScenario::PaymentRefused)
                answers = {Answer::Refused};
            else if (row == CashScenario::LateRefusalAfterMove)
                answers = {Answer::SlowRefused};
            else if (row == CashScenario::ProxyPage)
                answers = {Answer::ProxyPage};
            else
                answers = {Answer::Slow};
            // One second without headers turns the silent answer into a time-out.
            if (row == CashScenario::TimeoutThenRecorded)
                client->headersLimit = std::chrono::milliseconds(1000);
            // The split payment's first share is 10.00 of the 22.50 due.
            payment = openPayment(row == CashScenario::EqualShares504 ? u"10"_s : QString());
            QVERIFY(payment);
            payment->pay();
            QTRY_COMPARE(backend->countTo(kCashPaymentPath), 1);
        }

        switch (row) {
        case CashScenario::RefundTapOutside:
        case CashScenario::RefundLocked: {
            if (row == CashScenario::RefundTapOutside) {
                // Closing the dialog leaves the refund on its way.
                tapOutside(refund);
            } else {
                // The cashier steps away: the idle delay runs out.
                HomeShellState *home = shell->state();
                QDateTime now = QDateTime::currentDateTime();
                // The lock reads this clock, which captures now by reference, so moving now an
                // hour ahead makes the idle delay run out.
                home->clock = [&now] { return now; };
                home->lock().onUserInteraction(true);
                now = now.addSecs(3600);
                QVERIFY(await(home->lock().handleIdleLockTimeout()).ok());
                QVERIFY(home->lock().locked);
                QTRY_VERIFY(!refund);
                // Back, the code typed: the lock lifts over the same order.
                for (const QChar c : u"123456"_s)
                    home->lock().lockAddDigit(QString(c));
                QVERIFY(await(home->lock().unlockSession()).ok());
                home->clock = [] { return QDateTime::currentDateTime(); };
                QVERIFY(!home->lock().locked);
                QVERIFY(currentPage());
                // The editor may be a new one after the unlock, so its state is taken again; it
                // must be on the same order.
                state = currentPage()->state();
                QCOMPARE(state->order.id, 5);
            }
            QTRY_VERIFY(!refund);
            // The cashier asks again while the first refund is on its way.
            qvtLaunchEditorTask(state->openRefundModal(), "remboursement");
            // Either the opening is refused with the busy notice, or a dialog opens whose refund
            // sends nothing.
            QTRY_VERIFY(notices.contains(refundBusy) || (refund = owner->window()->findChild<OrderRefundDialog *>()));
            if (refund)
                refund->refund();
            QVERIFY(!refund);
            QCOMPARE(backend->countTo(kCashPaymentPath), 1);
            // The banner names the refund in flight, and the pay and refund actions stay off until
            // it ends.
            QCOMPARE(cashBanner(), refundBusy);
            QVERIFY(!refundCard()->isEnabled());
            QVERIFY(!payButton()->isEnabled());
            QTRY_VERIFY(notices.contains(u"Remboursement enregistré"_s));
            QTRY_VERIFY(cashBanner().isEmpty());
            QVERIFY(refundCard()->isEnabled() && payButton()->isEnabled());
            QCOMPARE(backend->countTo(kCashPaymentPath), 1);
            // One refund is recorded, though the cashier pressed twice.
            QCOMPARE(storedLines(true), 1);
            break;
        }
        case CashScenario::PaymentDuringRefund: {
            qvtLaunchEditorTask(state->openPaymentModal(), "paiement");
            QTRY_VERIFY(notices.contains(refundBusy) || (payment = paymentFor(5)));
            QVERIFY(!payment);
            // A payment dialog opened before the refund sends nothing either.
            OrderPaymentDraft draft;
            draft.order = state->order;
            draft.due = QVTMoney::fromCents(2250);
            draft.paymentRequestKey = qvtNewPaymentRequestKey();
            notices.clear();
            QVERIFY(await(qvtSubmitOrderPayment(state, draft, {})).ok());
            QCOMPARE(notices, QStringList{refundBusy});
            QCOMPARE(backend->countTo(kCashPaymentPath), 1);
            QCOMPARE(cashBanner(), refundBusy);
            QVERIFY(!payButton()->isEnabled());
            QTRY_VERIFY(notices.contains(u"Remboursement enregistré"_s));
            // Only the 10.00 paid at the start.
            QCOMPARE(storedLines(false), 1);
            QCOMPARE(storedLines(true), 1);
            break;
        }
        case CashScenario::Payment504:
        case CashScenario::PaymentWithoutOrder: {
            // The backend's copy is read again: the payment is there, and
            // said so; the dialog's amounts no longer hold.
            QTRY_VERIFY(!payment);
            QCOMPARE(backend->countTo(orderPath), 3); // the page's, the payment's baseline, the check
            QVERIFY(notices.contains(u"Paiement enregistré pour la commande R5"_s));
            if (row == CashScenario::PaymentWithoutOrder)
                QCOMPARE(notices.value(0), u"Réponse API invalide.\nVérification du paiement…"_s);
            QCOMPARE(backend->countTo(kCashPaymentPath), 1);
            // The 10.00 from the start, and the payment recorded behind the lost answer.
            QCOMPARE(storedLines(false), 2);
            QCOMPARE(state->order.payment_lines.size(), 2);
            QTRY_VERIFY(!state->cashOperationBusy());
            break;
        }
        case CashScenario::EqualShares504:
        case CashScenario::EqualRefunds504: {
            // The first share's answer is lost; the check finds it recorded.
            const bool refunds = row == CashScenario::EqualRefunds504;
            const QString said = refunds ? u"Remboursement enregistré"_s : u"Paiement enregistré"_s;
            QTRY_VERIFY(!payment && !refund);
            QCOMPARE(notices.last(), said + u" pour la commande R5"_s);
            // For refunds, the first share; for payments, the 10.00 from the start plus the first
            // share.
            QCOMPARE(storedLines(refunds), refunds ? 1 : 2);
            QTRY_VERIFY(!state->cashOperationBusy());
            // The second, equal share is an operation of its own.
            if (refunds) {
                refund = openRefund(u"5"_s);
                QVERIFY(refund);
                refund->refund();
            } else {
                payment = openPayment(u"10"_s);
                QVERIFY(payment);
                payment->pay();
            }
            QTRY_VERIFY(!payment && !refund);
            QCOMPARE(backend->countTo(kCashPaymentPath), 2);
            // Each share has its own key.
            QVERIFY(keyOf(1) != keyOf(0));
            QCOMPARE(storedLines(refunds), refunds ? 2 : 3);
            QCOMPARE(notices.last(), said);
            // Either the starting payment plus two payment shares, or the starting payment plus
            // two refund parts: three lines both ways.
            QCOMPARE(state->order.payment_lines.size(), 3);
            keys = 2;
            break;
        }
        case CashScenario::ProxyPage: {
            // A page of something in between says nothing of the backend:
            // the order is read again before anything more goes.
            QTRY_COMPARE(backend->countTo(orderPath), 3);
            QTRY_VERIFY(!state->paymentBusy && !state->cashOperationBusy());
            QVERIFY(payment);
            // The 403 page recorded nothing, leaving only the line from the start.
            QCOMPARE(storedLines(false), 1);
            // Nothing recorded: the retry goes with the same key.
            payment->pay();
            QTRY_VERIFY(!payment);
            QCOMPARE(backend->countTo(kCashPaymentPath), 2);
            QCOMPARE(keyOf(1), keyOf(0));
            QCOMPARE(storedLines(false), 2);
            break;
        }
        case CashScenario::TimeoutThenRecorded: {
            QTRY_VERIFY(notices.contains(u"API hors délai.\nVérification du paiement…"_s));
            QTRY_VERIFY(!state->paymentBusy && !state->cashOperationBusy());
            // The check found nothing yet: the dialog stays.
            QCOMPARE(backend->countTo(orderPath), 3);
            QVERIFY(payment);
            QCOMPARE(storedLines(false), 1);
            // The slow backend records the first request only now.
            QVERIFY(backend->claimRequestKey(kCashPaymentPath, keyOf(0)));
            record(backend->requestsTo(kCashPaymentPath).value(0).json().toObject());
            // The cashier closes the dialog and pays the same amount again:
            // as far as the editor knows, a retry.
            tapOutside(payment);
            QTRY_VERIFY(!payment);
            payment = openPayment({});
            QVERIFY(payment);
            payment->pay();
            QTRY_VERIFY(!payment);
            QCOMPARE(backend->countTo(kCashPaymentPath), 2);
            // The same content goes out with the same key, and the backend claims nothing new, so
            // no third line appears.
            QCOMPARE(keyOf(1), keyOf(0));
            QCOMPARE(storedLines(false), 2);
            QCOMPARE(notices.last(), u"Paiement enregistré"_s);
            QCOMPARE(state->order.payment_lines.size(), 2);
            break;
        }
        case CashScenario::LateAfterMove:
        case CashScenario::LateRefusalAfterMove: {
            // The page is shown another order while order 5's payment is still slow.
            currentPage()->updateConfig(configFor(Order::fromApiJson(cashOrderJson(6, 0))));
            QCOMPARE(state->order.id, 6);
            if (row == CashScenario::LateRefusalAfterMove) {
                QTRY_VERIFY(notices.contains(u"Terminal indisponible pour la commande R5"_s));
                // A refusal claims no key.
                keys = 0;
            } else {
                QTRY_VERIFY(notices.contains(u"Paiement enregistré pour la commande R5"_s));
                // Order 5's recorded copy still reaches the fixture's updates while the editor
                // shows order 6.
                QVERIFY(std::any_of(updates.begin(), updates.end(),
                                    [](const Order &o) { return o.id == 5 && o.payment_lines.size() == 2; }));
                QTRY_VERIFY(!payment);
            }
            QCOMPARE(state->order.id, 6);
            // Order 6's payments are left alone.
            QVERIFY(state->order.payment_lines.isEmpty());
            break;
        }
        case CashScenario::PaymentRefused: {
            // Refused: nothing was recorded, the key is spent; the dialog
            // stays and the next try is a payment of its own.
            QTRY_VERIFY(notices.contains(u"Terminal indisponible."_s));
            QTRY_VERIFY(!state->paymentBusy);
            QVERIFY(payment);
            QCOMPARE(backend->countTo(orderPath), 2); // the baseline only: a refusal needs no check
            payment->pay();
            QTRY_VERIFY(!payment);
            QCOMPARE(backend->countTo(kCashPaymentPath), 2);
            // A refused key is spent, so the retry is a new payment with a new key.
            QVERIFY(keyOf(1) != keyOf(0));
            QCOMPARE(storedLines(false), 2);
            break;
        }
        case CashScenario::LateAfterClose: {
            owner.reset(); // the shell builds a new editor for the next order
            // The QPointer clears with the page.
            QVERIFY(!state);
            QTRY_VERIFY(notices.contains(u"Remboursement enregistré pour la commande R5"_s));
            // The refund still reaches updates as order 5's copy.
            QVERIFY(std::any_of(updates.begin(), updates.end(), [](const Order &o) {
                return o.id == 5 && !o.payment_lines.isEmpty() && o.payment_lines.last().isRefund;
            }));
            break;
        }
        case CashScenario::SignedOut: {
            // Signing out (or switching establishment) closes the session's
            // client: its request ends, and nothing of it is said.
            QVERIFY(notices.isEmpty());
            // dispose() ends the session's client, and the pointer to it clears.
            client->dispose();
            QTRY_VERIFY(!client);
            QTRY_VERIFY(!state->paymentBusy);
            QCOMPARE(notices, QStringList());
            QCOMPARE(backend->countTo(orderPath), 2); // the page's and the baseline: no check
            break;
        }
        case CashScenario::OtherOrder: {
            // The editor moves to order 6 while order 5's payment is on its
            // way: order 6 is paid meanwhile.
            currentPage()->updateConfig(configFor(Order::fromApiJson(stored6)));
            QCOMPARE(state->order.id, 6);
            QTRY_VERIFY(payButton()->isEnabled());
            QPointer<OrderPaymentDialog> sixth = openPayment({});
            QVERIFY(sixth);
            sixth->pay();
            QTRY_VERIFY(!sixth);
            QCOMPARE(backend->countTo(kCashPaymentPath), 2);
            QCOMPARE(backend->requestsTo(kCashPaymentPath).value(1).json()[u"order_id"_s].toInteger(), 6);
            // The editor shows order 6's single line, while order 5's recording is said by notice
            // only.
            QCOMPARE(state->order.payment_lines.size(), 1);
            QTRY_VERIFY(notices.contains(u"Paiement enregistré pour la commande R5"_s));
            QCOMPARE(storedLines(false), 2);
            // Order 5's key and order 6's key.
            keys = 2;
            break;
        }
        }
        // The number of keys claimed in the end, each claimed once.
        QCOMPARE(backend->claimedRequestKeys(kCashPaymentPath).size(), keys);
    }

    // A key goes with one content only: a retry of the open operation takes
    // its key; another content gets a key of its own, except a payment of
    // selected lines, whose key is the back office's quote and goes again
    // only with the same body.
    void keysFollowTheContent()
    {
        CashOperations operations;
        const CashOperation sent{.orderId = 5, .kind = u"payment"_s, .method = u"card"_s,
                                 .amountType = u"partial"_s, .amount = QVTMoney::fromCents(1000),
                                 .requestKey = u"k-1"_s};
        // keep() stores order 5's open operation with its key.
        operations.keep(sent);
        // For the same content, the kept key wins over the one offered.
        QCOMPARE(operations.keyFor(sent, u"k-2"_s), u"k-1"_s);
        CashOperation cash = sent;
        cash.method = u"cash"_s;
        cash.given = QVTMoney::fromCents(2000);
        // Cash with 20.00 given is another content, so it takes the key offered.
        QCOMPARE(operations.keyFor(cash, u"k-2"_s), u"k-2"_s);
        // When another content is offered the kept key, keyFor makes a fresh one rather than reuse
        // k-1.
        const QString renewed = operations.keyFor(cash, u"k-1"_s);
        QVERIFY(!renewed.isEmpty() && renewed != u"k-1"_s);
        // giveUp returns the kept operation and moves it to order 5's given-up list.
        QCOMPARE(operations.giveUp(5, sent.paymentsBefore)->requestKey, u"k-1"_s);
        QVERIFY(!operations.kept(5));
        QCOMPARE(operations.givenUp(5).size(), 1);
        QVERIFY(operations.keyFor(sent, u"k-1"_s) != u"k-1"_s); // given up: spent, even for the same body

        const CashOperation quoted{.orderId = 6, .kind = u"payment"_s, .method = u"card"_s,
                                   .amount = QVTMoney::fromCents(1000), .selectedIds = {12}, .requestKey = u"q-1"_s};
        operations.keep(quoted);
        // Settled as refused, while the quote's key stays tied to this content.
        operations.settle(6, u"q-1"_s); // refused
        // The same body may go out again with its quote's key.
        QCOMPARE(operations.keyFor(quoted, u"q-1"_s), u"q-1"_s);
        CashOperation quotedCash = quoted;
        quotedCash.method = u"cash"_s;
        // Another method on the same lines gets no key at all.
        QCOMPARE(operations.keyFor(quotedCash, u"q-1"_s), QString());
    }

    // A payment or refund given up after a lost answer may still reach the
    // backend: the next answer, or any later read of the order, that shows
    // its line says so, once and in the warning tone, so that the cashier can
    // refund one. A line it cannot be (none landed, the next one's own while
    // its answer is on its way, another amount) is not said as ours.
    void givenUpOperationLandingLate_data()
    {
        QTest::addColumn<bool>("refund");
        QTest::addColumn<int>("landing");
        for (const bool refund : {false, true}) {
            const char *kind = refund ? "refund" : "payment";
            QTest::addRow("%s: lands before the next one, said by its answer", kind)
                << refund << int(Landing::InTheNextAnswer);
            QTest::addRow("%s: lands after the next one, said by a later read", kind)
                << refund << int(Landing::InALaterRead);
            QTest::addRow("%s: lands after the next one, said by the shell's live copy", kind)
                << refund << int(Landing::InTheShellsCopy);
            QTest::addRow("%s: never lands", kind) << refund << int(Landing::Never);
            QTest::addRow("%s: never lands, the order read while the next one's answer is on its way", kind)
                << refund << int(Landing::NeverReadDuringTheNext);
            QTest::addRow("%s: another till's line of another amount", kind)
                << refund << int(Landing::OtherTillOtherAmount);
        }
    }
    void givenUpOperationLandingLate()
    {
        QFETCH(bool, refund);
        QFETCH(int, landing);
        const auto row = Landing(landing);
        hearTones();
        TillBackend till{*backend};
        // Refund rows start with 20.00 paid, so there is something to refund.
        till.order = cashOrderJson(5, refund ? 20 : 0);
        till.install();
        auto state = stateWith(Order::fromApiJson(till.order));
        std::optional<OrderPaymentDraft> payment;
        std::optional<OrderRefundDraft> refunding;
        if (refund) {
            refunding = qvtPrepareRefundDraft(state.get());
            QVERIFY(refunding);
            // 10.00 either way.
            refunding->amountType = u"partial"_s;
            refunding->partialText = u"10"_s;
        } else {
            const auto prepared = await(qvtPreparePaymentDraft(state.get()));
            QVERIFY(prepared.ok() && *prepared.value);
            payment = **prepared.value;
            payment->amountType = u"partial"_s;
            payment->partialText = u"10"_s;
        }
        // Sends the same draft each time, as the same dialog would.
        const auto submit = [&]() -> QCoro::Task<> {
            if (refund)
                co_await qvtSubmitOrderRefund(state.get(), *refunding);
            else
                co_await qvtSubmitOrderPayment(state.get(), *payment, {});
        };
        // 10.00 by card: its answer is lost, nothing is recorded yet.
        till.fates = {TillBackend::Fate::Held504};
        // The card operation is held, and the submit still ends ok.
        QVERIFY(await(submit()).ok());
        QCOMPARE(till.held.size(), 1);
        QVERIFY(till.lines.isEmpty());

        // The same dialog, now in cash: the card is given up, the cash goes.
        if (refund) {
            // Only the method changes, but that makes a new content, so the card operation is
            // given up.
            refunding->method = u"cash"_s;
        } else {
            payment->method = u"cash"_s;
            payment->givenText = u"10"_s;
        }
        bool landFirst = row == Landing::InTheNextAnswer;
        // Runs as the cash post arrives. For InTheNextAnswer the held card lands just before it,
        // so the cash answer shows both lines; exchange makes it fire once.
        till.beforeRecording = [&] {
            if (std::exchange(landFirst, false))
                till.land();
        };
        if (row == Landing::NeverReadDuringTheNext) {
            // The cash answer takes 300 ms; a read made meanwhile already shows the cash line,
            // which must not be taken for the card's.
            till.answerDelayMs = 300;
            auto running = submit();
            // The cash line is recorded while its answer is still on the way.
            QTRY_COMPARE(till.lines.size(), 1);
            QVERIFY(await(state->refreshLabOrderFromApi()).ok());
            QVERIFY(await(std::move(running)).ok());
        } else {
            QVERIFY(await(submit()).ok());
        }
        if (row == Landing::InALaterRead || row == Landing::InTheShellsCopy)
            till.land();
        if (row == Landing::InTheShellsCopy) {
            // The live refresh hands the editor the shell's new copy.
            state->updateConfig(configFor(Order::fromApiJson(till.order)));
            QVERIFY2(notices.last().contains(u"finalement"_s), qPrintable(notices.last()));
        }
        if (row == Landing::OtherTillOtherAmount)
            till.recordOther(refund, 500);
        // Later reads of the order; the second says nothing more.
        QVERIFY(await(state->refreshLabOrderFromApi()).ok());
        QVERIFY(await(state->refreshLabOrderFromApi()).ok());

        const QString word = refund ? u"remboursement"_s : u"paiement"_s;
        const QString givenUp = u"Le "_s + word + u" précédent de la commande R5 n'a pas été enregistré."_s;
        const QString late
            = u"Le "_s + word + u" précédent de la commande R5 a finalement été enregistré (10.00€ Carte)."_s;
        const bool landed
            = row == Landing::InTheNextAnswer || row == Landing::InALaterRead || row == Landing::InTheShellsCopy;
        // Lines of this kind: the cash one alone, or the cash one plus the card's or the other
        // till's.
        QCOMPARE(till.count(refund), landed || row == Landing::OtherTillOtherAmount ? 2 : 1);
        // Said at most once, however many reads show it.
        QCOMPARE(notices.count(late), landed ? 1 : 0);
        QVERIFY2(notices.contains(givenUp), qPrintable(notices.join(u" | "_s)));
        // A failure, told in the warning tone (not the success green).
        QCOMPARE(toneOf(givenUp), QVTNoticeTone::warning);
        if (landed)
            QCOMPARE(toneOf(late), QVTNoticeTone::warning);
        if (row == Landing::InTheNextAnswer) {
            // The cash one's answer says both: its own recording, then the card.
            QCOMPARE(notices.value(notices.indexOf(late) - 1),
                     refund ? u"Remboursement enregistré"_s : u"Paiement enregistré"_s);
        }
        // The editor's copy holds every line the till has, plus the starting 20.00 in refund rows.
        QCOMPARE(state->order.payment_lines.size(), (refund ? 1 : 0) + till.lines.size());
        // A landed operation leaves the given-up list, and one never seen stays in it.
        QVERIFY(state->cashOperations()->givenUp(5).size() == (landed ? 0 : 1));
    }

    // Every finding of a check is said when it is found: nothing found is
    // said in the warning tone, with what the cashier may do. The client's
    // failure and the check's own sentence stand apart.
    void checkSaysWhatItFinds_data()
    {
        QTest::addColumn<bool>("refund");
        QTest::addColumn<int>("then"); // 0: nothing more; 1: the check fails, pressed again; 2: fails, reopened
        for (const bool refund : {false, true}) {
            const char *kind = refund ? "refund" : "payment";
            QTest::addRow("%s: answer lost, nothing recorded", kind) << refund << 0;
            QTest::addRow("%s: the check fails, pressed again: found absent, sent again", kind) << refund << 1;
            QTest::addRow("%s: the check fails, opened again: found absent", kind) << refund << 2;
        }
    }
    void checkSaysWhatItFinds()
    {
        QFETCH(bool, refund);
        QFETCH(int, then);
        hearTones();
        TillBackend till{*backend};
        till.order = cashOrderJson(5, refund ? 20 : 0);
        till.install();
        auto state = stateWith(Order::fromApiJson(till.order));
        std::optional<OrderPaymentDraft> payment;
        std::optional<OrderRefundDraft> refunding;
        if (refund) {
            refunding = qvtPrepareRefundDraft(state.get());
        } else {
            const auto prepared = await(qvtPreparePaymentDraft(state.get()));
            payment = **prepared.value;
        }
        const auto submit = [&]() -> QCoro::Task<> {
            if (refund)
                co_await qvtSubmitOrderRefund(state.get(), *refunding);
            else
                co_await qvtSubmitOrderPayment(state.get(), *payment, {});
        };
        // The first request is held: nothing is recorded and a bare 504 comes back.
        till.fates = {TillBackend::Fate::Held504};
        // In rows 1 and 2 the first recording post arms one failing read, so the check after the
        // lost answer fails.
        bool failCheck = then != 0;
        till.beforeRecording = [&] {
            if (std::exchange(failCheck, false))
                till.failReads = 1;
        };
        QVERIFY(await(submit()).ok());
        const QString word = refund ? u"remboursement"_s : u"paiement"_s;
        const QString Word = refund ? u"Remboursement"_s : u"Paiement"_s;
        const QString lost = u"Erreur API HTTP 504.\nVérification du "_s + word + u"…"_s;
        if (then == 0) {
            // Found absent: first the client's error with the check's heading, then the finding,
            // in the warning tone.
            QCOMPARE(notices, (QStringList{lost, Word + u" non retrouvé sur la commande: vous pouvez le renvoyer."_s}));
            QCOMPARE(tones.last(), QVTNoticeTone::warning);
            return;
        }
        // When the check fails, the cashier is told to try again.
        QCOMPARE(notices, (QStringList{lost, u"Vérification du "_s + word + u" impossible: réessayez."_s}));
        notices.clear();
        tones.clear();
        if (then == 1) {
            // Pressing again checks first, finds nothing and sends again with the same key. The
            // held request never lands, so only the resend is recorded.
            QVERIFY(await(submit()).ok());
            QCOMPARE(notices, (QStringList{Word + u" non retrouvé sur la commande: il est renvoyé."_s,
                                           Word + u" enregistré"_s}));
            QCOMPARE(tones.first(), QVTNoticeTone::warning);
            const QList<FakeRequest> sent = backend->requestsTo(kCashPaymentPath);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent[1].json()[u"payment_request_key"_s], sent[0].json()[u"payment_request_key"_s]);
            QCOMPARE(till.lines.size(), 1);
        } else {
            // Opening again runs the check, which says the operation is absent and lets a new one
            // start.
            const auto mayStart = await(qvtCashOperationMayStart(state.get()));
            QCOMPARE(mayStart.value, std::optional<bool>(true));
            QCOMPARE(notices, QStringList{Word + u" non retrouvé sur la commande: vous pouvez le renvoyer."_s});
            QCOMPARE(tones.last(), QVTNoticeTone::warning);
        }
    }

    // A payment of selected lines that a check finds recorded empties the
    // selection, as any recorded payment does: the next "Payer" opens on
    // what remains.
    void paidSelectionIsEmptied_data()
    {
        QTest::addColumn<bool>("checkFails");
        QTest::newRow("answer lost, the check finds it") << false;
        QTest::newRow("answer lost, the check fails, the next opening finds it") << true;
    }
    void paidSelectionIsEmptied()
    {
        QFETCH(bool, checkFails);
        TillBackend till{*backend};
        till.install();
        auto state = stateWith(Order::fromApiJson(till.order));
        state->selectedPaymentLineIds = {12, 15};
        const auto prepared = await(qvtPreparePaymentDraft(state.get()));
        // Two selected lines make the preparation ask for a quote, 10.00 by default.
        QVERIFY(prepared.ok() && *prepared.value && (*prepared.value)->quoted);
        // Recorded, with its answer lost.
        till.fates = {TillBackend::Fate::Lost504};
        bool failCheck = checkFails;
        till.beforeRecording = [&] {
            if (std::exchange(failCheck, false))
                till.failReads = 1;
        };
        QVERIFY(await(qvtSubmitOrderPayment(state.get(), **prepared.value, {})).ok());
        QCOMPARE(till.lines.size(), 1);
        if (checkFails) {
            QCOMPARE(state->selectedPaymentLineIds, (QSet<qint64>{12, 15})); // not known yet
            const auto reopened = await(qvtPreparePaymentDraft(state.get()));
            QVERIFY(reopened.ok() && !*reopened.value); // found recorded: nothing opens
        }
        QVERIFY2(notices.contains(u"Paiement enregistré pour la commande R5"_s), qPrintable(notices.join(u" | "_s)));
        QVERIFY(state->selectedPaymentLineIds.isEmpty());
        const auto next = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(next.ok() && *next.value);
        QVERIFY(!(*next.value)->quoted);
        // The whole order again: 32.50 less the 10.00 recorded.
        QCOMPARE((*next.value)->due, QVTMoney::fromCents(2250));
        QVERIFY(!notices.contains(u"La sélection a changé. Vérifiez les articles à payer."_s));
        // Only the first preparation asked for a quote.
        QCOMPARE(till.quotes, 1);
    }

    // After a lost answer, another method on the same selected lines is
    // another content: it asks its own quote and goes with that key, the
    // same amount or nothing.
    void changedSelectionTakesItsOwnQuote_data()
    {
        QTest::addColumn<qint64>("requoted");
        QTest::newRow("the same amount: goes with the new quote's key") << qint64(1000);
        QTest::newRow("another amount: said, nothing goes") << qint64(1200);
    }
    void changedSelectionTakesItsOwnQuote()
    {
        QFETCH(qint64, requoted);
        hearTones();
        TillBackend till{*backend};
        // The first quote is 10.00, and the second is as the row says.
        till.quoteCents = {1000, requoted};
        till.install();
        auto state = stateWith(Order::fromApiJson(till.order));
        state->selectedPaymentLineIds = {12, 15};
        const auto prepared = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(prepared.ok() && *prepared.value);
        OrderPaymentDraft draft = **prepared.value;
        // Sent by card and held: nothing recorded.
        till.fates = {TillBackend::Fate::Held504};
        QVERIFY(await(qvtSubmitOrderPayment(state.get(), draft, {})).ok());
        QCOMPARE(till.held.size(), 1);
        // The cashier takes cash instead, 20.00 given, in the same dialog.
        draft.method = u"cash"_s;
        draft.givenText = u"20"_s;
        bool closed = false;
        // The callback runs where the dialog would close.
        QVERIFY(await(qvtSubmitOrderPayment(state.get(), draft, [&] { closed = true; })).ok());
        QList<FakeRequest> pays;
        for (const FakeRequest &request : backend->requestsTo(kCashAjaxPath)) {
            if (request.formValue(u"operation"_s) == u"payment")
                pays.append(request);
        }
        // The cash content asked for its own quote.
        QCOMPARE(till.quotes, 2);
        QVERIFY(!notices.contains(u"Montant de la sélection indisponible."_s));
        QVERIFY(notices.contains(u"Le paiement précédent de la commande R5 n'a pas été enregistré."_s));
        QVERIFY(closed);
        QVERIFY(!state->paymentBusy && !state->cashOperationBusy());
        if (requoted == 1000) {
            QCOMPARE(pays.size(), 2);
            // Sent with the new quote's key, the cash method and the given 20.00 written as
            // "20.00".
            QCOMPARE(pays[1].formValue(u"payment_request_key"_s), u"q-2"_s);
            QCOMPARE(pays[1].formValue(u"payment_method"_s), u"cash"_s);
            QCOMPARE(pays[1].formValue(u"amount_given"_s), u"20.00"_s);
            // Only the cash payment is recorded; the held card request never lands.
            QCOMPARE(till.lines.size(), 1);
            QVERIFY(notices.contains(u"Paiement enregistré."_s));
            QVERIFY(state->selectedPaymentLineIds.isEmpty());
        } else {
            QCOMPARE(pays.size(), 1);
            // The new quote differs, so this is said and nothing more goes.
            QCOMPARE(notices.last(), u"Le montant de la sélection a changé: vérifiez les articles à payer."_s);
            QVERIFY(till.lines.isEmpty());
        }
    }

    // Which line of a copy is a given-up operation's: one beyond what the
    // order held when it was given up, of its kind and amount, that no other
    // operation of ours took; one such line is left to an operation still
    // open, and to one recorded whose own line was not seen yet. Found once.
    void givenUpFoundOnce_data()
    {
        QTest::addColumn<bool>("openAfter"); // the next one is open, else recorded without its line seen
        QTest::newRow("the next one still open") << true;
        QTest::newRow("the next one recorded, its line not seen") << false;
    }
    void givenUpFoundOnce()
    {
        QFETCH(bool, openAfter);
        const auto line = [](qint64 id, qint64 cents, bool refund = false) {
            return OrderPaymentLine{id, u"x"_s, double(cents) / 100, refund};
        };
        CashOperations operations;
        Order copy;
        copy.id = 5;
        copy.payment_lines = {line(1, 500)};
        // The payments the order held when the card was given up: one 5.00 line.
        const CashPayments seen = CashPayments::of(copy);
        const CashOperation card{.orderId = 5, .kind = u"payment"_s, .method = u"card"_s, .amountType = u"partial"_s,
                                 .amount = QVTMoney::fromCents(1000), .requestKey = u"k-1"_s, .paymentsBefore = seen};
        operations.keep(card);
        QCOMPARE(operations.giveUp(5, seen)->requestKey, u"k-1"_s);
        CashOperation cash = card;
        cash.method = u"cash"_s;
        cash.requestKey = u"k-2"_s;
        operations.keep(cash);
        if (!openAfter)
            operations.settleRecordedLine(5, u"k-2"_s, 0);
        // One new 10.00 payment: the cash one's, as far as can be told.
        copy.payment_lines.append(line(2, 1000));
        QVERIFY(operations.foundLate(copy).isEmpty());
        // A refund of 10.00 and a payment of 5.00: not the card's.
        copy.payment_lines << line(3, 1000, true) << line(4, 500);
        QVERIFY(operations.foundLate(copy).isEmpty());
        // A second new 10.00 payment: the card landed after all, said once.
        copy.payment_lines.append(line(5, 1000));
        const QList<CashOperation> found = operations.foundLate(copy);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().method, u"card"_s);
        // Found once only: the next look finds nothing.
        QVERIFY(operations.foundLate(copy).isEmpty());
        QVERIFY(operations.givenUp(5).isEmpty());
    }

    void dialogSizing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qreal>("maxHeight");
        QTest::addColumn<bool>("flexible");
        QTest::newRow("card") << u"card"_s << qreal(640) << false;
        QTest::newRow("cash") << u"cash"_s << qreal(760) << true;
        QTest::newRow("holiday voucher") << u"cheque_vacance"_s << qreal(640) << false;
        QTest::newRow("meal voucher") << u"ticket_restaurant"_s << qreal(640) << false;
    }
    void dialogSizing()
    {
        QFETCH(QString, method);
        QFETCH(qreal, maxHeight);
        QFETCH(bool, flexible);
        const PaymentDialogSizing sizing = qvtPaymentDialogSizing(method);
        // Every method keeps the 680 width; only cash grows to 760 and lets the body take the
        // height.
        QCOMPARE(sizing.maxWidth, qreal(680));
        QCOMPARE(sizing.maxHeight, maxHeight);
        QCOMPARE(sizing.flexibleBody, flexible);
    }

    // A 2xx answer without a readable order says nothing of the payment: the
    // order is reloaded, and while no reload has answered nothing more is
    // prepared or sent for it.
    void paymentReplyWithoutOrder()
    {
        const QString orderPath = FakeBackend::api(u"/order.php"_s);
        backend->on("POST", kCashPaymentPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        // The baseline is read; every later read fails.
        backend->on("GET", orderPath, [&](const FakeRequest &) {
            if (backend->countTo(orderPath) == 1)
                return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, cashOrderJson(5, 0)}});
            return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Panne"_s}}, 500);
        });
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5, 0)));
        const auto prepared = await(qvtPreparePaymentDraft(state.get()));
        // The answer lacks an order, so it says nothing, and the check's read fails.
        QVERIFY(await(qvtSubmitOrderPayment(state.get(), **prepared.value, {})).ok());
        QCOMPARE(notices, (QStringList{u"Réponse API invalide.\nVérification du paiement…"_s,
                                       u"Vérification du paiement impossible: réessayez."_s}));
        QVERIFY(!state->paymentBusy);
        QCOMPARE(backend->countTo(orderPath), 2);
        // The check stays pending for order 5.
        QVERIFY(state->cashOperations()->checkPending(5));
        QCOMPARE(state->order.payment_status, qint64(0));
        // The next opening reloads first, and opens nothing while it fails.
        const auto again = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(again.ok() && !*again.value);
        // The next opening reads again, fails again, opens nothing and posts nothing.
        QCOMPARE(backend->countTo(orderPath), 3);
        QCOMPARE(backend->countTo(kCashPaymentPath), 1);
    }

    void selectedLines()
    {
        QList<FakeRequest> quotes;
        QJsonObject quoteReply{{u"amount"_s, 10}, {u"payment_request_key"_s, u"k-1"_s}};
        QJsonObject payReply{{u"ok"_s, true}, {u"payment_id"_s, 91}, {u"is_full"_s, false}};
        // The backend's copy: read before the payment goes, and after it.
        QJsonObject stored = cashOrderJson(5);
        backend->on("*", kCashAjaxPath, [&](const FakeRequest &request) {
            if (request.formValue(u"operation"_s) == u"quote_items") {
                quotes.append(request);
                return FakeReply::json(quoteReply);
            }
            stored.insert(u"payment_status"_s, 2);
            stored.insert(u"paid_product_ids"_s, QJsonArray{12, 15});
            stored.insert(u"payment_lines"_s, QJsonArray{QJsonObject{{u"id"_s, 91}, {u"label"_s, u"Paiement CB"_s},
                                                                     {u"amount"_s, 10}}});
            return FakeReply::json(payReply);
        });
        backend->on("GET", FakeBackend::api(u"/order.php"_s),
                    [&](const FakeRequest &) { return FakeReply::json(QJsonObject{{u"order"_s, stored}}); });
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5)));
        state->selectedPaymentLineIds = {12, 15};
        // Line 15 was paid meanwhile: the first tap only trims the selection.
        state->order.paid_product_ids = QList<qint64>{15};
        auto first = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(first.ok() && !*first.value);
        QCOMPARE(state->selectedPaymentLineIds, QSet<qint64>{12});
        QCOMPARE(notices, QStringList{u"La sélection a changé. Vérifiez les articles à payer."_s});

        state->order.paid_product_ids.reset();
        state->selectedPaymentLineIds = {12, 15};
        auto second = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(second.ok() && *second.value);
        const OrderPaymentDraft draft = **second.value;
        QCOMPARE(quotes.size(), 1);
        QCOMPARE(quotes[0].queryValue(u"f"_s), u"ajax_order_payment_save.php"_s);
        // The quote posts exactly these three fields, in this order.
        QCOMPARE(quotes[0].form(), (QList<QPair<QString, QString>>{{u"commande"_s, u"5"_s},
                                                                   {u"operation"_s, u"quote_items"_s},
                                                                   {u"selected_items"_s, u"[12,15]"_s}}));
        QCOMPARE(draft.due, QVTMoney::fromCents(1000));
        OrderPaymentDialog dialog(state.get(), draft);
        // A quoted payment has no partial field; its amount is the quote's.
        QVERIFY(!dialog.partialField());

        QVERIFY(await(qvtSubmitOrderPayment(state.get(), draft, {})).ok());
        const FakeRequest pay = backend->requestsTo(kCashAjaxPath).last();
        QCOMPARE(pay.formValue(u"amount_specific"_s), u"10.00"_s);
        // No cash given, sent as "0.00".
        QCOMPARE(pay.formValue(u"amount_given"_s), u"0.00"_s);
        // The quote's key goes out with the payment.
        QCOMPARE(pay.formValue(u"payment_request_key"_s), u"k-1"_s);
        QCOMPARE(state->order.payment_status, qint64(2));
        // The paid ids come from the backend's copy.
        QCOMPARE(state->order.paid_product_ids, std::optional<QList<qint64>>(QList<qint64>{12, 15}));
        QCOMPARE(state->order.payment_lines.last().label, u"Paiement CB"_s);
        QVERIFY(state->selectedPaymentLineIds.isEmpty());
        QCOMPARE(notices.last(), u"Paiement enregistré."_s);

        // No amount: nothing opens.
        quoteReply.insert(u"amount"_s, 0);
        state->selectedPaymentLineIds = {12};
        state->order.paid_product_ids.reset();
        auto refused = await(qvtPreparePaymentDraft(state.get()));
        QVERIFY(refused.ok() && !*refused.value);
        QCOMPARE(notices.last(), u"Montant de la sélection indisponible."_s);
        QVERIFY(!state->paymentQuoteBusy);
    }

    void selectedPaymentReply()
    {
        const Order order = Order::fromApiJson(cashOrderJson(5));
        // payment_id 0 leaves the order as it was.
        QCOMPARE(applySelectedCartPayment(order, qvtQuotedJson("{'payment_id': 0}"), {12}, u"cash"_s, QVTMoney::fromCents(2000)), order);
        // is_full sets status 1 and adds a line labelled by method, with the given 20.00 as its
        // amount.
        const Order full = applySelectedCartPayment(order, qvtQuotedJson("{'payment_id': 4, 'is_full': true}"), {12},
                                                    u"cash"_s, QVTMoney::fromCents(2000));
        QCOMPARE(full.payment_status, qint64(1));
        QCOMPARE(full.payment_lines.last(), (OrderPaymentLine{4, u"Paiement Espèces"_s, 20.0, false}));
        // A line id already present adds nothing.
        QCOMPARE(applySelectedCartPayment(full, qvtQuotedJson("{'payment_id': 4}"), {15}, u"card"_s, QVTMoney::fromCents(100)), full);
    }

    void refund()
    {
        backend->on("POST", kCashPaymentPath, [](const FakeRequest &request) {
            // Any amount of 0 or less is refused with 400 and a message.
            if (request.json()[u"amount"_s].toDouble() <= 0)
                return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Montant invalide."_s}}, 400);
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, cashOrderJson(5, 20)}}).withDelay(100);
        });
        backend->on("GET", FakeBackend::api(u"/order.php"_s), FakeReply::json(QJsonObject{{u"order"_s, cashOrderJson(5, 20)}}));
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5, 20)));
        const std::optional<OrderRefundDraft> draft = qvtPrepareRefundDraft(state.get());
        QVERIFY(draft);
        // The total is 32.50, of which the 20.00 paid can be refunded.
        QCOMPARE(draft->total, QVTMoney::fromCents(3250));
        QCOMPARE(draft->refundable, QVTMoney::fromCents(2000));
        QCOMPARE(draft->title(), u"Remboursement R5 • -20.00€"_s);
        OrderRefundDraft partial = *draft;
        partial.amountType = u"partial"_s;
        partial.partialText = u"50"_s;
        // A part above what can be refunded is held to 20.00.
        QCOMPARE(partial.amount(), QVTMoney::fromCents(2000));
        // An empty part is 0, sent as it is: the backend's answer says what
        // becomes of it.
        OrderRefundDraft zero = *qvtPrepareRefundDraft(state.get());
        zero.amountType = u"partial"_s;
        // Sent as 0, the backend's refusal is said, and the submit returns false.
        QCOMPARE(await(qvtSubmitOrderRefund(state.get(), zero)).value, std::optional<bool>(false));
        QCOMPARE(backend->countTo(kCashPaymentPath), 1);
        QCOMPARE(backend->requestsTo(kCashPaymentPath).first().json()[u"amount"_s].toDouble(), 0.0);
        QCOMPARE(notices, QStringList{u"Montant invalide."_s});
        notices.clear();
        // Request counts start again for the dialog.
        backend->clearRequests();

        OrderRefundDialog dialog(state.get(), *draft);
        dialog.setMethod(u"cash"_s);
        dialog.refund();
        // Busy at once, so the second press sends nothing.
        QVERIFY(dialog.busy());
        QCOMPARE(dialog.refundButton()->props().label, u"Enregistrement…"_s);
        dialog.refund();
        QTRY_VERIFY(!dialog.busy());
        QCOMPARE(backend->countTo(kCashPaymentPath), 1);
        const QJsonObject body = backend->requestsTo(kCashPaymentPath).first().json().toObject();
        QCOMPARE(body.value(u"operation"_s).toString(), u"refund"_s);
        QCOMPARE(body.value(u"amount"_s).toDouble(), 20.0);
        QCOMPARE(body.value(u"payment_method"_s).toString(), u"cash"_s);
        QCOMPARE(body.value(u"payment_request_key"_s).toString(), draft->paymentRequestKey);
        QVERIFY(!draft->paymentRequestKey.isEmpty());
        QCOMPARE(notices, QStringList{u"Remboursement enregistré"_s});

        // A live update put another order in the editor: the refund is for
        // the order the dialog was opened on, so nothing is sent.
        notices.clear();
        auto swapped = stateWith(Order::fromApiJson(cashOrderJson(5, 20)));
        OrderRefundDialog stale(swapped.get(), *qvtPrepareRefundDraft(swapped.get()));
        // The editor takes order 6 before the press, so nothing is sent.
        swapped->takeOrder(Order::fromApiJson(cashOrderJson(6, 20)));
        stale.refund();
        QTRY_VERIFY(!stale.busy());
        QCOMPARE(backend->countTo(kCashPaymentPath), 1);
        QCOMPARE(notices, QStringList{u"Commande invalide: remboursement impossible."_s});

        // The editor moves to another order while the refund is on its way:
        // the refund is said, and the editor keeps the order it now shows.
        notices.clear();
        auto moving = stateWith(Order::fromApiJson(cashOrderJson(5, 20)));
        OrderRefundDialog inFlight(moving.get(), *qvtPrepareRefundDraft(moving.get()));
        inFlight.setMethod(u"cash"_s);
        inFlight.refund();
        QVERIFY(inFlight.busy());
        QTRY_COMPARE(backend->countTo(kCashPaymentPath), 2);
        // Moved to order 6 while the post is slow.
        moving->takeOrder(Order::fromApiJson(cashOrderJson(6, 0)));
        QTRY_VERIFY(!inFlight.busy());
        QCOMPARE(backend->countTo(kCashPaymentPath), 2);
        QCOMPARE(moving->order.id, 6);
        QCOMPARE(notices, QStringList{u"Remboursement enregistré pour la commande R5"_s});

        Order nothingPaid = Order::fromApiJson(cashOrderJson(6, 20));
        // 20.00 paid and 20.00 refunded leave nothing to refund, so no draft is made.
        nothingPaid.payment_lines.append(OrderPaymentLine{71, u"R"_s, 20, true});
        auto other = stateWith(nothingPaid);
        QVERIFY(!qvtPrepareRefundDraft(other.get()));
        QCOMPARE(notices.last(), u"Aucun montant remboursable sur cette commande."_s);
    }

    void modesForTheBackend_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("sent");
        // Spaces and case are dropped before matching, so " DBU " maps like "dbu" and "SP" to
        // "sp"; an unknown mode maps to an empty string.
        for (const char *m : {"del", "dbr", "dbu", "dbd", "dpd", "dbp", "livraison", " DBU "})
            QTest::newRow(m) << QString::fromLatin1(m) << u"del"_s;
        QTest::newRow("sp") << u"SP"_s << u"sp"_s;
        QTest::newRow("ae") << u"ae"_s << u"ae"_s;
        QTest::newRow("unknown") << u"drive"_s << QString();
    }
    void modesForTheBackend()
    {
        QFETCH(QString, mode);
        QFETCH(QString, sent);
        QCOMPARE(qvtOrderModeForBackend(mode), sent);
    }

    void modeChanges()
    {
        const QString modePath = FakeBackend::api(u"/order_mode.php"_s);
        QJsonObject reply = cashOrderJson(5);
        reply.insert(u"mode"_s, u"del"_s);
        backend->on("POST", modePath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, reply}}));

        // Without an order, the mode changes locally.
        OrderLayoutLabPageState demo(configFor(std::nullopt));
        demo.start();
        QVERIFY(await(demo.updateOrderMode(u"sp"_s)).ok());
        QCOMPARE(demo.orderMode, u"sp"_s);

        Order uber = Order::fromApiJson(cashOrderJson(5));
        uber.mode = u"dbu"_s;
        auto state = stateWith(uber);
        // Mode dbu shows on the del card.
        QCOMPARE(qvtModeCardKey(state->orderMode), u"del"_s);
        QVERIFY(await(state->updateOrderMode(u"del"_s)).ok());
        QCOMPARE(backend->countTo(modePath), 1);
        QCOMPARE(backend->requestsTo(modePath).first().json().toObject().value(u"mode"_s).toString(), u"del"_s);
        QCOMPARE(state->orderMode, u"del"_s);
        // The order from the answer reaches updates once.
        QCOMPARE(updates.size(), 1);

        auto deliveroo = stateWith(Order::fromApiJson(cashOrderJson(6, 0, u"deliveroo"_s)));
        QVERIFY(await(deliveroo->updateOrderMode(u"sp"_s)).ok());
        // The marketplace type refuses a mode change and a deletion, each with its own notice, and
        // no mode post is made.
        QVERIFY(await(deliveroo->deleteActiveOrder()).ok());
        QCOMPARE(notices, (QStringList{u"Impossible de changer le mode d'une commande Deliveroo."_s,
                                       u"Impossible de supprimer une commande Deliveroo."_s}));
        QCOMPARE(backend->countTo(modePath), 1);
        const auto invalid = await(updateOrderMode(*client, u"drive"_s, 5));
        // The client refuses an unknown mode with this message.
        QCOMPARE(invalid.error->message, u"Mode de commande invalide."_s);
    }

    void preparationIsSentOnce()
    {
        const QString statusPath = FakeBackend::api(u"/order_status.php"_s);
        QJsonObject reply = cashOrderJson(5);
        reply.insert(u"status_code"_s, 2);
        backend->on("POST", statusPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, reply}}).withDelay(100));
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5)));
        auto first = state->updateOrderStatus(2);
        QVERIFY(state->orderActionBusy);
        // The second call returns at once and sends nothing.
        QVERIFY(await(state->updateOrderStatus(2)).ok());
        QVERIFY(await(std::move(first)).ok());
        QCOMPARE(backend->countTo(statusPath), 1);
        const QJsonObject body = backend->requestsTo(statusPath).first().json().toObject();
        // The body holds only the order id and the status.
        QCOMPARE(body, (QJsonObject{{u"order_id"_s, 5}, {u"status"_s, 2}}));
        QCOMPARE(state->order.status, qint64(2));
        QVERIFY(!state->orderActionBusy);
    }

    void deletion_data()
    {
        QTest::addColumn<qint64>("paymentStatus");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("notice");
        // Paid in full or in part, the deletion is refused before anything is posted.
        QTest::newRow("paid") << qint64(1) << 200 << QString() << false << u"Suppression impossible: commande payée."_s;
        QTest::newRow("partly paid") << qint64(2) << 200 << QString() << false
                                     << u"Suppression impossible: commande payée."_s;
        // A 403 is said with the app's own sentence, not the backend's message.
        QTest::newRow("refused 403") << qint64(0) << 403 << u"Interdit"_s << true
                                     << u"Vous n'avez pas le droit de supprimer une commande"_s;
        QTest::newRow("refused") << qint64(0) << 409 << u"Commande verrouillée."_s << true
                                 << u"Commande verrouillée."_s;
        // A blank message gives the default sentence.
        QTest::newRow("blank message") << qint64(0) << 200 << u"  "_s << true << u"Commande supprimée."_s;
    }
    void deletion()
    {
        QFETCH(qint64, paymentStatus);
        QFETCH(int, httpStatus);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        QFETCH(QString, notice);
        const QString deletePath = FakeBackend::api(u"/order_delete.php"_s);
        backend->on("POST", deletePath,
                    FakeReply::json(QJsonObject{{u"ok"_s, httpStatus == 200}, {u"message"_s, message}}, httpStatus));
        Order order = Order::fromApiJson(cashOrderJson(5));
        order.payment_status = paymentStatus;
        auto state = stateWith(order);
        QVERIFY(await(state->deleteActiveOrder()).ok());
        QCOMPARE(backend->countTo(deletePath), sent ? 1 : 0);
        QCOMPARE(notices, QStringList{notice});
        // deleted lists order 5 only after a successful post.
        QCOMPARE(deleted, httpStatus == 200 && sent ? QList<qint64>{5} : QList<qint64>{});
        QVERIFY(!state->orderActionBusy);
    }

    void newOrder()
    {
        const QString newPath = FakeBackend::api(u"/order_new.php"_s);
        backend->on("POST", newPath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, cashOrderJson(9)}}));
        auto state = stateWith(Order::fromApiJson(cashOrderJson(5)));
        state->setSearchText(u"burger"_s);
        state->selectedRayonId = 4;
        state->selectedPaymentLineIds = {12};
        QVERIFY(await(state->createNewOrderFromCart()).ok());
        // The new order's post carries only dbt_service.
        QCOMPARE(backend->requestsTo(newPath).first().json().toObject(),
                 (QJsonObject{{u"dbt_service"_s, u"04:00:00"_s}}));
        QCOMPARE(state->order.id, qint64(9));
        // The search, selectedRayonId and the payment selection are reset for the new order.
        QVERIFY(state->searchQuery.isEmpty() && !state->selectedRayonId && state->selectedPaymentLineIds.isEmpty());
        // The new order is shown once.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(notices.first(), u"Commande R9 créée."_s);
        QVERIFY(!state->newOrderBusy);
    }
};

QTEST_MAIN(TestCashRegister)
#include "tst_cash_register.moc"
