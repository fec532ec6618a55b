#pragma once

// The print channel (1..3) sent with print requests, kept in the preferences.

#include <QCoro/QCoroTask>
#include <QString>

// 1, 2 and 3 are kept; anything else gives 1.
int qvtNormalizePrintChannel(qint64 channel);

class QVTPrintChannelStorage
{
public:
    static const QString channelKey;

    // The stored channel, normalised; 1 when absent or unreadable.
    static QCoro::Task<int> load();
    static QCoro::Task<> save(int channel);
};
