#include "wait_latch.h"

#include <QCoro/QCoroSignal>

void QVTLatch::release()
{
    if (m_released)
        return;
    m_released = true;
    Q_EMIT released();
}

QCoro::Task<> qvtWaitFor(QVTLatch &latch)
{
    if (latch.isReleased())
        co_return;
    co_await qCoro(&latch, &QVTLatch::released);
}
