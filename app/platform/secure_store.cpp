/*
 * Stores secrets in the system keychain through QtKeychain jobs, or in a hash for tests, behind
 * one shared instance that setShared can replace. Each keychain call makes a job, waits for it
 * through runJob within jobLimit, and sorts the outcome into success, a missing entry, or a
 * failure that is logged by key and thrown. A job that answered is deleted by its caller; one that
 * timed out deletes itself when it ends.
 */
#include "secure_store.h"

#include "store_error.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecureStore, "qvt.securestore")

namespace {

std::unique_ptr<QVTSecureStore> &sharedSecureStoreSlot()
{
    static std::unique_ptr<QVTSecureStore> store;
    return store;
}

QVTStoreError unavailable()
{
    return QVTStoreError(QStringLiteral("Stockage sécurisé indisponible."));
}

// One finished (or abandoned) keychain job.
struct JobOutcome
{
    // Defaults to a failure, so an outcome nobody filled in is never taken as success.
    QKeychain::Error error = QKeychain::OtherError;
    bool timedOut = false;
};

// Starts the job and waits for it within the limit. A job that finished is
// the caller's to delete; one still running past the limit deletes itself
// when it ends (QtKeychain cannot cancel a job).
QCoro::Task<JobOutcome> runJob(QKeychain::Job *job, std::chrono::milliseconds limit)
{
    // Auto-deletion is off so the job outlives finished and error() and textData() can still be
    // read after the await.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    // qCoro with a limit resumes on finished or when the time runs out; an empty result means the
    // time ran out.
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, limit);
    if (!finished) {
        // The job cannot be stopped, so it deletes itself when it does end; the caller must not
        // touch it after a time-out.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        co_return JobOutcome{QKeychain::OtherError, true};
    }
    co_return JobOutcome{job->error(), false};
}

} // namespace

QVTSecureStore &QVTSecureStore::shared()
{
    auto &slot = sharedSecureStoreSlot();
    // A keychain store under the default service name is made on first use.
    if (!slot)
        slot = std::make_unique<QVTKeychainStore>();
    return *slot;
}

void QVTSecureStore::setShared(std::unique_ptr<QVTSecureStore> store)
{
    // A null pointer empties the slot, and the next shared() builds a keychain store again.
    sharedSecureStoreSlot() = std::move(store);
}

// --- system keychain ------------------------------------------------------------

QVTKeychainStore::QVTKeychainStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> QVTKeychainStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, jobLimit);
    std::optional<QString> value;
    // The text is read while the job is still alive, before its deletion is queued.
    if (outcome.error == QKeychain::NoError)
        value = job->textData();
    // A job that timed out is left alone: runJob has already arranged its deletion.
    if (!outcome.timedOut)
        job->deleteLater();
    if (outcome.error == QKeychain::NoError)
        co_return value;
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // Only the key name and the error code are logged, not the value.
    qCWarning(lcSecureStore, "read of %s failed (keychain error %d%s)", qPrintable(key), int(outcome.error),
              outcome.timedOut ? ", no answer" : "");
    throw unavailable();
}

QCoro::Task<> QVTKeychainStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await runJob(job, jobLimit);
    if (!outcome.timedOut)
        job->deleteLater();
    if (outcome.error == QKeychain::NoError)
        co_return;
    qCWarning(lcSecureStore, "write of %s failed (keychain error %d%s)", qPrintable(key), int(outcome.error),
              outcome.timedOut ? ", no answer" : "");
    throw unavailable();
}

QCoro::Task<> QVTKeychainStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, jobLimit);
    if (!outcome.timedOut)
        job->deleteLater();
    // Removing an absent entry counts as done, so a repeated removal succeeds.
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
        co_return;
    qCWarning(lcSecureStore, "removal of %s failed (keychain error %d%s)", qPrintable(key), int(outcome.error),
              outcome.timedOut ? ", no answer" : "");
    throw unavailable();
}

// --- in memory --------------------------------------------------------------------

QCoro::Task<std::optional<QString>> QVTMemorySecureStore::read(QString key)
{
    // Thrown inside the coroutine, so the awaiting caller gets it as it would a keychain failure.
    if (failing)
        throw unavailable();
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> QVTMemorySecureStore::write(QString key, QString value)
{
    if (failing)
        throw unavailable();
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> QVTMemorySecureStore::remove(QString key)
{
    if (failing)
        throw unavailable();
    entries.remove(key);
    co_return;
}
