// The realtime orders channel.

#include "mobile_api_client.h"

#include <QTimer>
#include <QWebSocket>

void QVTMobileApiClient::closeOrdersWs()
{
    if (m_ordersPingTimer)
        m_ordersPingTimer->stop();
    if (QWebSocket *socket = m_ordersSocket.data()) {
        m_ordersSocket = nullptr;
        socket->abort();
        socket->deleteLater();
    }
    m_ordersSocketEntreprise = 0;
}
