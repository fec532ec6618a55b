#pragma once

// The secure credential store: secrets kept by the system keychain (QtKeychain
// over the Secret Service, KWallet, macOS Keychain or the Windows credential
// store), never in a plain file. Behind an interface so that unit tests use
// the in-memory twin. Failures are QVTStoreError; an absent entry is none on
// read and success on removal. Only key names are ever logged.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QVTSecureStore
{
public:
    virtual ~QVTSecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The store every caller shares: the system keychain unless replaced.
    static QVTSecureStore &shared();
    // Replaces the shared store (tests); null goes back to the keychain.
    static void setShared(std::unique_ptr<QVTSecureStore> store);
};

// The system keychain through QtKeychain, with its plaintext fallback off:
// when no keychain answers, every call fails.
class QVTKeychainStore final : public QVTSecureStore
{
public:
    explicit QVTKeychainStore(QString service = QStringLiteral("QUORVANTE"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // A keychain that does not answer within this time counts as failed.
    std::chrono::milliseconds jobLimit{15000};

private:
    QString m_service;
};

// Secrets in memory only: the twin the unit tests install.
class QVTMemorySecureStore final : public QVTSecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> entries;
    // Every call fails, as a keychain that does not answer.
    bool failing = false;
};
