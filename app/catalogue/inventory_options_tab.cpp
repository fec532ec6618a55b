#include "inventory_options_tab.h"

#include "catalogue/inventory_palette.h"
#include "client/palette.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/long_press_drag.h"
#include "frame/site_buttons.h"
#include "platform/task_launch.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton *optionsTabButton(const QString &icon, const QString &name, QWidget *parent, bool danger = false)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFixedSize(33, 30);
    b->setIcon(QIcon(qvtIconPixmap(icon, danger ? QColor(0xFF6961) : inventoryTextMuted(inventoryDarkAt(parent)), 13, 2)));
    b->setStyleSheet(u"QPushButton { background: transparent; border: 1px solid rgba(128,128,128,60); border-radius: 5px; }"_s);
    return b;
}

QLabel *optionsTabText(const QString &text, QWidget *parent, int px = 13, int weight = 400)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, px, weight));
    label->setStyleSheet(u"color: %1;"_s.arg(inventoryTextPrimary(inventoryDarkAt(parent)).name(QColor::HexArgb)));
    return label;
}

// The outlined "ajouter" of a panel in the page's tones, as on the Rayons
// page (the kit's own navy is the white dialogs' and reads as disabled here).
KitButtonStyle optionsAddStyle(const QWidget *context)
{
    const bool dark = inventoryDarkAt(context);
    KitButtonStyle style;
    style.foreground = inventoryTextPrimary(dark);
    style.border = inventoryCardBorder(dark);
    style.radius = 5;
    return style;
}

} // namespace

InventoryOptionsTab::InventoryOptionsTab(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
    , m_state(new InventoryOptionsTabState(client, this))
{
    setObjectName(u"inventory-options-page"_s);
    m_state->setContext(this);
    m_drag = new QVTLongPressDragController(this);
    QPointer<InventoryOptionsTabState> guard(m_state);
    m_drag->canStart = [guard](const QString &, qint64) { return guard && !guard->busy(); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    m_error = new QLabel(this);
    m_error->setObjectName(u"inventory-error"_s);
    m_error->setStyleSheet(u"color: #FF6961;"_s);
    m_error->setWordWrap(true);
    outer->addWidget(m_error);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);
    connect(m_state, &InventoryOptionsTabState::changed, this, &InventoryOptionsTab::rebuild);
    rebuild();
    m_state->start();
}

void InventoryOptionsTab::rebuild()
{
    const InventoryOptionsTabState &s = *m_state;
    m_error->setText(s.error);
    m_error->setVisible(!s.error.trimmed().isEmpty() && !s.loading);
    m_drag->clear();
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (s.initial && s.groups.isEmpty()) {
        m_bodyLayout->addWidget(optionsTabText(u"Chargement..."_s, m_body), 0, Qt::AlignCenter);
        return;
    }
    auto *panels = new QWidget(m_body);
    auto *row = new QBoxLayout(width() >= 600 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(groupsPanel(), 1, Qt::AlignTop);
    row->addWidget(optionsPanel(), 1, Qt::AlignTop);
    m_bodyLayout->addWidget(panels);
    m_bodyLayout->addStretch(1);
}

QWidget *InventoryOptionsTab::groupsPanel()
{
    QPointer<InventoryOptionsTabState> s(m_state);
    auto *panel = new QWidget;
    panel->setObjectName(u"inventory-groups-panel"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(optionsTabText(u"Groupes d'options"_s, panel, 16, 600), 1);
    auto *refresh = optionsTabButton(u"refresh-cw"_s, u"Actualiser"_s, panel);
    refresh->setEnabled(!m_state->loading);
    connect(refresh, &QPushButton::clicked, this, [s] { if (s) qvtLaunch(s->load(), "options reload"); });
    head->addWidget(refresh);
    auto *add = new QVTCardActionButton({[s] { if (s) qvtLaunch(s->openGroupEditor(), "group editor"); },
                                         u"plus"_s, 15, u"ajouter"_s, optionsAddStyle(this)},
                                        panel);
    add->setObjectName(u"inventory-add-group"_s);
    head->addWidget(add);
    column->addLayout(head);
    if (m_state->groups.isEmpty()) {
        column->addWidget(optionsTabText(u"Aucun groupe d'options."_s, panel));
        return panel;
    }
    for (const InventoryOptionGroup &g : m_state->groups) {
        auto *line = new QWidget(panel);
        line->setObjectName(u"inventory-group-"_s + QString::number(g.id));
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 2, 0, 2);
        cells->addWidget(dragHandle(line, u"group"_s, g.id));
        auto *name = new QPushButton(g.nom, line);
        name->setFlat(true);
        name->setFont(qvtFontIn(line, 13, g.id == m_state->selectedGroupId ? 600 : 400));
        const qint64 id = g.id;
        connect(name, &QPushButton::clicked, this, [s, id] { if (s) qvtLaunch(s->switchGroup(id), "switch group"); });
        cells->addWidget(name, 2);
        cells->addWidget(optionsTabText(g.nom_interne.trimmed().isEmpty() ? u"—"_s : g.nom_interne, line), 2);
        cells->addWidget(optionsTabText(inventoryOptionGroupTypeLabel(g.type) + (g.obligatoire ? u" · Obligatoire"_s : QString()),
                                        line),
                         3);
        auto *edit = optionsTabButton(u"edit-2"_s, u"Modifier"_s, line);
        connect(edit, &QPushButton::clicked, this, [s, g] { if (s) qvtLaunch(s->openGroupEditor(g), "group editor"); });
        cells->addWidget(edit);
        auto *remove = optionsTabButton(u"trash-2"_s, u"Supprimer"_s, line, true);
        connect(remove, &QPushButton::clicked, this, [s, g] { if (s) qvtLaunch(s->deleteGroup(g), "group delete"); });
        cells->addWidget(remove);
        column->addWidget(line);
    }
    return panel;
}

QWidget *InventoryOptionsTab::optionsPanel()
{
    QPointer<InventoryOptionsTabState> s(m_state);
    auto *panel = new QWidget;
    panel->setObjectName(u"inventory-options-panel"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(optionsTabText(u"Options"_s, panel, 16, 600), 1);
    auto *refresh = optionsTabButton(u"refresh-cw"_s, u"Actualiser les options"_s, panel);
    refresh->setEnabled(!m_state->loading);
    connect(refresh, &QPushButton::clicked, this, [s] {
        if (!s)
            return;
        if (s->selectedGroupId <= 0)
            qvtLaunch(s->load(), "options reload");
        else
            qvtLaunch(s->switchGroup(s->selectedGroupId), "options reload");
    });
    head->addWidget(refresh);
    auto *add = new QVTCardActionButton({[s] { if (s) qvtLaunch(s->openOptionEditor(), "option editor"); },
                                         u"plus"_s, 15, u"ajouter"_s, optionsAddStyle(this)},
                                        panel);
    add->setObjectName(u"inventory-add-option"_s);
    head->addWidget(add);
    column->addLayout(head);
    if (m_state->selectedGroupId <= 0 || m_state->groups.isEmpty()) {
        column->addWidget(optionsTabText(u"Sélectionnez un groupe d'options."_s, panel));
        return panel;
    }
    if (m_state->options.isEmpty()) {
        column->addWidget(optionsTabText(u"Aucune option créée"_s, panel));
        return panel;
    }
    for (const InventoryOption &o : m_state->options) {
        auto *line = new QWidget(panel);
        line->setObjectName(u"inventory-option-"_s + QString::number(o.id));
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 2, 0, 2);
        cells->addWidget(dragHandle(line, u"option"_s, o.id));
        cells->addWidget(optionsTabText(o.nom, line), 3);
        cells->addWidget(optionsTabText(o.prix + u"€"_s, line), 1);
        const QColor colour = InventoryOptionsTabState::stockColor(o);
        auto *pill = new QLabel(o.stock_label.trimmed().isEmpty() ? u"disponible"_s : o.stock_label, line);
        pill->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; }"_s.arg(
            colour.name(), qvtBadgeBackground(colour).name(QColor::HexArgb)));
        cells->addWidget(pill, 2);
        auto *edit = optionsTabButton(u"edit-2"_s, u"Modifier"_s, line);
        connect(edit, &QPushButton::clicked, this, [s, o] { if (s) qvtLaunch(s->openOptionEditor(o), "option editor"); });
        cells->addWidget(edit);
        auto *remove = optionsTabButton(u"trash-2"_s, u"Supprimer"_s, line, true);
        connect(remove, &QPushButton::clicked, this, [s, o] { if (s) qvtLaunch(s->deleteOption(o), "option delete"); });
        cells->addWidget(remove);
        column->addWidget(line);
    }
    return panel;
}

QWidget *InventoryOptionsTab::dragHandle(QWidget *row, const QString &kind, qint64 id)
{
    auto *handle = new QLabel(row);
    handle->setObjectName(kind + u"-drag-"_s + QString::number(id));
    handle->setPixmap(qvtIconPixmap(u"menu"_s, inventoryTextMuted(inventoryDarkAt(this)), 14, devicePixelRatioF()));
    handle->setFixedSize(22, 28);
    handle->setCursor(Qt::OpenHandCursor);
    m_drag->addSource(handle, kind, id);
    QPointer<InventoryOptionsTabState> s(m_state);
    QVTDragTarget target;
    target.widget = row;
    target.kind = kind;
    target.id = id;
    target.accepts = [s, kind, id](const QString &draggedKind, qint64 dragged) {
        return s && !s->busy() && draggedKind == kind && dragged != id;
    };
    const bool isGroup = kind == u"group";
    target.onDrop = [s, isGroup, id](qint64 dragged) {
        if (s)
            qvtLaunch(s->saveOrder(dragged, isGroup, id), "options reorder");
    };
    m_drag->addTarget(std::move(target));
    return handle;
}
