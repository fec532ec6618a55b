#pragma once

// What must survive a restart of the program: the cached sign-in (the session
// record in the secure store, its base URL in the preferences) and the
// idle-lock flag. Store failures are QVTStoreError (app/platform/store_error.h).

#include "mobile_session.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <optional>

class QVTMobileSessionStorage
{
public:
    static const QString sessionKey; // secure store: the session's stored JSON
    static const QString baseUrlKey; // preferences: the API base URL

    // Writes the session, then its base URL.
    static QCoro::Task<> save(QString baseUrl, QVTMobileSession session);
    // The cached sign-in, or none. Never fails: bad or unreadable data gives
    // none and is left in place; only an expired record is removed. A record
    // an earlier version left in the preferences moves to the secure store.
    static QCoro::Task<std::optional<QVTCachedSession>> load();
    // Removes the session (and any record left in the preferences), then the
    // base URL.
    static QCoro::Task<> clear();
};

class QVTAppLockStorage
{
public:
    static const QString lockedKey;

    // Absent: false. A value of another type under the key fails.
    static QCoro::Task<bool> isLocked();
    static QCoro::Task<> setLocked(bool locked);
};

class QVTMobileApiClient;

// A cached sign-in brought back into a client built on its base URL.
struct QVTRestoredSignIn
{
    QVTMobileAppConfig appConfig; // the default one when the fetch failed
    QVTMobileSession session;     // refreshed and saved again, or the cached one
};

// Fetches the configuration, gives the client the cached token and
// establishment, then refreshes the session and stores it again; any failure
// of the refresh or the save keeps the cached session. Nothing when the client
// went away meanwhile.
QCoro::Task<std::optional<QVTRestoredSignIn>> qvtRestoreCachedSignIn(QPointer<QVTMobileApiClient> client,
                                                                     QVTCachedSession cached);
