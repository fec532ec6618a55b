/*
 * Keeps the application's preferences in one INI file through QSettings, behind a process-wide
 * instance that is built on first use and that useFile can replace. Each typed read checks the
 * stored variant. A value of another type becomes a QVTStoreError naming the key, and an absent
 * key gives an empty optional. Every write and removal goes through flush, which creates the
 * file's folder, syncs QSettings and throws when the sync reports an error, so a change is on disk
 * or reported before the call returns.
 */
#include "preferences_store.h"

#include "store_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

std::unique_ptr<QVTPreferencesStore> &sharedPreferencesSlot()
{
    // A function-local static is built on first use, so shared() and useFile() reach the same slot
    // whatever the order of static initialisation.
    static std::unique_ptr<QVTPreferencesStore> store;
    return store;
}

QString defaultPath()
{
    // GenericConfigLocation can come back empty; the home folder's .config then stands in, so the
    // file still lands in a configuration folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/QUORVANTE/preferences.ini");
}

QVTStoreError typeError(const QString &key)
{
    return QVTStoreError(QStringLiteral("Préférence illisible : ") + key);
}

} // namespace

QVTPreferencesStore &QVTPreferencesStore::shared()
{
    auto &slot = sharedPreferencesSlot();
    // The store is only built the first time some caller asks for it.
    if (!slot)
        slot = std::make_unique<QVTPreferencesStore>();
    return *slot;
}

void QVTPreferencesStore::useFile(const QString &path)
{
    // Replaces the shared store outright: the old QSettings is destroyed and every later shared()
    // call uses the new file.
    sharedPreferencesSlot() = std::make_unique<QVTPreferencesStore>(path);
}

QVTPreferencesStore::QVTPreferencesStore(const QString &path)
    : m_settings(std::make_unique<QSettings>(path.isEmpty() ? defaultPath() : path, QSettings::IniFormat))
{
}

QVTPreferencesStore::~QVTPreferencesStore() = default;

QString QVTPreferencesStore::fileName() const
{
    return m_settings->fileName();
}

bool QVTPreferencesStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

std::optional<QString> QVTPreferencesStore::text(const QString &key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant v = m_settings->value(key);
    // The file keeps every scalar as text; a list or a map is not one.
    if (!v.canConvert<QString>() || v.typeId() == QMetaType::QStringList
        || v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap)
        throw typeError(key);
    // A scalar read back from the INI file is the text it was written as, so an integer 42 stored
    // earlier comes back here as "42".
    return v.toString();
}

std::optional<bool> QVTPreferencesStore::boolean(const QString &key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant v = m_settings->value(key);
    // A value set through this QSettings keeps its Bool type; one read back from the file is text,
    // matched exactly, so "1" or "True" throw.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == u"true")
            return true;
        if (s == u"false")
            return false;
    }
    throw typeError(key);
}

std::optional<qint64> QVTPreferencesStore::integer(const QString &key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant v = m_settings->value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        // UInt widens to qint64 without loss; any other numeric type falls to the default case and
        // throws.
        return v.toLongLong();
    case QMetaType::QString: {
        // At most 18 digits, so toLongLong cannot overflow: "-999999999999999999" is accepted, and
        // any 19-digit text throws, even one that would fit in qint64.
        static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}$"));
        const QString s = v.toString();
        if (whole.match(s).hasMatch())
            return s.toLongLong();
        break;
    }
    default:
        break;
    }
    throw typeError(key);
}

void QVTPreferencesStore::setText(const QString &key, const QString &value)
{
    write(key, value);
}

void QVTPreferencesStore::setBoolean(const QString &key, bool value)
{
    write(key, value);
}

void QVTPreferencesStore::setInteger(const QString &key, qint64 value)
{
    write(key, value);
}

void QVTPreferencesStore::remove(const QString &key)
{
    // A removal is flushed like a write, so it too is on disk or reported before returning.
    m_settings->remove(key);
    flush();
}

void QVTPreferencesStore::write(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    flush();
}

void QVTPreferencesStore::flush()
{
    // sync does not create missing folders, so the folder is made first; mkpath also succeeds when
    // it already exists.
    const QFileInfo info(m_settings->fileName());
    QDir().mkpath(info.absolutePath());
    m_settings->sync();
    // A folder or file that cannot be written shows up in status() after the sync; the change then
    // stays only in QSettings' memory and the caller gets the error.
    if (m_settings->status() != QSettings::NoError)
        throw QVTStoreError(QStringLiteral("Préférences non enregistrées."));
}
