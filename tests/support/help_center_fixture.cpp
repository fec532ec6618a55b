/*
 * Builds help centre content for tests and benchmarks: sample topics with HTML answers, a
 * generated PNG picture, and two lists of test answers. The hostile list pairs each HTML input
 * with the QVTHelpHtmlRefusal it should get. Small helpers build these inputs by repeating units,
 * filling to kHelpHtmlMaxBytes in UTF-8 bytes, or reaching kHelpHtmlMaxTags. The benign list pairs
 * realistic answers with the number of blocks expected in their plan. The functions only build
 * values and share no state, so they can be called in any order.
 */
#include "help_center_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>

namespace {

// Raw string literals keep the SVG markup verbatim; they are appended with fromLatin1, so only
// ASCII markup comes through unchanged.
const char helpPrinterSvg[] =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2">)svg"
    R"svg(<polyline points="6 9 6 2 18 2 18 9"></polyline><path d="M6 18H4a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2"></path>)svg"
    R"svg(<rect x="6" y="14" width="12" height="8"></rect></svg>)svg";
// An icon coloured through a CSS variable, with no explicit width or height, unlike the printer
// icon.
const char helpCalendarSvg[] =
    R"svg(<svg viewBox="0 0 24 24" style="color: var(--warning)"><rect x="3" y="4" width="18" height="18" rx="2" ry="2"/>)svg"
    R"svg(<line x1="16" y1="2" x2="16" y2="6"/><line x1="8" y1="2" x2="8" y2="6"/><line x1="3" y1="10" x2="21" y2="10"/></svg>)svg";
// An icon with class names on both the svg element and an inner polyline.
const char helpLockCheckSvg[] =
    R"svg(<svg class="icon icon-lock" viewBox="0 0 24 24"><rect x="3" y="11" width="18" height="11" rx="2"/>)svg"
    R"svg(<path d="M7 11V7a5 5 0 0 1 10 0v4"/><polyline class="check" points="9 16 11 18 15 14"/></svg>)svg";

// answer_text is only added when it is given, so most items carry HTML alone.
QJsonObject helpItem(const QString &question, const QString &html, const QString &text = {})
{
    QJsonObject item{{QStringLiteral("question"), question}, {QStringLiteral("answer_html"), html}};
    if (!text.isEmpty())
        item.insert(QStringLiteral("answer_text"), text);
    return item;
}

} // namespace

QString helpCenterSampleAnswer(const QString &picturePath)
{
    // Covers chips styled by class, by inline style and by a data attribute, three inline SVGs, an
    // absolute link, the picture at picturePath, a script that sets document.title, and a list
    // with a chip that has no text.
    return QStringLiteral("<p>Ouvrez <button class=\"btn btn-success\">") + QString::fromLatin1(helpPrinterSvg)
           + QStringLiteral("Imprimer le ticket</button> puis vérifiez l'état "
                            "<button style=\"border: 1px solid #d0d7e2\">Imprimante</button>. "
                            "En cas d'erreur <button class=\"chip-danger\">Annuler</button> "
                            "ou <button data-tone=\"warning\">Réessayer</button>.</p>"
                            "<p>Le planning ")
           + QString::fromLatin1(helpCalendarSvg)
           + QStringLiteral(" et le verrouillage ") + QString::fromLatin1(helpLockCheckSvg)
           + QStringLiteral(" se règlent dans <a href=\"https://quorvante.fr/aide\">les paramètres</a>.</p>"
                            "<img src=\"")
           + picturePath
           + QStringLiteral("\" alt=\"Écran de caisse\"><script>document.title='piégé'</script>"
                            "<ul><li><strong>Astuce :</strong> un appui long rouvre le ticket.</li>"
                            "<li>Le bouton <button class=\"feather feather-x\"></button> ferme la fenêtre.</li></ul>");
}

QJsonArray helpCenterSampleTopics(const QString &picturePath)
{
    QJsonArray topics;
    // Only the first topic uses picturePath, through helpCenterSampleAnswer.
    topics.append(QJsonObject{
        {QStringLiteral("id"), 1},
        {QStringLiteral("title"), QStringLiteral("Caisse et impression")},
        {QStringLiteral("items"),
         QJsonArray{helpItem(QStringLiteral("Comment réimprimer un ticket ?"), helpCenterSampleAnswer(picturePath)),
                    helpItem(QStringLiteral("L'imprimante ne répond plus"),
                             QStringLiteral("<p>Vérifiez le câble réseau puis touchez "
                                            "<button class=\"btn-primary\"><svg class=\"feather feather-printer\"></svg>"
                                            "Test d'impression</button>.</p>"))}}});
    topics.append(QJsonObject{
        {QStringLiteral("id"), 2},
        {QStringLiteral("title"), QStringLiteral("Commandes en ligne")},
        {QStringLiteral("items"),
         QJsonArray{helpItem(QStringLiteral("Mettre le site en pause"),
                             QStringLiteral("<p>Le statut passe à <button class=\"badge warning\">En pause</button> "
                                            "et revient à <button class=\"badge success\">Ouvert</button> "
                                            "à l'heure choisie.</p>")),
                    helpItem(QStringLiteral("Livraison : qui voit la commande ?"),
                             QStringLiteral("<p><svg class=\"feather feather-truck\"></svg> Le livreur la voit dès "
                                            "qu'elle est <em>prête</em>.</p>"))}}});
    // Topic 3 holds one item whose HTML is only spaces, with a plain-text fallback, and one item
    // whose question is only spaces.
    topics.append(QJsonObject{
        {QStringLiteral("id"), 3},
        {QStringLiteral("title"), QStringLiteral("Hygiène")},
        {QStringLiteral("items"),
         QJsonArray{helpItem(QStringLiteral("Où trouver les relevés de température ?"), QStringLiteral("  "),
                             QStringLiteral("Menu Hygiène, puis Températures.")),
                    helpItem(QStringLiteral("   "), QStringLiteral("<p>Sans question, jamais montré.</p>"))}}});
    topics.append(QJsonObject{
        {QStringLiteral("id"), 4},
        {QStringLiteral("title"), QStringLiteral("Compte et facturation")},
        {QStringLiteral("items"),
         QJsonArray{helpItem(QStringLiteral("Changer de moyen de paiement"),
                             QStringLiteral("<p><svg class=\"feather feather-credit-card\"></svg> Dans Compte, "
                                            "touchez <button style=\"border: 0\" class=\"text-danger\">"
                                            "Supprimer la carte</button> puis ajoutez-en une.</p>")),
                    helpItem(QStringLiteral("Recevoir les factures par e-mail"),
                             QStringLiteral("<p>Elles partent chaque mois. <button><svg>"
                                            "<path d=\"M14 2H6a2 2 0 0 0-2 2v16\"></path></svg>Factures</button></p>"))}}});
    topics.append(QJsonObject{
        {QStringLiteral("id"), 5},
        {QStringLiteral("title"), QStringLiteral("Fidélité")},
        {QStringLiteral("items"),
         QJsonArray{helpItem(QStringLiteral("Offrir un cadeau"),
                             QStringLiteral("<p><svg class=\"feather feather-gift\"></svg> Choisissez la récompense, "
                                            "puis <button class=\"success\"><svg class=\"feather feather-check-circle\">"
                                            "</svg>Valider</button>.</p>"))}}});
    return topics;
}

QByteArray helpCenterSamplePicture()
{
    // Draws a 360 by 200 picture with a dark band 36 pixels high and three rounded cards at x 16,
    // 128 and 240; their alphas of 90, 140 and 190 make each card more opaque than the last.
    QImage image(360, 200, QImage::Format_RGB32);
    image.fill(QColor(0xEE, 0xF3, 0xF9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 360, 36), QColor(0x1F, 0x30, 0x4F));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(0x58, 0xD1, 0x41, 90 + 50 * i));
        p.drawRoundedRect(QRect(16 + i * 112, 56, 96, 120), 10, 10);
    }
    // The painter must end before the image is saved, since it is still drawing on it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded into the byte array through a QBuffer, so no file is written.
    image.save(&buffer, "PNG");
    return bytes;
}

// ---- hostile answers ----------------------------------------------------------------

namespace {


QString rep(const QString &unit, qsizetype times)
{
    return unit.repeated(times);
}

// head, then unit as many times as fit in an answer of the largest size
// (UTF-8 bytes), then tail.
QString filled(const QString &head, const QString &unit, const QString &tail = {})
{
    // Sizes are measured in UTF-8 bytes, not QChars, so a multi-byte unit is repeated fewer times.
    const qsizetype fixed = (head + tail).toUtf8().size();
    const qsizetype each = unit.toUtf8().size();
    // Integer division rounds down, so the total stays within the limit. For example, with a limit
    // of 100, a head and tail of 10 bytes and a unit of 4 bytes give 22 units and 98 bytes.
    return head + rep(unit, (kHelpHtmlMaxBytes - fixed) / each) + tail;
}

QString kelvinLink()
{
    // A link-like tag whose last letter is a non-ASCII character, added as a QChar because it lies
    // outside Latin-1.
    return QStringLiteral("<lin") + QChar(0x212A) + QStringLiteral(">");
}

// Opens formats bold tags inside one div that closes without closing them, then adds blocks plain
// divs; with attributes, each bold tag gets id i, so 1,000 formats give ids 0 to 999.
QString reopenedFormatting(int formats, int blocks, bool attributes)
{
    QString html = QStringLiteral("<div>");
    for (int i = 0; i < formats; ++i)
        html += attributes ? QStringLiteral("<b id=%1>").arg(i) : QStringLiteral("<b>");
    return html + QStringLiteral("</div>") + rep(QStringLiteral("<div>x</div>"), blocks);
}

QString distinctAttributes(qsizetype bytes)
{
    QString html = QStringLiteral("<div");
    // Appends numbered attributes while the length plus 12 is below bytes, then closes the tag.
    // Lengths are counted in QChars, which equal UTF-8 bytes here because the text is all ASCII.
    for (int i = 0; html.size() + 12 < bytes; ++i)
        html += QStringLiteral(" a%1").arg(i);
    return html + QStringLiteral(">fin</div>");
}

QString zalgo(qsizetype bytes)
{
    // Letters each followed by twelve marks above and below, to the size.
    QString unit;
    const char16_t marks[] = {0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0316, 0x0317, 0x0318, 0x0319, 0x031C, 0x031D};
    // Each of the five letters takes all twelve marks, so a unit is 5 × 13 + 1 = 66 QChars.
    for (const char16_t letter : {u'z', u'a', u'l', u'g', u'o'}) {
        unit += QChar(letter);
        for (const char16_t m : marks)
            unit += QChar(m);
    }
    unit += u' ';
    // filled() measures UTF-8 bytes (126 per unit, since each mark takes two), but left() cuts by
    // QChar count, so the bytes argument here is really a count of QChars.
    return filled({}, unit).left(bytes);
}

} // namespace

QList<HelpHtmlHostileAnswer> helpHtmlHostileAnswers()
{
    using R = QVTHelpHtmlRefusal;
    // The select/title pair, the svg/font pair and the 63 code tags appear in both the oversized
    // cases and the at-limit cases.
    const QString selectTitle = QStringLiteral("<select><title></select>");
    const QString svgFont = QStringLiteral("<svg><font></font>");
    const QString codes = rep(QStringLiteral("<code>"), 63);
    const int tags = kHelpHtmlMaxTags;
    // Each entry gives a name, the HTML and the expected refusal. For example, the accent case
    // holds kHelpHtmlMaxBytes / 2 + 1 letters of two UTF-8 bytes each, which is over the byte
    // limit while still under it in QChars.
    return {
        // The shapes as they came, each far over the limits.
        {"select and title, <x> x 349,000", selectTitle + rep(QStringLiteral("<x>"), 349000), R::bytes},
        {"svg font x 29,000, </x> x 130,000", rep(svgFont, 29000) + rep(QStringLiteral("</x>"), 130000), R::bytes},
        {"kelvin links x 87,000, </p> x 131,000", rep(kelvinLink(), 87000) + rep(QStringLiteral("</p>"), 131000),
         R::bytes},
        {"empty comments x 149,000", rep(QStringLiteral("<!---->"), 149000), R::bytes},
        {"one div, 60,000 attributes", distinctAttributes(529000), R::bytes},
        {"code x 63, x<span></span> x 9,900", codes + rep(QStringLiteral("x<span></span>"), 9900), R::bytes},
        // Past the tag count by one, well within the size.
        {"select and title, <x> past the tag count", selectTitle + rep(QStringLiteral("<x>"), tags), R::tags},
        {"kelvin links past the tag count", rep(kelvinLink(), tags + 1), R::tags},
        {"one byte past the size", QString(kHelpHtmlMaxBytes + 1, u'a'), R::bytes},
        {"accents past the size in bytes", QString(kHelpHtmlMaxBytes / 2 + 1, QChar(0xE9)), R::bytes},
        // The system parser aborts the process on these (an assertion it
        // keeps): the helper dies, the answer is refused.
        {"math cell mn select", QStringLiteral("<table><math><td><mn><select></table>"), R::helper},
        {"svg cell desc select", QStringLiteral("<table><svg><td><desc><select></table>"), R::helper},
        {"math header mtext select", QStringLiteral("<table><math><th><mtext><select></table>"), R::helper},
        {"svg cell foreignObject select", QStringLiteral("<table><svg><td><foreignObject><select></table>"), R::helper},
        // At the limits: drawn, whatever the parser's time on them.
        {"select and title, <x> to the tag count, </p> to the size",
         filled(selectTitle + rep(QStringLiteral("<x>"), tags - 2), QStringLiteral("</p>")), R::none},
        {"svg font to the tag count, </x> to the size",
         filled(rep(svgFont, tags / 2), QStringLiteral("</x>")), R::none},
        {"kelvin links to the tag count, </p> to the size",
         filled(rep(kelvinLink(), tags), QStringLiteral("</p>")), R::none},
        {"formatting reopened: 1,000 bold, 990 blocks", reopenedFormatting(1000, 990, true), R::none},
        {"one div, distinct attributes to the size", distinctAttributes(kHelpHtmlMaxBytes), R::none},
        {"empty comments to the size", filled({}, QStringLiteral("<!---->"), QStringLiteral("fin")), R::none},
        {"one div, one attribute again and again",
         filled(QStringLiteral("<div"), QStringLiteral(" a=1"), QStringLiteral(">fin</div>")), R::none},
        {"code x 63, x<span></span> to the tag count",
         codes + rep(QStringLiteral("x<span></span>"), tags - 64) + QStringLiteral("fin"), R::none},
        {"formatting reopened: 40 bold, 90 paragraphs",
         QStringLiteral("<div>") + rep(QStringLiteral("<b>"), 40) + QStringLiteral("</div>")
             + rep(QStringLiteral("<p>x</p>"), 90) + QStringLiteral("fin"),
         R::none},
        {"300 nested divs, past the depth", rep(QStringLiteral("<div>"), 300) + QStringLiteral("fin"), R::none},
        {"paragraphs to the tag count", rep(QStringLiteral("<p>x</p>"), tags - 1) + QStringLiteral("<p>fin</p>"),
         R::none},
        {"chips to the size",
         filled(QStringLiteral("<p>"), QStringLiteral("<button>b</button> mot "), QStringLiteral("fin</p>")), R::none},
        {"pictures to the size", filled({}, QStringLiteral("<img src=\"/p.png\">"), QStringLiteral("<p>fin</p>")),
         R::none},
        {"a chip among words to the size",
         filled(QStringLiteral("<p><button>b</button>"), QStringLiteral("mot "), QStringLiteral("fin</p>")), R::none},
        // Text that costs its layout far more than its size.
        {"a and 16,000 combining marks", QStringLiteral("a") + QString(16000, QChar(0x0301)) + QStringLiteral(" fin"),
         R::none},
        {"Latin and Hebrew letters alternating to the size",
         filled({}, QStringLiteral("a") + QChar(0x05D0), QStringLiteral(" fin")), R::none},
        {"no space to the size", filled({}, QStringLiteral("x"), QStringLiteral(" fin")), R::none},
        {"Arabic words to the size",
         filled({}, QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "),
                QStringLiteral(" fin")),
         R::none},
        {"zalgo text to the size", zalgo(kHelpHtmlMaxBytes / 2 - 8) + QStringLiteral(" fin"), R::none},
    };
}

QList<HelpHtmlBenignAnswer> helpHtmlBenignAnswers()
{
    QList<HelpHtmlBenignAnswer> answers;
    // Nine sections of questions and answers, some 13.8 KB.
    QString faq;
    // Nine sections of four questions each; every question adds two paragraphs, so a section's
    // plan is one heading plus eight paragraphs, and the expected count is 9 × 9 = 81.
    for (int s = 1; s <= 9; ++s) {
        faq += QStringLiteral("<h3>Section %1 : la caisse au quotidien</h3>").arg(s);
        for (int q = 1; q <= 4; ++q) {
            faq += QStringLiteral("<p><strong>Question %1.%2 — Comment rouvrir un ticket clôturé par erreur ?</strong></p>"
                                  "<p>Ouvrez la commande, touchez <button class=\"btn-warning\">Rouvrir</button>, "
                                  "vérifiez les paiements puis validez. Les totaux sont recalculés.</p>")
                       .arg(s)
                       .arg(q);
        }
    }
    answers.append({"FAQ of 9 sections", faq, 9 * 9});
    // A price table of 101 rows.
    QString table = QStringLiteral("<table><thead><tr><th>Article</th><th>Prix</th></tr></thead><tbody>");
    // One header row plus 100 body rows give the expected 101. Prices cycle from 8 to 14 through r
    // % 7; for example, row 1 shows 9,50 €.
    for (int r = 1; r <= 100; ++r)
        table += QStringLiteral("<tr><td>Menu n°%1</td><td>%2,50 €</td></tr>").arg(r).arg(8 + r % 7);
    answers.append({"price table of 101 rows", table + QStringLiteral("</tbody></table>"), 101});
    // 120 short paragraphs.
    QString paragraphs;
    // Each paragraph counts as one block, which gives the expected 120.
    for (int p = 1; p <= 120; ++p)
        paragraphs += QStringLiteral("<p>Étape %1 : touchez Valider.</p>").arg(p);
    answers.append({"120 short paragraphs", paragraphs, 120});
    // A 30 KiB FAQ with headings, lists, links, pictures and chips.
    QString big;
    int blocks = 0;
    // Themes are added while the UTF-8 size is under 30 × 1024 − 900 = 29,820 bytes, so the answer
    // ends a little past that figure.
    for (int s = 1; big.toUtf8().size() < 30 * 1024 - 900; ++s) {
        big += QStringLiteral("<h2>Thème %1</h2><p>Consultez <a href=\"https://aide.example/%1\">la fiche</a>, puis "
                              "touchez <button class=\"success\"><svg class=\"feather feather-printer\"></svg>"
                              "Imprimer</button>.</p><ul><li>Vérifiez le <em>papier</em>.</li><li>Relancez "
                              "<code>l'imprimante</code>.</li><li>Appelez l'assistance.</li></ul>")
                   .arg(s);
        // Each theme counts five blocks, matching its heading, its paragraph and its three list
        // items.
        blocks += 5;
        // Every sixth theme, such as themes 6 and 12, adds a picture, which counts as one more
        // block.
        if (s % 6 == 0) {
            big += QStringLiteral("<img src=\"/demo-help/caisse.png\">");
            ++blocks;
        }
    }
    answers.append({"FAQ of 30 KiB", big, blocks});
    return answers;
}
