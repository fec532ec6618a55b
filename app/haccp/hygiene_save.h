#pragma once

// One request of a hygiene dialog or page (a save, the plan read before a
// dialog) and the state that the shell's entry dialogs share around a save.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVTMobileApiClient;

// What one request came to: the backend's reply, or the French text of why
// there is none.
struct HygieneAttempt
{
    std::optional<QJsonObject> reply;
    QString failure;
};

// Starts one request through the client.
using HygieneSend = std::function<QCoro::Task<QJsonObject>(QVTMobileApiClient &)>;

// How a refusal whose message is blank reads.
enum class HygieneBlankRefusal {
    AsSent,   // blank, as the backend sent it
    Fallback, // the caller's fixed text
};

// Sends one request through the client: the reply; else the refusal's
// message (a blank one as `blank` says), or the fallback for any other
// failure and when there is no client (nothing is sent then).
QCoro::Task<HygieneAttempt> qvtHygieneAttempt(QPointer<QVTMobileApiClient> client, HygieneSend send,
                                              QString fallback, HygieneBlankRefusal blank);

// One save of a dialog's state: the saving flag up and the error line
// cleared, the request sent; a failure puts the flag down and its text in the
// error line (each change told by the state's changed()). The reply, with the
// flag still up; none after a failure or when the state went meanwhile
// (nothing of it is touched then).
template<typename State>
QCoro::Task<std::optional<QJsonObject>> qvtHygieneSaveRun(State *state, bool &saving, QString &error,
                                                          QPointer<QVTMobileApiClient> client, HygieneSend send,
                                                          QString fallback, HygieneBlankRefusal blank)
{
    QPointer<State> alive(state);
    saving = true;
    error.clear();
    Q_EMIT state->changed();
    auto sending = qvtHygieneAttempt(std::move(client), std::move(send), std::move(fallback), blank);
    HygieneAttempt attempt = co_await std::move(sending);
    if (!alive)
        co_return std::nullopt;
    if (!attempt.reply) {
        saving = false;
        error = attempt.failure;
        Q_EMIT state->changed();
    }
    co_return std::move(attempt.reply);
}

// What the shell's entry dialogs' states share: the saving flag, the error
// line and the end of a save, which the dialog runner waits for.
class HygieneSaveState : public QObject
{
    Q_OBJECT
public:
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

    // After a save that went through: the dialog closes with this notice
    // text, then afterSave runs (both set by the opener).
    std::function<void(const QString &notice)> closeWithNotice;
    std::function<QCoro::Task<>()> afterSave;

Q_SIGNALS:
    void changed();
    void saveEnded();

protected:
    using QObject::QObject;

    struct SaveTexts
    {
        QString saved;    // the notice when the reply has no "message"
        QString fallback; // the failure text when the backend gave none
        HygieneBlankRefusal blank = HygieneBlankRefusal::Fallback;
    };
    // One save: the flag up and the error cleared, the request sent, then its
    // end. A failure becomes the error (and saveFailed); an answer closes the
    // dialog (when closesOnSave) with its "message", else texts.saved, then
    // afterSave runs whether or not the dialog is still there.
    QCoro::Task<> runSave(QPointer<QVTMobileApiClient> client, HygieneSend send, SaveTexts texts);
    // A refused save, once the dialog shows it again.
    virtual void saveFailed(const QString &failure) { Q_UNUSED(failure); }
    // Whether a save that went through closes the dialog.
    virtual bool closesOnSave() const { return true; }

    bool m_saving = false;
    QString m_error;
};
