/*
 * Keeps one process-wide opener in a function-local slot that shared() fills with the desktop
 * opener on first use and setShared() replaces; qvtOpenUrl() screens each address with
 * qvtIsOpenableUrl() before delegating, while the recording opener only stores addresses and
 * returns its preset result.
 */
#include "url_opener.h"

#include <QDesktopServices>

namespace {

std::unique_ptr<QVTUrlOpener> &sharedUrlOpenerSlot()
{
    static std::unique_ptr<QVTUrlOpener> opener;
    return opener;
}

} // namespace

QVTUrlOpener &QVTUrlOpener::shared()
{
    auto &slot = sharedUrlOpenerSlot();
    // This also refills the slot after setShared(nullptr), so shared() never yields null.
    if (!slot)
        slot = std::make_unique<QVTDesktopUrlOpener>();
    return *slot;
}

void QVTUrlOpener::setShared(std::unique_ptr<QVTUrlOpener> opener)
{
    sharedUrlOpenerSlot() = std::move(opener);
}

bool QVTDesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool QVTRecordingUrlOpener::open(const QUrl &url)
{
    opened.append(url);
    return result;
}

bool qvtIsOpenableUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"tel")
        return !url.path().trimmed().isEmpty();
    return false;
}

bool qvtOpenUrl(const QUrl &url)
{
    if (!qvtIsOpenableUrl(url))
        return false;
    return QVTUrlOpener::shared().open(url);
}
