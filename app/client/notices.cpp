/*
 * Decides what a notice says, whether it appears and which tone it takes, then hands it to the
 * single installed presenter. A message is rewritten to a fixed wording, dropped if its rewrite is
 * on the skip list, and given a tone. Every rule compares the lower-case, space-collapsed form, so
 * the tables hold lower-case French phrases. The presenter lives in a function-local static that
 * qvtSetNoticePresenter replaces; until one is set, qvtShowNotice does nothing.
 */
#include "notices.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocumentFragment>

namespace {

// Plain substring search; the first hit ends it, and an empty list gives false.
bool containsAny(const QString &text, const QStringList &needles)
{
    for (const QString &needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

} // namespace

QRgb qvtNoticeBackground(QVTNoticeTone tone)
{
    switch (tone) {
    case QVTNoticeTone::success:
        return 0xFF58D141;
    case QVTNoticeTone::warning:
        return 0xFFFDA628;
    case QVTNoticeTone::danger:
        break;
    }
    // Reached by danger and by any value outside the three enumerators.
    return 0xFFFF6961;
}

QString qvtNoticeNormalize(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // For example "  Ticket   Z Ouvert " becomes "ticket z ouvert".
    return text.trimmed().replace(spaces, QStringLiteral(" ")).toLower();
}

QString qvtNoticeNormalizeMessage(const QString &message)
{
    const QString n = qvtNoticeNormalize(message);
    // Rules run in order and the first match wins: a text with "ticket z", "ouvert" and "ferm"
    // becomes "Ticket Z ouvert", because the open rule comes before the closed ones.
    if (n.contains(u"deliveroo http"))
        return QStringLiteral("Une erreur Deliveroo s'est produite");
    if (n.contains(u"ticket z") && n.contains(u"ouvert"))
        return QStringLiteral("Ticket Z ouvert");
    if (n.contains(u"ticket z") && containsAny(n, {QStringLiteral("clôtur"), QStringLiteral("clotur"), QStringLiteral("ferm")}))
        return QStringLiteral("Ticket Z clôturé");
    if (n.contains(u"caisse") && n.contains(u"ferm"))
        return QStringLiteral("Ticket Z clôturé");
    if (n == u"photo prête enregistrée.")
        return QStringLiteral("Photo de préparation enregistrée.");
    if (n.contains(u"impression lancée") || n.contains(u"impression lancee"))
        return QStringLiteral("Ticket imprimé");
    // An unmatched message keeps its own case and inner spacing; only its ends are trimmed.
    return message.trimmed();
}

bool qvtNoticeShouldSkip(const QString &displayText)
{
    const QString n = qvtNoticeNormalize(displayText);
    return n.isEmpty() || n == u"mode démo: action désactivée." || n == u"timeline indisponible pour cette commande."
        || n == u"api indisponible pour ce client." || n.contains(u"prochaine itération mobile");
}

QVTNoticeTone qvtNoticeInferTone(const QString &displayText)
{
    const QString n = qvtNoticeNormalize(displayText);
    // The first match wins, so deletion and offline wording beat the word lists, and success words
    // are tried before danger words: "erreur : statut mis à jour" is success.
    if (n.startsWith(u"caisse ouverte") || n == u"ticket z ouvert")
        return QVTNoticeTone::success;
    if (n == u"ticket z clôturé" || n == u"ticket z cloturé")
        return QVTNoticeTone::danger;
    if (n.contains(u"suppression") || n.contains(u"supprim"))
        return QVTNoticeTone::danger;
    if (n.contains(u"restaurant fermé ou hors connexion") || n.contains(u"restaurant ferme ou hors connexion"))
        return QVTNoticeTone::danger;
    static const QStringList successWords = {
        QStringLiteral("ticket imprimé"), QStringLiteral("ticket imprime"), QStringLiteral("imprimé"),
        QStringLiteral("imprime"),        QStringLiteral("enregistré"),     QStringLiteral("enregistrée"),
        QStringLiteral("créée"),          QStringLiteral("créé"),           QStringLiteral("ajouté"),
        QStringLiteral("ajoutée"),        QStringLiteral("copié"),          QStringLiteral("assignée"),
        QStringLiteral("lancée"),         QStringLiteral("mis à jour"),     QStringLiteral("mise à jour"),
        QStringLiteral("statut mis à jour"),
    };
    if (containsAny(n, successWords))
        return QVTNoticeTone::success;
    static const QStringList dangerWords = {
        QStringLiteral("ticket z clôturé"), QStringLiteral("ticket z cloturé"), QStringLiteral("impossible"),
        QStringLiteral("erreur"),           QStringLiteral("invalide"),         QStringLiteral("refus"),
        QStringLiteral("bloqué"),           QStringLiteral("bloquee"),          QStringLiteral("bloquée"),
        QStringLiteral("verrouillé"),       QStringLiteral("verrouillée"),      QStringLiteral("désactivée"),
        QStringLiteral("desactivee"),       QStringLiteral("non synchronisée"), QStringLiteral("non synchronisee"),
        QStringLiteral("non disponible"),   QStringLiteral("activez"),          QStringLiteral("autorisez"),
    };
    if (containsAny(n, dangerWords))
        return QVTNoticeTone::danger;
    // Text that matches nothing is a warning.
    return QVTNoticeTone::warning;
}

QVTNoticeTone qvtNoticeEffectiveTone(const QString &message, std::optional<QVTNoticeTone> tone)
{
    const QString n = qvtNoticeNormalize(message);
    // This runs on the message before rewriting, since the rewrite replaces the marketplace
    // HTTP-error wording with a sentence that no longer holds it. These cases override the
    // caller's tone.
    if (n.contains(u"deliveroo http") || n.contains(u"restaurant fermé ou hors connexion")
        || n.contains(u"restaurant ferme ou hors connexion"))
        return QVTNoticeTone::danger;
    if (tone)
        return *tone;
    // Inference sees the rewritten text, so a message containing "impression lancée" is read as
    // "Ticket imprimé" and becomes success.
    return qvtNoticeInferTone(qvtNoticeNormalizeMessage(message));
}

// ---- showing ----------------------------------------------------------------

namespace {

QVTNoticePresenter &presenter()
{
    static QVTNoticePresenter installed;
    return installed;
}

} // namespace

void qvtSetNoticePresenter(QVTNoticePresenter installed)
{
    presenter() = std::move(installed);
}

void qvtShowNotice(QObject *context, const QString &message, std::optional<QVTNoticeTone> tone)
{
    const QString text = qvtNoticeNormalizeMessage(message);
    // Skipping is judged on the rewritten text, before any tone is worked out.
    if (qvtNoticeShouldSkip(text))
        return;
    const QVTNoticeTone effective = qvtNoticeEffectiveTone(message, tone);
    // With no context, or with no presenter installed, the notice is dropped silently.
    if (!context || !presenter())
        return;
    presenter()(context, text, effective);
}

void qvtShowNoticeFromSnackBar(QObject *context, const QString &plainText, const QString &richText,
                               std::optional<QVTNoticeTone> tone)
{
    QString text = plainText.trimmed();
    // The HTML is converted only when the plain text is blank.
    if (text.isEmpty() && !richText.isEmpty())
        text = QTextDocumentFragment::fromHtml(richText).toPlainText().trimmed();
    if (text.isEmpty())
        return;
    qvtShowNotice(context, text, tone);
}

std::function<void(const QString &, QVTNoticeTone)> qvtPreparationPrintNoticeHandler(QObject *context)
{
    // The QPointer turns null once the screen object is destroyed, so a print result that arrives
    // later shows nothing.
    return [screen = QPointer<QObject>(context)](const QString &message, QVTNoticeTone tone) {
        if (!screen)
            return;
        // Only the warning tone picks the sent-to-printers wording; success and danger both pick
        // the failure wording. The tone itself is passed on unchanged.
        const QString outcome = tone == QVTNoticeTone::warning ? QStringLiteral("Ticket envoyé aux imprimantes disponibles.")
                                                               : QStringLiteral("Impression impossible.");
        qvtShowNotice(screen, QStringLiteral("Commande envoyée en préparation. ") + outcome + QLatin1Char('\n') + message,
                      tone);
    };
}
