// "Nouvel étiquetage DLC": debounced lot searches where only the latest
// answer counts, the selection rule, lot chips, the order of the checks, and
// the dialog closing with the reply once the after-save callback is done.

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/period_dialogs.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "haccp/dashboard_etiquetage_dlc_dialog.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one lot-search row with the keys lot, checkpoint and dlc, dlc empty unless given; the
// same shape feeds the fake backend's answers and the direct calls to pickSingle and addMulti.
QJsonObject expiryLot(const QString &lot, const QString &product, const QString &dlc = {})
{
    return QJsonObject{{u"lot"_s, lot}, {u"checkpoint"_s, product}, {u"dlc"_s, dlc}};
}

} // namespace

class TestExpiryLabels : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<QVTMobileApiClient> m_client;
    std::unique_ptr<DashboardEtiquetageDlcDialogState> m_state;
    // Records each run of an after-save callback in order, so a test can check both that it ran
    // and when; init clears it.
    QStringList m_calls;

    // Keeps only the requests to /admin/ajax.php whose f query names the lot search script, in the
    // order requestsTo returns them.
    QList<FakeRequest> searches() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_server->requestsTo(u"/admin/ajax.php"_s)) {
            if (r.queryValue(u"f"_s) == "ajax_hygiene_lot_search.php"_L1)
                out.append(r);
        }
        return out;
    }

    // Same filter for the save script; the validation tests expect it to stay empty.
    QList<FakeRequest> saves() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_server->requestsTo(u"/admin/ajax.php"_s)) {
            if (r.queryValue(u"f"_s) == "ajax_hygiene_congelation_save.php"_L1)
                out.append(r);
        }
        return out;
    }

private Q_SLOTS:
    // Route transitions are set to zero once for the whole run, so the dialog tests do not wait on
    // them.
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        m_calls.clear();
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        // Echoes the query back uppercased with -1 and -2 added: q "abc" gives ABC-1 (Pâte,
        // 12/03/2026) and ABC-2 (Sauce, no DLC), so a test can tell which search an answer belongs
        // to.
        m_server->onAjax("GET", u"ajax_hygiene_lot_search.php"_s, [](const FakeRequest &r) {
            const QString q = r.queryValue(u"q"_s);
            FakeReply reply = FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"items"_s, QJsonArray{expiryLot(q.toUpper() + u"-1"_s, u"Pâte"_s, u"12/03/2026"_s),
                                        expiryLot(q.toUpper() + u"-2"_s, u"Sauce"_s)}}});
            // The 300 ms delay applies only to "al", so in onlyTheLatestAnswerCounts the earlier
            // search is answered after the later "alp".
            if (q == "al"_L1)
                reply.withDelay(300); // answers after the later search
            return reply;
        });
        // Default save answer with product_name Pâte; dialogClosesWithTheReplyAfterOnSaved reads
        // it back from the dialog's result, and refusedSaveKeepsEverything replaces it.
        m_server->onAjax("POST", u"ajax_hygiene_congelation_save.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':true,'data':{'product_name':'Pâte','lots':['L-42']}}")));
        m_client = std::make_unique<QVTMobileApiClient>(m_server->baseUrl());
        m_client->restoreToken(u"tok"_s);
        // The state gets the client and an after-save coroutine that only appends "onSaved" to
        // m_calls.
        m_state = std::make_unique<DashboardEtiquetageDlcDialogState>(m_client.get(), [this]() -> QCoro::Task<> {
            m_calls.append(u"onSaved"_s);
            co_return;
        });
        // A zero searchDelay keeps the debounce short, yet calls made in one turn are still
        // merged: three set calls lead to one request in the first test.
        m_state->searchDelay = std::chrono::milliseconds(0);
    }

    // Reverse order of creation: the state holds a raw pointer to the client, and the client
    // points at the server.
    void cleanup()
    {
        m_state.reset();
        m_client.reset();
        m_server.reset();
    }

    // "a", "ab" and "abc" set in one turn give one request, for "abc" only. " a " is trimmed to
    // one letter, which empties the results at once and sends nothing, even after events are
    // processed.
    void oneLetterAsksNothingTwoAskOnce()
    {
        m_state->setSingleSearch(u"a"_s);
        m_state->setSingleSearch(u"ab"_s);
        m_state->setSingleSearch(u"abc"_s);
        QTRY_COMPARE(m_state->singleResults().size(), 2);
        QCOMPARE(searches().size(), 1);
        QCOMPARE(searches().at(0).queryValue(u"q"_s), u"abc"_s);
        m_state->setSingleSearch(u" a "_s);
        QVERIFY(m_state->singleResults().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(searches().size(), 1);
    }

    void onlyTheLatestAnswerCounts()
    {
        // Each answer, applied or not, emits searchAnswered; its second argument tells whether the
        // answer was used.
        QSignalSpy answered(m_state.get(), &DashboardEtiquetageDlcDialogState::searchAnswered);
        m_state->setSingleSearch(u"al"_s);
        // The "al" request is out before "alp" is typed, so both requests reach the server.
        QTRY_COMPARE(searches().size(), 1); // its answer is slow
        m_state->setSingleSearch(u"alp"_s);
        QTRY_COMPARE(m_state->singleResults().size(), 2);
        // recordText joins the lot and the product with " • ", e.g. ALP-1 • Pâte.
        QCOMPARE(DashboardEtiquetageDlcDialogState::recordText(m_state->singleResults().first()), u"ALP-1 • Pâte"_s);
        // The slow answer arrives and changes nothing.
        QTRY_COMPARE(answered.size(), 2);
        // The second emission is the late "al" answer, flagged false, and the results still hold
        // the ALP rows.
        QCOMPARE(answered.at(1).at(1).toBool(), false);
        QCOMPARE(m_state->singleResults().first().value("lot"_L1).toString(), u"ALP-1"_s);
    }

    // The lot picked is " L-42 ". Typed text is compared trimmed and case-insensitively, so " l-42
    // " keeps the selection while the prefix "L-4" drops it.
    void selectionKeptOrDropped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same lot") << u"L-42"_s << true;
        QTest::newRow("other case, spaces") << u" l-42 "_s << true;
        QTest::newRow("shorter") << u"L-4"_s << false;
    }

    void selectionKeptOrDropped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, kept);
        QSignalSpy replaced(m_state.get(), &DashboardEtiquetageDlcDialogState::singleSearchReplaced);
        // pickSingle writes the trimmed lot into the search text and emits singleSearchReplaced
        // once; the summary joins lot, product and "DLC: " plus the date.
        m_state->pickSingle(expiryLot(u" L-42 "_s, u"Pâte"_s, u"12/03/2026"_s));
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(m_state->singleSearch(), u"L-42"_s);
        QCOMPARE(m_state->selectionSummary(), u"L-42 • Pâte • DLC: 12/03/2026"_s);
        m_state->setSingleSearch(typed);
        QCOMPARE(m_state->selectedLot().has_value(), kept);
        // Typing the lot again does not bring a dropped selection back.
        m_state->setSingleSearch(u"L-42"_s);
        QCOMPARE(m_state->selectedLot().has_value(), kept);
    }

    // " a1 " matches "A1" once trimmed and compared case-insensitively, so it is skipped and the
    // first spelling stays; the blank lot adds nothing; chips keep the order they were added in.
    void chipsAreDeduplicated()
    {
        m_state->setKind(u"homemade"_s);
        m_state->addMulti(expiryLot(u"A1"_s, u"x"_s));
        m_state->addMulti(expiryLot(u" a1 "_s, u"x"_s));
        m_state->addMulti(expiryLot(u"  "_s, u"x"_s));
        m_state->addMulti(expiryLot(u"B2"_s, u"x"_s));
        QCOMPARE(m_state->selectedLots(), (QStringList{u"A1"_s, u"B2"_s}));
        m_state->removeLot(u"A1"_s);
        QCOMPARE(m_state->selectedLots(), QStringList{u"B2"_s});
    }

    // The active date goes to the field of the current kind: 12/03/2026 to the single field under
    // finished, 01/04/2026 to the multi field under homemade. Switching back neither loses either
    // date nor the picked lot.
    void kindSwitchKeepsInputs()
    {
        m_state->pickSingle(expiryLot(u"L-42"_s, u"Pâte"_s));
        m_state->setActiveDlcDate(QDate(2026, 3, 12));
        m_state->setKind(u"homemade"_s);
        m_state->setActiveDlcDate(QDate(2026, 4, 1));
        m_state->setKind(u"finished"_s);
        QCOMPARE(m_state->singleDlc(), u"12/03/2026"_s);
        QCOMPARE(m_state->multiDlc(), u"01/04/2026"_s);
        QVERIFY(m_state->selectedLot());
        QVERIFY(m_state->singleResults().isEmpty());
    }

    // No row picks a lot. The "finished, nothing" row gets the date error although no lot is
    // chosen either, so the date is checked before the lot; for homemade the name check is reached
    // once a date is set.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("error");
        QTest::newRow("finished, nothing") << u"finished"_s << false << false << u"Nouvelle DLC invalide (JJ/MM/AAAA)."_s;
        QTest::newRow("finished, no lot") << u"finished"_s << true << false << u"Sélectionnez un lot depuis la liste."_s;
        QTest::newRow("homemade, no name") << u"homemade"_s << true << false
                                           << u"Nom du produit fait maison obligatoire."_s;
    }

    void checksInOrder()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dated);
        QFETCH(bool, picked);
        QFETCH(QString, error);
        m_state->setKind(kind);
        if (dated)
            m_state->setActiveDlcDate(QDate(2026, 3, 12));
        if (picked)
            m_state->pickSingle(expiryLot(u"L-42"_s, u"Pâte"_s));
        // Each failed check stops save before any request, and saving is false again once it
        // returns.
        QCoro::waitFor(m_state->save());
        QCOMPARE(m_state->error(), error);
        QVERIFY(!m_state->saving());
        QCOMPARE(saves().size(), 0);
    }

    // The name " Lasagnes " is sent trimmed. With no chips lots_json is "[]" and no single lot is
    // sent; saved is emitted once and the callback runs once.
    void homemadeWithoutLotsIsSaved()
    {
        QSignalSpy saved(m_state.get(), &DashboardEtiquetageDlcDialogState::saved);
        m_state->setKind(u"homemade"_s);
        m_state->setHomemadeName(u" Lasagnes "_s);
        m_state->setActiveDlcDate(QDate(2026, 3, 12));
        QCoro::waitFor(m_state->save());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saves().size(), 1);
        const FakeRequest r = saves().at(0);
        QCOMPARE(r.formValue(u"kind"_s), u"homemade"_s);
        QCOMPARE(r.formValue(u"product"_s), u"Lasagnes"_s);
        QCOMPARE(r.formValue(u"dlc"_s), u"12/03/2026"_s);
        QCOMPARE(r.formValue(u"congelation_lot_selected"_s), QString());
        QCOMPARE(r.formValue(u"lots_json"_s), u"[]"_s);
        QCOMPARE(m_calls, QStringList{u"onSaved"_s});
    }

    // The server answers ok false for this test only; init builds a new server each time, so the
    // default answer returns for the next test.
    void refusedSaveKeepsEverything()
    {
        m_server->onAjax("POST", u"ajax_hygiene_congelation_save.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Lot inconnu'}")));
        m_state->pickSingle(expiryLot(u"L-42"_s, u"Pâte"_s));
        m_state->setActiveDlcDate(QDate(2026, 3, 12));
        QCoro::waitFor(m_state->save());
        // The server's message becomes the error, the picked lot stays, and the after-save
        // callback does not run.
        QCOMPARE(m_state->error(), u"Lot inconnu"_s);
        QVERIFY(!m_state->saving());
        QVERIFY(m_state->selectedLot());
        QVERIFY(m_calls.isEmpty());
    }

    void shellOpenersNeedTheHygienePermission()
    {
        HomeShellConfig config;
        // Released so m_client no longer deletes the client handed to the shell, and cleanup's
        // reset then has nothing to free.
        config.client = m_client.release();
        config.session.permissions.insert(u"page_hygiene"_s, false);
        HomeShellState shell(config);
        QWidget window;
        window.resize(800, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        shell.dialogContext = &window;
        // With page_hygiene false both openers finish ok, open no route and send no request.
        QVERIFY(await(shell.openDashboardEtiquetageDlcModal()).ok());
        QVERIFY(await(shell.openDashboardTracabiliteModal()).ok());
        QVERIFY(!DialogRoute::current());
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The DLC fields carry the calendar icon; many lot chips flow onto further
    // lines, 8 apart, inside the dialog's width.
    void homemadeFormIconsAndChipLines()
    {
        QWidget window;
        window.resize(900, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Opened with an empty after-save callback; opened settles only after the route is popped.
        auto opened = qvtOpenEtiquetageDlcDialog(&window, m_client.get(), {});
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardEtiquetageDlcDialog *>();
        QVERIFY(dialog);
        dialog->state()->setKind(u"homemade"_s);
        // Each DLC date field has a QToolButton child, and its icon must be set.
        for (const QString &name : {u"dlcSingleDate"_s, u"dlcMultiDate"_s}) {
            auto *field = dialog->findChild<QLineEdit *>(name);
            QVERIFY(field);
            auto *icon = field->findChild<QToolButton *>();
            QVERIFY(icon);
            QVERIFY2(!icon->icon().isNull(), qPrintable(name));
        }
        // arg(i, 4, 10, '0') pads to four digits, e.g. i = 7 gives LOT-2026-0007; fourteen chips
        // are more than one line holds at this width.
        for (int i = 1; i <= 14; ++i)
            dialog->state()->addMulti(expiryLot(u"LOT-2026-%1"_s.arg(i, 4, 10, QLatin1Char('0')), u"x"_s));
        auto *chips = dialog->findChild<QWidget *>(u"dlcChips"_s);
        QVERIFY(chips);
        QTRY_COMPARE(chips->findChildren<QToolButton *>(u"dlcChip"_s).size(), 14);
        QTRY_VERIFY(chips->isVisible() && chips->height() > 30);
        // Chips are grouped by their top edge. QMap keys are sorted, so keys 0 and 1 are the first
        // two lines, and their difference of 38 is a 30 px chip line plus 8 of spacing.
        QMap<int, QList<QRect>> rows; // by top
        for (QToolButton *chip : chips->findChildren<QToolButton *>(u"dlcChip"_s)) {
            QVERIFY(chips->rect().contains(chip->geometry()));
            rows[chip->y()].append(chip->geometry());
        }
        QVERIFY(rows.size() >= 2);
        QCOMPARE(rows.keys().at(1) - rows.keys().at(0), 30 + 8);
        QList<QRect> first = rows.first();
        std::sort(first.begin(), first.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        QVERIFY(first.size() >= 2);
        // QRect::right() is left + width - 1, so a chip at 0 with width 100 ends at 99, and a next
        // one at 108 gives 108 - 99 - 1 = 8 px of gap.
        QCOMPARE(first.at(1).left() - first.at(0).right() - 1, 8);
        DialogRoute::current()->pop();
        QVERIFY(QCoro::waitFor(settle(std::move(opened))).ok());
    }

    // Under the application style sheet (which gives every line field a
    // minimum of its own) each field of both forms keeps its 38 px.
    void fieldsKeepTheirHeightUnderTheAppSheet()
    {
        // The dark application style sheet is applied before the dialog is built, so its own
        // minimum heights are in force.
        qvtApplyTheme(ThemeMode::Dark);
        QWidget window;
        window.resize(900, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto opened = qvtOpenEtiquetageDlcDialog(&window, m_client.get(), {});
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardEtiquetageDlcDialog *>();
        QVERIFY(dialog);
        const QList<std::pair<QString, QStringList>> forms{
            {u"finished"_s, {u"dlcSingleSearch"_s, u"dlcSingleDate"_s}},
            {u"homemade"_s, {u"dlcHomemadeName"_s, u"dlcMultiSearch"_s, u"dlcMultiDate"_s}}};
        // Each kind shows its own form; QTRY waits for the layout to show the fields and give them
        // their height.
        for (const auto &[kind, names] : forms) {
            dialog->state()->setKind(kind);
            for (const QString &name : names) {
                auto *field = dialog->findChild<QLineEdit *>(name);
                QVERIFY(field);
                QTRY_VERIFY(field->isVisible());
                QTRY_VERIFY2(field->height() >= 38, qPrintable(name + u": "_s + QString::number(field->height())));
            }
        }
        DialogRoute::current()->pop();
        QVERIFY(QCoro::waitFor(settle(std::move(opened))).ok());
    }

    void dialogClosesWithTheReplyAfterOnSaved()
    {
        QWidget window;
        window.resize(900, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The callback records whether a route is still current while it runs; "onSaved, open"
        // means it finishes before the dialog closes.
        std::function<QCoro::Task<>()> onSaved = [this]() -> QCoro::Task<> {
            m_calls.append(DialogRoute::current() ? u"onSaved, open"_s : u"onSaved, closed"_s);
            co_return;
        };
        auto opened = qvtOpenEtiquetageDlcDialog(&window, m_client.get(), onSaved);
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardEtiquetageDlcDialog *>();
        QVERIFY(dialog);
        auto *frame = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QCOMPARE(frame->props().title, u"Nouvel étiquetage DLC"_s);
        // The dialog has its own state, distinct from m_state, so its delay is zeroed here.
        dialog->state()->searchDelay = std::chrono::milliseconds(0);
        auto *search = dialog->findChild<QLineEdit *>(u"dlcSingleSearch"_s);
        QVERIFY(search);
        // Two letters are enough to search; the answer holds AB-1 and AB-2, and picking the first
        // puts AB-1 back into the field.
        QTest::keyClicks(search, u"ab"_s);
        QTRY_COMPARE(dialog->state()->singleResults().size(), 2);
        dialog->state()->pickSingle(dialog->state()->singleResults().first());
        QCOMPARE(search->text(), u"AB-1"_s);
        // The date comes from the picker.
        const PeriodDatePicker original = qvtPeriodDatePicker();
        qvtPeriodDatePicker() = [](QWidget *, QDate) -> QCoro::Task<std::optional<QDate>> { co_return QDate(2026, 3, 12); };
        auto *date = dialog->findChild<QLineEdit *>(u"dlcSingleDate"_s);
        QVERIFY(date);
        // The date field is read-only, so only the picker opened by the click can set it.
        QVERIFY(date->isReadOnly());
        QTest::mouseClick(date, Qt::LeftButton);
        QTRY_COMPARE(dialog->state()->singleDlc(), u"12/03/2026"_s);
        // save runs unawaited; settle waits for the dialog to close and yields the save reply.
        qvtLaunch(dialog->state()->save(), "test");
        const auto result = QCoro::waitFor(settle(std::move(opened)));
        QVERIFY(result.ok());
        QVERIFY(result.value->has_value());
        QCOMPARE((*result.value)->value("data"_L1).toObject().value("product_name"_L1).toString(), u"Pâte"_s);
        QCOMPARE(m_calls, QStringList{u"onSaved, open"_s});
        // The form sends the picked lot and, as product, that lot's checkpoint, Pâte.
        QCOMPARE(saves().at(0).formValue(u"congelation_lot_selected"_s), u"AB-1"_s);
        QCOMPARE(saves().at(0).formValue(u"product"_s), u"Pâte"_s);
        qvtPeriodDatePicker() = original;
    }
};

QTEST_MAIN(TestExpiryLabels)
#include "tst_expiry_labels.moc"
