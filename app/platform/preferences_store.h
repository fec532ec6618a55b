#pragma once

// The key-value preferences store: one QSettings file in the user's
// configuration folder. Tests point it at a file of their own (useFile).
// Values are read back typed: a value of another type under a key is a
// QVTStoreError, an absent key is none.

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

class QVTPreferencesStore
{
public:
    // The store every caller shares.
    static QVTPreferencesStore &shared();
    // Makes shared() use this file from now on; empty: the default file.
    static void useFile(const QString &path);

    explicit QVTPreferencesStore(const QString &path = {});
    ~QVTPreferencesStore();
    QVTPreferencesStore(const QVTPreferencesStore &) = delete;
    QVTPreferencesStore &operator=(const QVTPreferencesStore &) = delete;

    QString fileName() const;
    bool contains(const QString &key) const;

    // Typed reads: none when absent; QVTStoreError when the stored value is
    // not of the asked type.
    std::optional<QString> text(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;

    // Writes and removals reach the file before they return; a file that
    // cannot be written is a QVTStoreError.
    void setText(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void remove(const QString &key);

private:
    void write(const QString &key, const QVariant &value);
    void flush();

    std::unique_ptr<QSettings> m_settings;
};
