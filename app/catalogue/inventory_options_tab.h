#pragma once

// The Options page: the option groups beside (or above, under 600 px) the
// options of the selected group, with their refresh, add, edit and delete
// actions.

#include "catalogue/inventory_options_state.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class QVTMobileApiClient;
class QVTLongPressDragController;

class InventoryOptionsTab : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryOptionsTab(QVTMobileApiClient *client, QWidget *parent = nullptr);
    InventoryOptionsTabState *state() const { return m_state; }
    QVTLongPressDragController *drag() const { return m_drag; }

private:
    void rebuild();
    QWidget *groupsPanel();
    QWidget *optionsPanel();

    QWidget *dragHandle(QWidget *row, const QString &kind, qint64 id);
    InventoryOptionsTabState *m_state = nullptr;
    QVTLongPressDragController *m_drag = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};
