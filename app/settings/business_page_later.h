#pragma once

// The business settings page as it stands until the whole page lands: the
// establishment's printer directory (each entry opens the printer dialog,
// "Ajouter une imprimante" adds one) and the ticket appearance editor. The
// slot at its top (zonesSlot) takes the preparation zones card.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class QVTMobileApiClient;
class TicketAppearanceEditor;

class BusinessPageLater : public QWidget
{
    Q_OBJECT
public:
    explicit BusinessPageLater(QVTMobileApiClient *client, QWidget *parent = nullptr);

    // The top of the page, empty: where the preparation zones card goes.
    QVBoxLayout *zonesSlot() const { return m_zonesSlot; }
    const QList<QJsonObject> &printers() const { return m_printers; }
    bool directoryConfigured() const { return m_configured; }
    TicketAppearanceEditor *appearanceEditor() const { return m_editor; }

    // Reads the directory again.
    QCoro::Task<> reloadPrinters();
    // Opens the printer dialog for an entry, or for a new printer.
    QCoro::Task<> openPrinter(std::optional<QJsonObject> printer);

Q_SIGNALS:
    void printersChanged();

private:
    void showPrinters();

    QPointer<QVTMobileApiClient> m_client;
    QVBoxLayout *m_zonesSlot = nullptr;
    QVBoxLayout *m_printerRows = nullptr;
    QLabel *m_printerStatus = nullptr;
    TicketAppearanceEditor *m_editor = nullptr;
    QList<QJsonObject> m_printers;
    bool m_configured = false;
    bool m_savedSinceLoad = false;
    int m_loadTicket = 0;
};
