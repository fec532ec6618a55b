#pragma once

// Opening an outside address in the system's browser (or dialler). Only
// http and https addresses, and tel: numbers, are ever handed over; anything
// else is refused before it reaches the system. Behind an interface so that
// tests record what would have been opened.

#include <QList>
#include <QUrl>

#include <memory>

class QVTUrlOpener
{
public:
    virtual ~QVTUrlOpener() = default;
    // Hands the address to the system; false when it refused.
    virtual bool open(const QUrl &url) = 0;

    static QVTUrlOpener &shared();
    // Replaces the shared opener (tests); null goes back to the system one.
    static void setShared(std::unique_ptr<QVTUrlOpener> opener);
};

// QDesktopServices.
class QVTDesktopUrlOpener final : public QVTUrlOpener
{
public:
    bool open(const QUrl &url) override;
};

// Remembers the addresses instead of opening them.
class QVTRecordingUrlOpener final : public QVTUrlOpener
{
public:
    bool open(const QUrl &url) override;
    QList<QUrl> opened;
    bool result = true;
};

// Whether an address may be opened: http or https with a host, or tel:.
bool qvtIsOpenableUrl(const QUrl &url);
// Opens an allowed address with the shared opener; false when refused.
bool qvtOpenUrl(const QUrl &url);
