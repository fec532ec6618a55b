#pragma once

// The Rayons page's state: one page of the back office's rayon list at a
// time, its paging, the drag reordering of the page's rows (saved as the
// whole page's order), deletion and the rayon editor. Every state change
// after a wait is skipped once the state has gone.

#include "catalogue/inventory_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ImagePicker;
class QVTMobileApiClient;
class QWidget;

class InventoryRayonsTabState : public QObject
{
    Q_OBJECT
public:
    InventoryRayonsTabState(QVTMobileApiClient *client, qint64 entreprise, QObject *parent = nullptr);

    QVTMobileApiClient *client() const { return m_client; }
    qint64 entreprise() const { return m_entreprise; }
    // Where the dialogs and notices open (the page).
    void setContext(QWidget *context) { m_context = context; }
    QWidget *context() const { return m_context; }
    // Loads page 1 with the spinner (not awaited).
    void start();

    bool loading = true;
    bool spinner = true;
    QString error;
    QList<InventoryRayon> rows;
    QList<InventoryRayon> parents;
    int page = 1;
    int totalPages = 1;
    std::optional<qint64> hoverTarget;
    bool savingOrder = false;
    bool orderChanged = false;
    bool finishingDrag = false;
    // From dragStarted() until the drag's end is handled.
    bool dragging = false;
    ImagePicker *picker = nullptr; // the editor's; null: the program's

    QCoro::Task<> loadPage(int page, bool preserveRows = false, bool silent = false);
    // Refresh: the current page keeping its rows; nothing while a load runs.
    QCoro::Task<> reloadCurrentPage();
    // The current page read again without a change until the answer; a
    // failure keeps what is shown. Nothing while a load or a drag is on, and
    // an answer that comes while a drag is on leaves the rows to the drag.
    QCoro::Task<> refreshSilently();
    // Paging within 1..total pages; nothing while a load runs.
    void goToPage(int n);
    // The rows of the list page's HTML ("rayon-row" rows).
    static QList<InventoryRayon> parseRayonsFromListHtml(const QString &html);

    bool moveRayonLocally(qint64 draggedId, qint64 targetId);
    // A drag begins (false while the order is being saved).
    bool dragStarted();
    // Whether a row takes the dragged rayon: another rayon of the page with
    // the same parent, while no order is being saved.
    bool acceptsDrag(qint64 draggedId, qint64 rowId) const;
    // The drag enters a row (false: refused), moves over it, leaves it.
    bool dragEnter(qint64 draggedId, qint64 rowId);
    void dragMove(qint64 draggedId, qint64 rowId);
    void dragLeave(qint64 rowId);
    // Each end event of a drag calls it; one save and reload per moved drag.
    QCoro::Task<> finishRayonDrag();
    QCoro::Task<> persistRayonsOrder(QList<InventoryRayon> list);

    QCoro::Task<> deleteRayon(InventoryRayon rayon);
    QCoro::Task<bool> confirmDelete(QString message);
    QCoro::Task<> openEditor(std::optional<InventoryRayon> rayon = std::nullopt);

Q_SIGNALS:
    void changed();

private:
    void showNotice(const QString &text);

    QPointer<QVTMobileApiClient> m_client;
    QPointer<QWidget> m_context;
    qint64 m_entreprise = 0;
    int m_loadTicket = 0;
};
