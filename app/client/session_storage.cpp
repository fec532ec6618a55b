/*
 * Keeps the cached sign-in across restarts. save writes the session's compact JSON to the secure
 * store and then its base URL to the preferences. load reads the record through readRecord, checks
 * it, drops it once expired and pairs it with the stored or default base URL. A record found only
 * under the same key in the preferences is copied into the secure store and only then removed from
 * the preferences. qvtRestoreCachedSignIn hands a loaded session to an API client, refreshes it
 * and saves the fresh one; when that fails, it keeps the cached one.
 */
#include "session_storage.h"

#include "app_settings.h"
#include "date_time_text.h"
#include "mobile_api_client.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/store_error.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionStorage, "qvt.session.storage")

const QString QVTMobileSessionStorage::sessionKey = QStringLiteral("qvt_mobile_cached_session_v1");
const QString QVTMobileSessionStorage::baseUrlKey = QStringLiteral("qvt_mobile_cached_base_url_v1");
const QString QVTAppLockStorage::lockedKey = QStringLiteral("qvt_mobile_app_locked_v1");

QCoro::Task<> QVTMobileSessionStorage::save(QString baseUrl, QVTMobileSession session)
{
    const QString record = QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    // If this write throws, the coroutine stops before the next line, so the preferences keep the
    // previous base URL.
    co_await QVTSecureStore::shared().write(sessionKey, record);
    QVTPreferencesStore::shared().setText(baseUrlKey, baseUrl);
}

namespace {

// The stored record text: from the secure store, or moved there from the
// preferences where an earlier version kept it. None when there is none or
// when a store fails (then nothing is moved or removed).
QCoro::Task<std::optional<QString>> readRecord()
{
    const QString &key = QVTMobileSessionStorage::sessionKey;
    std::optional<QString> record;
    try {
        // A throwing secure store ends the read with none, and the preferences are not consulted,
        // so a failing secure store never falls back to the plain copy.
        record = co_await QVTSecureStore::shared().read(key);
    } catch (...) {
        qCWarning(lcSessionStorage, "cached session unreadable: secure store failed");
        co_return std::nullopt;
    }
    // A record in the secure store wins; the preferences copy is read only when the secure store
    // has nothing under the key.
    if (record)
        co_return record;

    std::optional<QString> legacy;
    try {
        legacy = QVTPreferencesStore::shared().text(key);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!legacy)
        co_return std::nullopt;
    bool moved = false;
    try {
        // Copy first, delete after: the preferences copy is removed only once this write
        // succeeded, so no failure here loses the record.
        co_await QVTSecureStore::shared().write(key, *legacy);
        moved = true;
    } catch (...) {
    }
    if (!moved) {
        // Never kept anywhere but where it already was; never used from there.
        qCWarning(lcSessionStorage, "cached session left in the preferences: secure store failed");
        co_return std::nullopt;
    }
    try {
        // A failed removal is only logged: the record is already in the secure store, which the
        // next read checks first, so the leftover copy is not read again.
        QVTPreferencesStore::shared().remove(key);
    } catch (...) {
        qCWarning(lcSessionStorage, "old cached session could not be removed from the preferences");
    }
    qCInfo(lcSessionStorage, "cached session moved to the secure store");
    co_return legacy;
}

} // namespace

QCoro::Task<std::optional<QVTCachedSession>> QVTMobileSessionStorage::load()
{
    const std::optional<QString> record = co_await readRecord();
    // Surrounding whitespace is trimmed before parsing; a blank record counts as none.
    const QString text = record ? record->trimmed() : QString();
    if (text.isEmpty())
        co_return std::nullopt;

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        co_return std::nullopt;

    const QVTMobileSession session = QVTMobileSession::fromJson(doc.object());
    // A record without a token, or with an establishment of zero or below, gives none but, like
    // unparsable text, stays in the store.
    if (session.token.trimmed().isEmpty() || session.entreprise <= 0)
        co_return std::nullopt;

    // An expiry that cannot be parsed skips the check, and the session is kept.
    if (const auto expiry = qvtParseSqlDateTime(session.expiresAt)) {
        // Strictly later: a session whose expiry equals the current instant is still accepted.
        if (QDateTime::currentDateTime() > *expiry) {
            bool removed = true;
            try {
                // clear may throw from the secure store; the failure is only logged, and load
                // still gives none for the expired session.
                co_await clear();
            } catch (...) {
                removed = false;
            }
            if (!removed)
                qCWarning(lcSessionStorage, "expired cached session could not be removed");
            co_return std::nullopt;
        }
    }

    std::optional<QString> storedBaseUrl;
    try {
        // A failing preferences store gives none even though the session itself passed every
        // check.
        storedBaseUrl = QVTPreferencesStore::shared().text(baseUrlKey);
    } catch (...) {
        co_return std::nullopt;
    }
    QString baseUrl = storedBaseUrl ? storedBaseUrl->trimmed() : QString();
    // A missing or blank stored base URL falls back to the default API base URL.
    if (baseUrl.isEmpty())
        baseUrl = qvtDefaultApiBaseUrl();
    co_return QVTCachedSession{session, baseUrl};
}

QCoro::Task<> QVTMobileSessionStorage::clear()
{
    // The session goes first: when the secure store fails, both entries stay
    // as they were and the failure reaches the caller.
    co_await QVTSecureStore::shared().remove(sessionKey);
    // Reached only when the secure removal succeeded; removing sessionKey here also drops any copy
    // readRecord would otherwise find in the preferences.
    QVTPreferencesStore &prefs = QVTPreferencesStore::shared();
    prefs.remove(sessionKey);
    prefs.remove(baseUrlKey);
}

QCoro::Task<bool> QVTAppLockStorage::isLocked()
{
    co_return QVTPreferencesStore::shared().boolean(lockedKey).value_or(false);
}

QCoro::Task<> QVTAppLockStorage::setLocked(bool locked)
{
    QVTPreferencesStore::shared().setBoolean(lockedKey, locked);
    // The bare co_return makes this a coroutine, so it can return a Task though it never suspends.
    co_return;
}

QCoro::Task<std::optional<QVTRestoredSignIn>> qvtRestoreCachedSignIn(QPointer<QVTMobileApiClient> client,
                                                                     QVTCachedSession cached)
{
    QVTRestoredSignIn out;
    // The client may be destroyed while any co_await is pending, so the QPointer is checked before
    // first use and again after each suspension.
    if (!client)
        co_return std::nullopt;
    try {
        out.appConfig = co_await client->fetchAppConfig();
    } catch (...) {
        // A failed configuration fetch is not fatal; a default-constructed configuration is
        // returned instead.
        out.appConfig = QVTMobileAppConfig{};
    }
    if (!client)
        co_return std::nullopt;
    client->restoreToken(cached.session.token.trimmed());
    client->setEntreprise(cached.session.entreprise);
    // Set to the cached session first, so a failed refresh or save leaves this value in place.
    out.session = cached.session;
    try {
        const QVTMobileSession fresh = co_await client->refreshSession();
        // The fresh session is saved under the cached base URL, and out.session takes it only when
        // that save also succeeded.
        co_await QVTMobileSessionStorage::save(cached.baseUrl, fresh);
        out.session = fresh;
    } catch (...) {
        // Offline, refused or not saved: the cached session goes on.
    }
    // A client gone during the refresh makes the whole restore give none, even when the fresh
    // session was already saved.
    if (!client)
        co_return std::nullopt;
    co_return out;
}
