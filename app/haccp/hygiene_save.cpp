/*
 * Runs hygiene dialog requests and the save sequence of their shared state. qvtHygieneAttempt
 * turns one request into a reply or failure text. runSave goes through qvtHygieneSaveRun, then
 * closes the dialog and awaits afterSave before lowering the saving flag and emitting saveEnded.
 */
#include "haccp/hygiene_save.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

// Failures other than QVTApiException are swallowed and keep the fallback. A refusal with a blank
// message keeps the fallback in Fallback mode.
QCoro::Task<HygieneAttempt> qvtHygieneAttempt(QPointer<QVTMobileApiClient> client, HygieneSend send,
                                              QString fallback, HygieneBlankRefusal blank)
{
    HygieneAttempt out;
    out.failure = fallback;
    if (!client)
        co_return out;
    try {
        auto pending = send(*client);
        out.reply = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        if (blank == HygieneBlankRefusal::AsSent || !e.message.trimmed().isEmpty())
            out.failure = e.message;
    } catch (...) {
    }
    co_return out;
}

QCoro::Task<> HygieneSaveState::runSave(QPointer<QVTMobileApiClient> client, HygieneSend send, SaveTexts texts)
{
    QPointer self(this);
    auto sending = qvtHygieneSaveRun(this, m_saving, m_error, std::move(client), std::move(send), texts.fallback,
                                     texts.blank);
    const std::optional<QJsonObject> reply = co_await std::move(sending);
    if (!self)
        co_return;
    // qvtHygieneSaveRun already lowered m_saving and set m_error here.
    if (!reply) {
        saveFailed(m_error);
        Q_EMIT saveEnded();
        co_return;
    }
    if (closesOnSave() && closeWithNotice)
        closeWithNotice(qvtString(reply->value("message"_L1), texts.saved));
    if (afterSave) {
        auto refresh = afterSave();
        co_await std::move(refresh);
    }
    // The state may have gone during afterSave, so it is checked again.
    if (!self)
        co_return;
    m_saving = false;
    Q_EMIT saveEnded();
}
