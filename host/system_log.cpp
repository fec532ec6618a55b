/*
 * Writes lines to syslog under one identity, opening the log once on first use; update failures
 * get a fixed French prefix.
 */
#include "system_log.h"

#include <syslog.h>

void hostSystemLog(const QString &line)
{
    static bool opened = false;
    if (!opened) {
        openlog("QUORVANTE", LOG_PID, LOG_USER);
        opened = true;
    }
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

void hostLogUpdateFailure(const QString &message)
{
    hostSystemLog(QStringLiteral("QUORVANTE mise à jour : ") + message);
}
