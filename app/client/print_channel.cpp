/*
 * Loads and saves the print channel in the shared preferences store. Both directions normalise, so
 * this code only writes or returns 1, 2 or 3.
 */
#include "print_channel.h"

#include "platform/preferences_store.h"

const QString QVTPrintChannelStorage::channelKey = QStringLiteral("qvt_mobile_print_channel_v1");

int qvtNormalizePrintChannel(qint64 channel)
{
    return (channel >= 1 && channel <= 3) ? int(channel) : 1;
}

QCoro::Task<int> QVTPrintChannelStorage::load()
{
    std::optional<qint64> stored;
    try {
        // A read that throws is treated as no stored value, so load returns channel 1.
        stored = QVTPreferencesStore::shared().integer(channelKey);
    } catch (...) {
    }
    co_return qvtNormalizePrintChannel(stored.value_or(1));
}

QCoro::Task<> QVTPrintChannelStorage::save(int channel)
{
    QVTPreferencesStore::shared().setInteger(channelKey, qvtNormalizePrintChannel(channel));
    co_return;
}
