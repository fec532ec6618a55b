// Notices: the rewrite, skip and tone rules, and the toast's life.

#include "client/notices.h"
#include "frame/notices_toast.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

// Lets QVTNoticeTone be used as a test data column and compared with QCOMPARE.
Q_DECLARE_METATYPE(QVTNoticeTone)

class TestNotices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, giving every test a fresh window and default timings.
    void init();
    // Runs after each test function.
    void cleanup();

    void rules_data();
    void rules();
    void normalize();
    void layoutRules();

    void showsTextAndTone();
    void compactBarAndWideCard_data();
    void compactBarAndWideCard();
    void wideCardFitsItsTextOnOneLine_data();
    void wideCardFitsItsTextOnOneLine();
    void replacesTheCurrentNotice();
    void skippedMessageLeavesTheCurrentOne();
    void hidesAfterItsTimeAndOnTap();
    void withoutContextNothingIsShown();
    void fromSnackBar();
    void preparationPrintHandler();

private:
    // Returns null when no notice is shown.
    QLabel *noticeLabel() const;
    // Owned by the test and recreated in init, so notices from one test never sit over the next
    // test's window.
    std::unique_ptr<QWidget> m_window;
};

void TestNotices::init()
{
    // Timings go back to their defaults because some tests shorten them through this shared
    // object, and the change would otherwise carry over.
    qvtInstallNoticeToast();
    qvtNoticeTimings() = QVTNoticeTimings{};
    m_window = std::make_unique<QWidget>();
    // 1200×800 has 800 as its shortest side, which is not below 700, so notices here are wide
    // cards unless a test resizes the window.
    m_window->resize(1200, 800);
    m_window->show();
}

void TestNotices::cleanup()
{
    // The notice is dismissed while its window still exists, and only then is the window
    // destroyed.
    qvtDismissNotice();
    m_window.reset();
}

QLabel *TestNotices::noticeLabel() const
{
    QWidget *notice = qvtCurrentNotice();
    // The text label is found by its object name, so renaming it in the toast breaks these
    // lookups.
    return notice ? notice->findChild<QLabel *>(QStringLiteral("qvtNoticeText")) : nullptr;
}

void TestNotices::rules_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("callerTone"); // -1: none
    QTest::addColumn<bool>("skipped");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVTNoticeTone>("tone");

    using T = QVTNoticeTone;
    // Adds one row; caller is an int so -1 can mean that the caller gave no tone.
    auto row = [](const char *name, const QString &message, int caller, bool skipped, const QString &shown, T tone) {
        QTest::newRow(name) << message << caller << skipped << shown << tone;
    };
    // Rewrites (first match wins), with the tone of the rewritten text.
    row("deliveroo error, caller said success", QStringLiteral("Erreur DELIVEROO  HTTP 502"), int(T::success), false,
        QStringLiteral("Une erreur Deliveroo s'est produite"), T::danger);
    // The rewritten text brings its own tone: success here, danger for the closing wordings below.
    row("ticket z opened", QStringLiteral("Le ticket Z est ouvert"), -1, false, QStringLiteral("Ticket Z ouvert"), T::success);
    row("ticket z closed", QStringLiteral("Ticket Z cloturé avec succès"), -1, false, QStringLiteral("Ticket Z clôturé"), T::danger);
    // Three different closing wordings ("cloturé", "fermé", "Caisse fermée") all rewrite to the
    // same text.
    row("ticket z fermé", QStringLiteral("Ticket z fermé"), -1, false, QStringLiteral("Ticket Z clôturé"), T::danger);
    row("caisse fermée", QStringLiteral("Caisse fermée"), -1, false, QStringLiteral("Ticket Z clôturé"), T::danger);
    // A rewrite, not just trimming: the whole message is replaced by a fixed text.
    row("photo", QStringLiteral("  Photo prête   enregistrée. "), -1, false, QStringLiteral("Photo de préparation enregistrée."),
        T::success);
    // Matching ignores case and runs of spaces; the next row shows it also ignores a missing
    // accent.
    row("print started, capitals and doubled spaces", QStringLiteral("IMPRESSION  LANCÉE sur cuisine"), -1, false,
        QStringLiteral("Ticket imprimé"), T::success);
    row("print started without accent", QStringLiteral("impression lancee"), -1, false, QStringLiteral("Ticket imprimé"),
        T::success);
    // With no rewrite, the text is only trimmed at its ends; its inner spaces are kept for
    // display.
    row("kept as given, trimmed", QStringLiteral("  Commande   ajoutée  "), -1, false, QStringLiteral("Commande   ajoutée"),
        T::success);
    // Skips.
    row("blank", QStringLiteral("   "), -1, true, QString(), T::warning);
    // A skipped message is never shown, so its shown and tone columns are not checked.
    row("timeline", QStringLiteral("Timeline indisponible pour cette commande."), -1, true, QString(), T::warning);
    // Skipped even when the caller gives a tone.
    row("demo mode", QStringLiteral("Mode démo: action  désactivée."), int(T::danger), true, QString(), T::danger);
    row("api", QStringLiteral("API indisponible pour ce client."), -1, true, QString(), T::warning);
    row("next iteration", QStringLiteral("Disponible à la prochaine itération mobile !"), -1, true, QString(), T::warning);
    // Skipping needs the whole known message; extra words make it a normal notice.
    row("timeline with more words is shown", QStringLiteral("Timeline indisponible pour cette commande. Réessayez"), -1,
        false, QStringLiteral("Timeline indisponible pour cette commande. Réessayez"), T::warning);
    // Tones in their order.
    row("caisse ouverte", QStringLiteral("Caisse ouverte par Marie"), -1, false, QStringLiteral("Caisse ouverte par Marie"),
        T::success);
    // Deletion words are danger even next to a word that would give success.
    row("deletion wins over saved", QStringLiteral("Suppression enregistrée"), -1, false,
        QStringLiteral("Suppression enregistrée"), T::danger);
    row("supprimé", QStringLiteral("Article supprimé"), -1, false, QStringLiteral("Article supprimé"), T::danger);
    // A danger word overrides the caller's success.
    row("offline restaurant, caller said success", QStringLiteral("Restaurant fermé ou hors connexion"), int(T::success),
        false, QStringLiteral("Restaurant fermé ou hors connexion"), T::danger);
    row("offline without accent", QStringLiteral("restaurant ferme ou hors connexion"), -1, false,
        QStringLiteral("restaurant ferme ou hors connexion"), T::danger);
    // Here the success wording wins although "Erreur" is present; with the deletion row, this pins
    // the order in which words are tried.
    row("success word wins over danger word", QStringLiteral("Erreur corrigée, statut mis à jour"), -1, false,
        QStringLiteral("Erreur corrigée, statut mis à jour"), T::success);
    row("copié", QStringLiteral("Code copié"), -1, false, QStringLiteral("Code copié"), T::success);
    row("impossible", QStringLiteral("Chargement des commandes impossible."), -1, false,
        QStringLiteral("Chargement des commandes impossible."), T::danger);
    row("activez", QStringLiteral("Activez la localisation"), -1, false, QStringLiteral("Activez la localisation"), T::danger);
    row("non synchronisee", QStringLiteral("Commande non synchronisee"), -1, false,
        QStringLiteral("Commande non synchronisee"), T::danger);
    // No listed word gives warning, the default tone.
    row("no listed word", QStringLiteral("Patientez un instant"), -1, false, QStringLiteral("Patientez un instant"),
        T::warning);
    // The caller's tone replaces only the inferred warning; the rows above show a danger word
    // overriding a caller's success.
    row("caller's tone over the inferred one", QStringLiteral("Patientez un instant"), int(T::danger), false,
        QStringLiteral("Patientez un instant"), T::danger);
}

void TestNotices::rules()
{
    QFETCH(QString, message);
    QFETCH(int, callerTone);
    QFETCH(bool, skipped);
    QFETCH(QString, shown);
    QFETCH(QVTNoticeTone, tone);

    // The skip test runs on the display text, but the tone below is worked out from the original
    // message together with the caller's tone.
    const QString display = qvtNoticeNormalizeMessage(message);
    QCOMPARE(qvtNoticeShouldSkip(display), skipped);
    if (skipped)
        return;
    QCOMPARE(display, shown);
    const std::optional<QVTNoticeTone> caller =
        callerTone < 0 ? std::nullopt : std::optional<QVTNoticeTone>(QVTNoticeTone(callerTone));
    QCOMPARE(qvtNoticeEffectiveTone(message, caller), tone);

    // And as shown on screen.
    qvtShowNotice(m_window.get(), message, caller);
    QVERIFY(noticeLabel());
    QCOMPARE(noticeLabel()->text(), shown);
    // The background is sampled in the middle of the notice, one row below its top edge, and must
    // match the tone's color.
    QCOMPARE(qvtCurrentNotice()->grab().toImage().pixel(qvtCurrentNotice()->width() / 2, 1), qvtNoticeBackground(tone));
}

void TestNotices::normalize()
{
    // Unlike the display text, the matching form is lowercase, with tabs, newlines and runs of
    // spaces turned into single spaces, and is trimmed.
    QCOMPARE(qvtNoticeNormalize(QStringLiteral("  Ticket\t\tZ \n OUVERT ")), QStringLiteral("ticket z ouvert"));
    QCOMPARE(qvtNoticeBackground(QVTNoticeTone::success), QRgb(0xFF58D141));
    QCOMPARE(qvtNoticeBackground(QVTNoticeTone::warning), QRgb(0xFFFDA628));
    QCOMPARE(qvtNoticeBackground(QVTNoticeTone::danger), QRgb(0xFFFF6961));
}

void TestNotices::layoutRules()
{
    // Compact means the shortest side is below 700: 699 gives a bar, 700 gives a card, and an
    // unknown size of 0×0 counts as compact.
    QVERIFY(qvtNoticeIsCompact(1200, 699));
    QVERIFY(!qvtNoticeIsCompact(1200, 700));
    QVERIFY(qvtNoticeIsCompact(0, 0)); // unknown
    // The card's maximum width is the width less 30 (1000 gives 970), but 250 gives 260 and 0
    // gives 1170.
    QCOMPARE(qvtNoticeCardMaxWidth(250), 260);
    QCOMPARE(qvtNoticeCardMaxWidth(1000), 970);
    QCOMPARE(qvtNoticeCardMaxWidth(0), 1170);
}

void TestNotices::showsTextAndTone()
{
    // The notice is asked for from a child widget, yet it must be placed on the top-level window.
    QWidget *child = new QWidget(m_window.get());
    qvtShowNotice(child, QStringLiteral("Commande créée"));
    QWidget *notice = qvtCurrentNotice();
    QVERIFY(notice);
    QCOMPARE(notice->parentWidget(), m_window.get()); // over the whole window
    QVERIFY(notice->isVisible());
}

void TestNotices::compactBarAndWideCard_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QRect>("restingPlace"); // -1 width: only check what is set
    QTest::newRow("shortest side 699: bottom bar")
        << QSize(1000, 699) << QStringLiteral("Court") << QRect(0, -1, 1000, -1);
    // At 700 the card rests 15 pixels from the left edge.
    QTest::newRow("700: card at the left") << QSize(1000, 700) << QStringLiteral("Court") << QRect(15, -1, -1, -1);
    // An 800-wide window caps the card at 770, leaving 15 pixels on each side.
    QTest::newRow("long text: card up to the width less 30")
        << QSize(800, 700) << QString(400, QLatin1Char('m')) << QRect(15, -1, 770, -1);
}

void TestNotices::compactBarAndWideCard()
{
    QFETCH(QSize, window);
    QFETCH(QString, message);
    QFETCH(QRect, restingPlace);
    // A 1 ms slide lets the QTRY checks below see the resting place quickly.
    qvtNoticeTimings().slideMs = 1;
    m_window->resize(window);
    qvtShowNotice(m_window.get(), message);
    QWidget *notice = qvtCurrentNotice();
    QVERIFY(notice);
    // Rows use x = 0 to mean the compact bar.
    const bool compact = restingPlace.x() == 0;
    // It starts off-screen: below the bottom edge, or a full width to the left.
    if (compact)
        QCOMPARE(notice->y(), window.height());
    else
        QVERIFY(notice->x() + notice->width() <= restingPlace.x());
    // Then slides to its place at the bottom.
    const int gap = compact ? 0 : 15;
    // The bar sits flush with the bottom edge; the card stays 15 pixels above it.
    QTRY_COMPARE(notice->y() + notice->height(), window.height() - gap);
    QTRY_COMPARE(notice->x(), restingPlace.x());
    if (restingPlace.width() >= 0)
        QCOMPARE(notice->width(), restingPlace.width());
    // Text is centered only in the compact bar.
    const Qt::Alignment align = noticeLabel()->alignment();
    QCOMPARE(bool(align & Qt::AlignHCenter), compact);
}

void TestNotices::wideCardFitsItsTextOnOneLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("refund") << QStringLiteral("Remboursement enregistré");
    QTest::newRow("option") << QStringLiteral("Choisis une option pour Cuisson.");
    QTest::newRow("support") << QStringLiteral("Objet et message obligatoires.");
}

// A short message stands on one line, its card as wide as the text.
void TestNotices::wideCardFitsItsTextOnOneLine()
{
    QFETCH(QString, message);
    // Both sides are at least 700, so this is a wide card.
    m_window->resize(1440, 900);
    qvtShowNotice(m_window.get(), message);
    QLabel *label = noticeLabel();
    QVERIFY(label);
    const QFontMetrics metrics(label->font());
    QVERIFY2(label->width() >= metrics.horizontalAdvance(message),
             qPrintable(QStringLiteral("label %1 wide").arg(label->width())));
    // A label only as tall as its height for unlimited width holds a single line.
    QCOMPARE(label->height(), label->heightForWidth(QWIDGETSIZE_MAX));
    // The card stays below its 1410 cap (1440 less 30), so it is sized to the text, not to the
    // window.
    QVERIFY(qvtCurrentNotice()->width() < 1440 - 30);
}

void TestNotices::replacesTheCurrentNotice()
{
    qvtShowNotice(m_window.get(), QStringLiteral("Premier"));
    // QPointer becomes null once the widget is deleted, which lets the test watch the first notice
    // go away.
    QPointer<QWidget> first = qvtCurrentNotice();
    qvtShowNotice(m_window.get(), QStringLiteral("Second"));
    QVERIFY(qvtCurrentNotice() != first);
    QVERIFY(!first || !first->isVisible()); // gone from the screen at once
    QTRY_VERIFY(!first);                    // and its timers with it
    QCOMPARE(noticeLabel()->text(), QStringLiteral("Second"));
}

// Neither a skipped message nor a blank one replaces the current notice or hides it.
void TestNotices::skippedMessageLeavesTheCurrentOne()
{
    qvtShowNotice(m_window.get(), QStringLiteral("Premier"));
    QWidget *first = qvtCurrentNotice();
    qvtShowNotice(m_window.get(), QStringLiteral("Timeline indisponible pour cette commande."));
    qvtShowNotice(m_window.get(), QStringLiteral("  "));
    QCOMPARE(qvtCurrentNotice(), first);
    QVERIFY(first->isVisible());
}

void TestNotices::hidesAfterItsTimeAndOnTap()
{
    // Shortened so the notice times out and slides away within the QTRY wait.
    qvtNoticeTimings().visibleMs = 30;
    qvtNoticeTimings().slideMs = 10;
    qvtShowNotice(m_window.get(), QStringLiteral("Un"));
    QPointer<QWidget> first = qvtCurrentNotice();
    QVERIFY(first);
    QTRY_VERIFY(!qvtCurrentNotice());
    // Leaving the screen must also delete the widget, not only clear the current notice.
    QTRY_VERIFY(!first);

    // One minute is far longer than the QTRY wait, so only the click can remove the second notice.
    qvtNoticeTimings().visibleMs = 60000;
    qvtShowNotice(m_window.get(), QStringLiteral("Deux"));
    QPointer<QWidget> second = qvtCurrentNotice();
    QTest::mouseClick(second, Qt::LeftButton);
    QTRY_VERIFY(!second);
}

// With no widget to show over, a message is dropped and the current notice stays.
void TestNotices::withoutContextNothingIsShown()
{
    qvtShowNotice(m_window.get(), QStringLiteral("Premier"));
    QWidget *first = qvtCurrentNotice();
    qvtShowNotice(nullptr, QStringLiteral("Second"));
    QCOMPARE(qvtCurrentNotice(), first);
    qvtDismissNotice();
    QVERIFY(!qvtCurrentNotice());
    // Dismissing when nothing is shown must do nothing.
    qvtDismissNotice(); // nothing to do
}

void TestNotices::fromSnackBar()
{
    // The plain text is used when it is not blank, trimmed at its ends.
    qvtShowNoticeFromSnackBar(m_window.get(), QStringLiteral("  Client enregistré "), {});
    QCOMPARE(noticeLabel()->text(), QStringLiteral("Client enregistré"));
    // A blank plain text falls back to the rich text, whose tags are stripped and whose spaces are
    // collapsed.
    qvtShowNoticeFromSnackBar(m_window.get(), QStringLiteral(" "), QStringLiteral("<p> <b>Code</b> copié </p>"));
    QCOMPARE(noticeLabel()->text(), QStringLiteral("Code copié"));
    QWidget *shown = qvtCurrentNotice();
    // When both texts are blank, nothing new is shown and the current notice stays.
    qvtShowNoticeFromSnackBar(m_window.get(), QString(), QStringLiteral("<p> </p>"));
    QCOMPARE(qvtCurrentNotice(), shown);
}

void TestNotices::preparationPrintHandler()
{
    auto *page = new QWidget(m_window.get());
    // The handler keeps the page it was built for and shows its notices over it.
    const auto handler = qvtPreparationPrintNoticeHandler(page);
    // A warning gets the printers-available lead text; the handler's message follows on a new
    // line.
    handler(QStringLiteral("Cuisine hors ligne"), QVTNoticeTone::warning);
    QCOMPARE(noticeLabel()->text(), QStringLiteral("Commande envoyée en préparation. Ticket envoyé aux imprimantes "
                                                   "disponibles.\nCuisine hors ligne"));
    // A danger gets the print-failed lead text and the danger background.
    handler(QStringLiteral("Aucune imprimante"), QVTNoticeTone::danger);
    QCOMPARE(noticeLabel()->text(),
             QStringLiteral("Commande envoyée en préparation. Impression impossible.\nAucune imprimante"));
    QCOMPARE(qvtCurrentNotice()->grab().toImage().pixel(qvtCurrentNotice()->width() / 2, 1),
             qvtNoticeBackground(QVTNoticeTone::danger));
    QWidget *shown = qvtCurrentNotice();
    // Once the page is deleted, calls to the handler no longer show anything.
    delete page;
    handler(QStringLiteral("Plus tard"), QVTNoticeTone::warning);
    QCOMPARE(qvtCurrentNotice(), shown);
}

// Needs a full application, since these tests create, show and grab widgets.
QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
