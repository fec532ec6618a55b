#pragma once

#include <QString>

// Writes one line to the system log (syslog, identity "QUORVANTE").
void hostSystemLog(const QString &line);
// An update failure: "QUORVANTE mise à jour : " followed by the message.
void hostLogUpdateFailure(const QString &message);
