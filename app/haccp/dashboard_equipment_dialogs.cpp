/*
 * Shows the hygiene dashboard's equipment dialogs: the list of equipment with removal, the add
 * dialog with its preset tiles and "Autre" type, and a bottom-sheet picker for that type. Each
 * dialog is built by a DialogRoute builder passed to qvtShowBlurDialog and ends when its content
 * pops a QVariant through qvtPopDialog; the open functions turn that into true only for a popped
 * bool true. Data lives in QObject states that emit changed, and the widgets rebuild or repaint
 * from them on each signal. Every coroutine keeps its own copy of the host and a QPointer to its
 * state, and after each co_await checks host.shellShown() and that pointer, since the dialog may
 * have closed meanwhile.
 */
#include "haccp/dashboard_equipment_dialogs.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/hygiene_input.h"
#include "haccp/hygiene_save.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Both bounds are read as strings, so they are shown as the reply wrote them. Examples: min "0"
// and max "4" give "0°C à 4°C"; "-18" and "-18" give "environ -18°C"; only max "4" gives "Max
// 4°C"; neither gives "Aucun seuil".
QString hygieneEquipmentTempLabel(const QJsonObject &item)
{
    const QString min = qvtString(item.value("target_min"_L1));
    const QString max = qvtString(item.value("target_max"_L1));
    if (min.isEmpty() && max.isEmpty())
        return u"Aucun seuil"_s;
    if (min.isEmpty())
        return u"Max "_s + max + u"°C"_s;
    if (max.isEmpty())
        return u"Min "_s + min + u"°C"_s;
    if (min == max)
        return u"environ "_s + min + u"°C"_s;
    return min + u"°C à "_s + max + u"°C"_s;
}

// The order matters: a preset's index is what the add state stores and saves from, and it sets the
// tile's place in the two-column grid.
const QList<EquipmentPreset> &qvtEquipmentPresets()
{
    static const QList<EquipmentPreset> presets{
        {u"Réfrigérateur"_s, u"0"_s, u"4"_s},
        {u"Congélateur"_s, u"-18"_s, u"-18"_s},
        {u"Chambre froide positive"_s, u"0"_s, u"4"_s},
        {u"Chambre froide négative"_s, u"-24"_s, u"-16"_s},
        {u"Maintien-chaud"_s, u"63"_s, u"63"_s},
        {u"Vitrine chaude"_s, u"160"_s, u"180"_s},
        {u"Friteuse"_s, u"160"_s, u"180"_s},
    };
    return presets;
}

// The picker's rows, in this order; when the current type matches none of them, the first row is
// highlighted.
const QStringList &qvtEquipmentOtherTypes()
{
    static const QStringList types{u"Appareil à kebab"_s, u"Four"_s,  u"Piano"_s,
                                   u"Plancha"_s,          u"Plaque de cuisson"_s, u"Autre"_s};
    return types;
}

// Passes "-" as qvtString's fallback, then runs the result through repairMojibake, so the list,
// tooltips and removal dialog show the same repaired text.
QString qvtEquipmentName(const QJsonObject &item)
{
    return repairMojibake(qvtString(item.value("nom_appareil"_L1), u"-"_s));
}

namespace {

// Stands in for a missing host.pickType so pickOtherType always has a task to await; it completes
// at once with no type, which leaves the type unchanged.
QCoro::Task<std::optional<QString>> equipmentDialogsNoType()
{
    co_return std::nullopt;
}

// A preset or "Autre" in the add dialog's grid: the name on two lines at
// most, the range label under it; filled when selected.
class EquipmentDialogsTile : public TapWidget
{
public:
    // A fixed height with horizontal expansion lets the two grid columns split the width evenly.
    EquipmentDialogsTile(QString title, QString caption, QWidget *parent)
        : TapWidget(parent)
        , m_title(std::move(title))
        , m_caption(std::move(caption))
    {
        setObjectName(u"equipmentTile"_s);
        setAccessibleName(m_title);
        setFixedHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(10);
    }

    // Repaints only on a real change; the "selected" property mirrors the flag for styling and
    // lookup.
    void setSelected(bool selected)
    {
        if (m_selected == selected)
            return;
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }
    bool selected() const { return m_selected; }

protected:
    // Draws frame, title, caption and ripple by hand rather than with labels, so the selected
    // state can invert all colours at once.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-px border on pixel rows, keeping it sharp and inside
        // the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_selected ? QPen(Qt::NoPen) : QPen(qvtAlpha(KitColor::navy, 0.12), 1));
        p.setBrush(m_selected ? KitColor::ink : KitColor::white);
        p.drawRoundedRect(box, 10, 10);
        const QColor text = m_selected ? KitColor::onInk : KitColor::navy;
        const QFont titleFont = qvtFontIn(this, 14, 700);
        const QFontMetricsF titleMetrics(titleFont);
        const qreal lineHeight = titleMetrics.lineSpacing();
        const QRectF inner = QRectF(rect()).adjusted(10, 8, -10, -8);
        const bool withCaption = !m_caption.isEmpty();
        const qreal captionHeight = withCaption ? QFontMetricsF(qvtFontIn(this, 12)).lineSpacing() : 0;
        // The title box is the smaller of two title lines and the space above the caption, and it
        // is clipped, so a long name wraps to two lines at most and never runs into the caption.
        const QRectF titleBox(inner.left(), inner.top(), inner.width(),
                              std::min(2 * lineHeight, inner.height() - captionHeight));
        p.setFont(titleFont);
        p.setPen(text);
        p.save();
        p.setClipRect(titleBox);
        p.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
        p.restore();
        // Only preset tiles have a caption; "Autre" is built with an empty one and then leaves the
        // whole inner height to its title, still capped at two lines.
        if (withCaption) {
            const QFont captionFont = qvtFontIn(this, 12);
            p.setFont(captionFont);
            p.setPen(qvtAlpha(text, 0.7));
            const QRectF captionBox(inner.left(), inner.bottom() - captionHeight, inner.width(), captionHeight);
            p.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(captionFont).elidedText(m_caption, Qt::ElideRight, captionBox.width()));
        }
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_title;
    QString m_caption;
    bool m_selected = false;
};

// The other type's box: the chosen type, or "Sélectionner", with a marker.
class EquipmentDialogsTypeBox : public TapWidget
{
public:
    explicit EquipmentDialogsTypeBox(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"equipmentTypeBox"_s);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(8);
    }

    void setText(const QString &text)
    {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColor::paleFill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        const QFont font = qvtFontIn(this, 14, 500);
        p.setFont(font);
        p.setPen(KitColor::navy);
        // The text width leaves 12 px of left padding, 12 of right padding, 16 for the chevron and
        // 6 between; a 300-px box gives 254 px of text before eliding.
        const QRectF textBox(12, 0, width() - 12 - 12 - 16 - 6, height());
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, textBox.width()));
        // The chevron sits 12 px from the right edge, vertically centred.
        qvtPaintIcon(p, QRectF(width() - 12 - 16, (height() - 16) / 2.0, 16, 16), u"chevron-down"_s,
                     qvtAlpha(KitColor::navy, 0.7));
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_text;
};

// One row of the type picker: the text centred, tinted when highlighted.
class EquipmentDialogsTypeRow : public TapWidget
{
public:
    // The highlighted flag is also kept as a property, so styling and lookups can find the current
    // row.
    EquipmentDialogsTypeRow(QString text, bool highlighted, QWidget *parent)
        : TapWidget(parent)
        , m_text(std::move(text))
        , m_highlighted(highlighted)
    {
        setObjectName(u"equipmentTypeRow"_s);
        setAccessibleName(m_text);
        setProperty("highlighted", highlighted);
        setFixedHeight(42);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    void setHighlighted(bool on)
    {
        m_highlighted = on;
        setProperty("highlighted", on);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_highlighted)
            p.fillRect(rect(), qvtAlpha(KitColor::navy, 0.08));
        p.setFont(qvtFontIn(this, 15, m_highlighted ? 600 : 400));
        p.setPen(KitColor::navy);
        p.drawText(rect(), Qt::AlignCenter, m_text);
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_text;
    bool m_highlighted = false;
};

// A 1-px separator; the sheet counts one such pixel per divider when sizing its list.
QFrame *equipmentDialogsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background:%1;"_s.arg(qvtAlpha(KitColor::navy, 0.08).name(QColor::HexArgb)));
    return line;
}

QLabel *equipmentDialogsCaption(const QString &text, QWidget *parent)
{
    auto *caption = new QLabel(text, parent);
    caption->setFont(qvtFontIn(parent, 14, 500));
    caption->setStyleSheet(u"color:%1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
    return caption;
}

// The picker's sheet: header with "Valider", a divider, the rows.
class EquipmentDialogsPickerSheet : public QWidget
{
public:
    // highlighted indexes types; the constructor does not check its range, so an index outside the
    // list only leaves current() empty.
    EquipmentDialogsPickerSheet(const QStringList &types, int highlighted)
        : m_types(types)
        , m_highlighted(highlighted)
    {
        setObjectName(u"equipmentTypePicker"_s);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(u"#equipmentTypePicker{background:%1;border-top-left-radius:14px;"
                      "border-top-right-radius:14px;}"_s.arg(KitColor::white.name()));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(16, 6, 8, 6);
        header->addStretch(1);
        auto *confirm = new QToolButton(this);
        confirm->setObjectName(u"equipmentTypeConfirm"_s);
        confirm->setText(u"Valider"_s);
        confirm->setFont(qvtFontIn(this, 15, 600));
        confirm->setCursor(Qt::PointingHandCursor);
        confirm->setAutoRaise(true);
        confirm->setStyleSheet(u"QToolButton{border:none;padding:6px 10px;color:%1;}"_s.arg(KitColor::ink.name()));
        // "Valider" closes with the highlighted type as a QString, which is the only result the
        // opener treats as a choice.
        connect(confirm, &QToolButton::clicked, this, [this] { qvtPopDialog(this, QVariant(current())); });
        header->addWidget(confirm);
        column->addLayout(header);
        column->addWidget(equipmentDialogsDivider(this));
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int i = 0; i < m_types.size(); ++i) {
            if (i > 0)
                rows->addWidget(equipmentDialogsDivider(list));
            auto *row = new EquipmentDialogsTypeRow(m_types.at(i), i == m_highlighted, list);
            m_rows.append(row);
            // Tapping a row moves the highlight to it on every row, then closes at once with that
            // type.
            row->setTapAction([this, i] {
                m_highlighted = i;
                for (int r = 0; r < m_rows.size(); ++r)
                    m_rows.at(r)->setHighlighted(r == i);
                qvtPopDialog(this, QVariant(current()));
            });
            rows->addWidget(row);
        }
        scroll->setWidget(list);
        // Each row is 42 px and each divider between rows 1 px, capped at 300 so longer lists
        // scroll. The six other types give 6 × 42 + 5 = 257.
        m_listHeight = std::min(300, int(m_types.size()) * 42 + std::max(0, int(m_types.size()) - 1));
        scroll->setFixedHeight(m_listHeight);
        column->addWidget(scroll);
    }

    // QStringList::value gives an empty string for an index out of range rather than asserting.
    QString current() const { return m_types.value(m_highlighted); }
    // 48 for the header plus 1 for its divider plus the list; the six other types give 306. The
    // picker's geometry callback sizes the sheet with this.
    int sheetHeight() const { return 48 + 1 + m_listHeight; }

private:
    QStringList m_types;
    int m_highlighted = 0;
    int m_listHeight = 0;
    QList<EquipmentDialogsTypeRow *> m_rows;
};

} // namespace

// ---- list -----------------------------------------------------------------------------------------

EquipmentListDialogState::EquipmentListDialogState(EquipmentDialogsHost host, QList<QJsonObject> items,
                                                   QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_items(std::move(items))
{
}

// Asks for confirmation, then deletes on the server and drops the row locally. A second call while
// one is busy, or an id of 0 or below, does nothing.
QCoro::Task<> EquipmentListDialogState::removeEquipment(qint64 id, QString name)
{
    if (m_busy || id <= 0)
        co_return;
    // The host is kept in this frame: the notice and the refresh still go
    // to the shell when the list closed meanwhile.
    const EquipmentDialogsHost host = m_host;
    QPointer self(this);
    auto asking = qvtConfirmEquipmentRemoval(host.context, name);
    const bool yes = co_await std::move(asking);
    // Stops after the question when it was declined, or when the shell, this state or the list
    // dialog has gone meanwhile.
    if (!yes || !host.shellShown() || !self || !listShown())
        co_return;
    // Busy makes rebuild disable every delete button until the request ends.
    m_busy = true;
    Q_EMIT changed();
    bool removed = false;
    // A failing API error with a non-blank message replaces this text; any other exception keeps
    // it. Without a client, removed stays false and this default is shown.
    QString failure = u"Impossible de supprimer l’équipement."_s;
    if (host.client) {
        try {
            auto pending = hygieneDeleteEquipment(*host.client, id);
            co_await std::move(pending);
            removed = true;
        } catch (const QVTApiException &e) {
            if (!e.message.trimmed().isEmpty())
                failure = e.message;
        } catch (...) {
        }
    }
    if (removed) {
        // Drops every item carrying that id, and only while the list is still shown.
        if (self && listShown())
            m_items.removeIf([id](const QJsonObject &item) { return qvtInt(item.value("id"_L1)) == id; });
        // The dashboard is refreshed even when the list has closed, as long as the shell is there.
        if (host.shellShown() && host.refreshLater)
            host.refreshLater();
    } else if (host.shellShown() && host.notice) {
        host.notice(failure);
    }
    // When the state is gone, its members must not be touched.
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

EquipmentListDialog::EquipmentListDialog(EquipmentDialogsHost host, QList<QJsonObject> items, QWidget *parent)
    : QWidget(parent)
    , m_state(new EquipmentListDialogState(std::move(host), std::move(items), this))
{
    setObjectName(u"equipmentListDialog"_s);
    QPointer<QWidget> view(this);
    // The list counts as shown while its widget still sits in a DialogRoute that is not closing.
    m_state->shown = [view] {
        DialogRoute *route = view ? DialogRoute::of(view) : nullptr;
        return route && !route->isClosing();
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_empty = new QLabel(u"Aucun équipement enregistré."_s, this);
    m_empty->setObjectName(u"equipmentEmpty"_s);
    m_empty->setStyleSheet(u"color:%1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
    column->addWidget(m_empty);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(430);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    scroll->setWidget(list);
    m_scroll = scroll;
    column->addWidget(scroll);
    SolidSiteBtn::Props add;
    add.label = u"Ajouter"_s;
    QPointer<EquipmentListDialog> self(this);
    // "Ajouter" closes the list with true, which its opener returns; it is ignored during a
    // removal.
    add.onTap = [self] {
        if (self && !self->m_state->busy())
            qvtPopDialog(self, QVariant(true));
    };
    m_add = new SolidSiteBtn(add, this);
    m_add->setObjectName(u"equipmentAdd"_s);
    column->addWidget(m_add);
    // Every state change rebuilds all rows, so the rows always match the items and the busy flag.
    connect(m_state, &EquipmentListDialogState::changed, this, &EquipmentListDialog::rebuild);
    rebuild();
}

void EquipmentListDialog::rebuild()
{
    // Widgets are deleted later and the layout items now; this also discards the stretch added by
    // the previous rebuild, so stretches do not pile up.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QList<QJsonObject> &items = m_state->items();
    // An empty list shows only the notice, and the scroll area is hidden.
    m_empty->setVisible(items.isEmpty());
    m_scroll->setVisible(!items.isEmpty());
    QWidget *list = m_rows->parentWidget();
    QPointer<EquipmentListDialogState> state(m_state);
    for (const QJsonObject &item : items) {
        const qint64 id = qvtInt(item.value("id"_L1));
        const QString name = qvtEquipmentName(item);
        auto *row = new QFrame(list);
        row->setObjectName(u"equipmentRow"_s);
        row->setStyleSheet(u"#equipmentRow{background:%1;border-radius:8px;}"_s.arg(KitColor::paleFill.name()));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 8, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(name, row);
        title->setObjectName(u"equipmentName"_s);
        title->setFont(qvtFontIn(this, 14, 700));
        title->setStyleSheet(u"color:%1;"_s.arg(KitColor::navy.name()));
        texts->addWidget(title);
        auto *range = new QLabel(hygieneEquipmentTempLabel(item), row);
        range->setObjectName(u"equipmentRange"_s);
        range->setStyleSheet(u"color:%1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
        texts->addWidget(range);
        line->addLayout(texts, 1);
        // Rows without a positive id get no delete button, matching removeEquipment's own guard.
        if (id > 0) {
            auto *remove = new QToolButton(row);
            remove->setObjectName(u"equipmentDelete"_s);
            remove->setToolTip(u"Supprimer "_s + name);
            remove->setIcon(QIcon(qvtIconPixmap(u"trash-2"_s, KitColor::red, 18, devicePixelRatioF())));
            remove->setIconSize(QSize(18, 18));
            remove->setFixedSize(34, 34);
            remove->setAutoRaise(true);
            remove->setCursor(Qt::PointingHandCursor);
            remove->setEnabled(!m_state->busy());
            // The lambda holds the state through a QPointer and copies id and name, so it stays
            // valid across rebuilds and after the state is gone.
            connect(remove, &QToolButton::clicked, this, [state, id, name] {
                if (state && !state->busy())
                    qvtLaunch(state->removeEquipment(id, name), "Suppression d'équipement");
            });
            line->addWidget(remove);
        }
        m_rows->addWidget(row);
    }
    // The trailing stretch keeps the rows packed at the top of the scroll area.
    m_rows->addStretch(1);
}

// Returns true only when "Ajouter" closed the list; a dismissal, a missing context or any other
// result gives false.
QCoro::Task<bool> qvtOpenEquipmentListDialog(EquipmentDialogsHost host, QList<QJsonObject> items)
{
    QPointer<QWidget> where = host.context;
    if (!where)
        co_return false;
    // host and items are copied into the builder, so the dialog owns its own list apart from the
    // caller's.
    DialogRoute::Builder builder = [host, items](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Température à relever"_s;
        props.maxWidth = 680;
        props.maxHeight = 760;
        props.child = new EquipmentListDialog(host, items);
        return new WhiteSiteDialog(props, route);
    };
    auto shown = qvtShowBlurDialog(where, std::move(builder));
    const std::optional<QVariant> result = co_await std::move(shown);
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

// Returns true only for "Supprimer"; "Annuler", a dismissal or a missing context give false.
QCoro::Task<bool> qvtConfirmEquipmentRemoval(QWidget *context, QString name)
{
    QPointer<QWidget> where(context);
    if (!where)
        co_return false;
    DialogRoute::Builder builder = [name](DialogRoute *route) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(u"equipmentRemoval"_s);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        auto *text = new QLabel(u"Supprimer « "_s + name + u" » de la liste ? Ses relevés restent dans l’historique."_s,
                                body);
        text->setObjectName(u"equipmentRemovalText"_s);
        text->setWordWrap(true);
        text->setStyleSheet(u"color:%1;"_s.arg(KitColor::navy.name()));
        column->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        OutlineSiteBtn::Props cancel;
        cancel.label = u"Annuler"_s;
        cancel.fontSize = 16;
        cancel.onTap = [body] { qvtPopDialog(body, QVariant(false)); };
        auto *no = new OutlineSiteBtn(cancel, body);
        no->setObjectName(u"equipmentRemovalCancel"_s);
        SolidSiteBtn::Props confirm;
        confirm.label = u"Supprimer"_s;
        confirm.fontSize = 16;
        confirm.background = KitColor::red;
        confirm.textColor = KitColor::white;
        confirm.onTap = [body] { qvtPopDialog(body, QVariant(true)); };
        auto *yes = new SolidSiteBtn(confirm, body);
        yes->setObjectName(u"equipmentRemovalConfirm"_s);
        buttons->addWidget(no, 1);
        buttons->addWidget(yes, 1);
        column->addLayout(buttons);
        WhiteSiteDialog::Props props;
        props.title = u"Supprimer l’équipement ?"_s;
        props.maxWidth = 440;
        props.maxHeight = 640;
        props.child = body;
        return new WhiteSiteDialog(props, route);
    };
    auto shown = qvtShowBlurDialog(where, std::move(builder));
    const std::optional<QVariant> result = co_await std::move(shown);
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

// ---- add ------------------------------------------------------------------------------------------

AddEquipmentDialogState::AddEquipmentDialogState(EquipmentDialogsHost host, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{
}

// An index out of range changes nothing and returns the current name. Otherwise the preset is
// selected and other mode and the error are cleared; the preset's name fills the name only when it
// is blank, so a typed name is kept. Example: a blank name and index 1 give "Congélateur".
QString AddEquipmentDialogState::selectPreset(int index)
{
    if (index < 0 || index >= qvtEquipmentPresets().size())
        return m_name;
    m_preset = index;
    m_otherMode = false;
    m_error.clear();
    if (m_name.trimmed().isEmpty())
        m_name = qvtEquipmentPresets().at(index).name;
    Q_EMIT changed();
    return m_name;
}

// Keeps the name and any type already chosen, so switching back and forth loses nothing.
void AddEquipmentDialogState::chooseOther()
{
    m_otherMode = true;
    m_preset = -1;
    m_error.clear();
    Q_EMIT changed();
}

void AddEquipmentDialogState::setOtherType(const QString &type)
{
    m_otherType = type;
    Q_EMIT changed();
}

// Opens the host's picker with the current type; the answer is applied only when a type came back
// and both this state and the shell are still there.
QCoro::Task<> AddEquipmentDialogState::pickOtherType()
{
    const EquipmentDialogsHost host = m_host;
    QPointer self(this);
    auto picking = host.pickType ? host.pickType(m_otherType, qvtEquipmentOtherTypes()) : equipmentDialogsNoType();
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self || !chosen || !host.shellShown())
        co_return;
    setOtherType(*chosen);
}

// Checks in this order: the name, then the other type in other mode, then that a preset is chosen.
// A preset sends its name as the type with its bounds; another type sends blank bounds. Example:
// "Frigo 1" in other mode with no type stops with "Sélectionnez le type d'équipement.".
QCoro::Task<> AddEquipmentDialogState::save()
{
    if (m_saving)
        co_return;
    const QString name = m_name.trimmed();
    QString type;
    QString min;
    QString max;
    if (name.isEmpty()) {
        m_error = u"Nom de l'appareil obligatoire."_s;
    } else if (m_otherMode) {
        type = m_otherType.trimmed();
        m_error = type.isEmpty() ? u"Sélectionnez le type d'équipement."_s : QString();
    } else if (m_preset < 0) {
        m_error = u"Sélectionnez un équipement."_s;
    } else {
        const EquipmentPreset &preset = qvtEquipmentPresets().at(m_preset);
        type = preset.name;
        min = preset.targetMin;
        max = preset.targetMax;
        m_error.clear();
    }
    if (!m_error.isEmpty()) {
        Q_EMIT changed();
        co_return;
    }
    const EquipmentDialogsHost host = m_host;
    QPointer self(this);
    m_saving = true;
    Q_EMIT changed();
    // The lambda captures coroutine locals by reference; they live in the coroutine frame, which
    // lasts until after the attempt finishes.
    auto sending = qvtHygieneAttempt(
        host.client,
        [&](QVTMobileApiClient &client) { return hygieneSaveEquipment(client, name, type, min, max); },
        u"Impossible d'enregistrer."_s, HygieneBlankRefusal::Fallback);
    const HygieneAttempt attempt = co_await std::move(sending);
    const std::optional<QJsonObject> &reply = attempt.reply;
    const QString &failure = attempt.failure;
    // With the shell gone, nothing more is done, not even clearing the saving flag.
    if (!host.shellShown())
        co_return;
    // A failure makes the form editable again and shows the attempt's message.
    if (!reply) {
        if (!self)
            co_return;
        m_saving = false;
        m_error = failure;
        Q_EMIT changed();
        co_return;
    }
    // The notice uses the reply's message or a default, and it comes before the self check so it
    // also shows when the dialog has closed.
    if (host.notice)
        host.notice(repairMojibake(qvtString(reply->value("message"_L1), u"Équipement enregistré."_s)));
    if (!self) {
        // Closed while saving: the saved equipment still reaches the dashboard.
        if (host.refreshLater)
            host.refreshLater();
        co_return;
    }
    // saved makes the widget close its dialog with true.
    Q_EMIT saved();
}

AddEquipmentDialog::AddEquipmentDialog(EquipmentDialogsHost host, QWidget *parent)
    : QWidget(parent)
    , m_state(new AddEquipmentDialogState(std::move(host), this))
{
    setObjectName(u"addEquipmentDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer<AddEquipmentDialogState> state(m_state);

    WhiteField::Props name;
    name.label = u"Nom de l'appareil"_s;
    name.hint = u"Ex: Frigo 1"_s;
    m_name = new WhiteField(name, this);
    m_name->setObjectName(u"equipmentNameField"_s);
    // textEdited fires only for user typing, so the field text set from selectPreset is not sent
    // back into the state.
    connect(m_name->editor(), &QLineEdit::textEdited, this, [state](const QString &typed) {
        if (state)
            state->setName(typed);
    });
    column->addWidget(m_name);

    column->addWidget(equipmentDialogsCaption(u"Sélectionner un équipement"_s, this));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QList<EquipmentPreset> &presets = qvtEquipmentPresets();
    QPointer<AddEquipmentDialog> self(this);
    for (int i = 0; i < presets.size(); ++i) {
        const EquipmentPreset &preset = presets.at(i);
        auto *tile = new EquipmentDialogsTile(
            preset.name,
            hygieneEquipmentTempLabel(QJsonObject{{u"target_min"_s, preset.targetMin}, {u"target_max"_s, preset.targetMax}}),
            this);
        // The preset's returned name is written into the field, so the field shows what the state
        // holds.
        tile->setTapAction([self, i] {
            if (self && !self->m_state->saving())
                self->m_name->setText(self->m_state->selectPreset(i));
        });
        // Two columns: preset i goes to row i / 2 and column i % 2. The seven presets fill rows 0
        // to 3, the last one at (3, 0).
        grid->addWidget(tile, i / 2, i % 2);
        m_tiles.append(tile);
    }
    auto *other = new EquipmentDialogsTile(u"Autre"_s, QString(), this);
    other->setTapAction([self] {
        if (self && !self->m_state->saving())
            self->m_state->chooseOther();
    });
    // "Autre" takes the next cell, (3, 1) with the seven presets.
    grid->addWidget(other, int(presets.size()) / 2, int(presets.size()) % 2);
    m_tiles.append(other);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    m_typeCaption = equipmentDialogsCaption(u"Type d'équipement"_s, this);
    column->addWidget(m_typeCaption);
    auto *typeBox = new EquipmentDialogsTypeBox(this);
    typeBox->setTapAction([state] {
        if (state && !state->saving())
            qvtLaunch(state->pickOtherType(), "Type d'équipement");
    });
    m_typeBox = typeBox;
    column->addWidget(typeBox);

    const HygieneSaveFooter foot = qvtAddHygieneSaveFooter(column, this, u"equipmentError"_s, u"equipmentSave"_s);
    m_error = foot.error;
    m_save = foot.save;

    connect(m_state, &AddEquipmentDialogState::changed, this, &AddEquipmentDialog::showState);
    // A save that went through closes the add dialog with true.
    connect(m_state, &AddEquipmentDialogState::saved, this, [this] { qvtPopDialog(this, QVariant(true)); });
    showState();
}

void AddEquipmentDialog::showState()
{
    const int preset = m_state->preset();
    for (int i = 0; i < m_tiles.size(); ++i) {
        // Tiles past the presets, here only "Autre", are selected in other mode; the preset tiles
        // are selected by index.
        const bool selected = i < qvtEquipmentPresets().size() ? i == preset : m_state->otherMode();
        static_cast<EquipmentDialogsTile *>(m_tiles.at(i))->setSelected(selected);
    }
    // The type caption and box appear only in other mode.
    m_typeCaption->setVisible(m_state->otherMode());
    m_typeBox->setVisible(m_state->otherMode());
    const QString type = m_state->otherType().trimmed();
    static_cast<EquipmentDialogsTypeBox *>(m_typeBox)->setText(type.isEmpty() ? u"Sélectionner"_s : type);
    qvtShowHygieneError(m_error, m_state->error());
    QPointer<AddEquipmentDialogState> state(m_state);
    // The save button is re-set on each change, so its label, spinner and enabled state follow the
    // saving flag.
    qvtShowHygieneSave(m_save, m_state->saving(), u"Enregistrer"_s, [state] {
        if (state)
            qvtLaunch(state->save(), "Enregistrement d'équipement");
    });
}

// Returns true only when a save went through and closed the dialog; dismissals give false.
QCoro::Task<bool> qvtOpenAddEquipmentDialog(EquipmentDialogsHost host)
{
    QPointer<QWidget> where = host.context;
    if (!where)
        co_return false;
    DialogRoute::Builder builder = [host](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Ajouter un équipement"_s;
        props.maxWidth = 700;
        props.maxHeight = 780;
        props.child = new AddEquipmentDialog(host);
        return new WhiteSiteDialog(props, route);
    };
    auto shown = qvtShowBlurDialog(where, std::move(builder));
    const std::optional<QVariant> result = co_await std::move(shown);
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

// ---- type picker ----------------------------------------------------------------------------------

int qvtEquipmentTypeHighlight(const QString &current, const QStringList &types)
{
    // An empty list gives -1, which stops the picker from opening. Otherwise the match is trimmed
    // and case-insensitive, blank entries never match, and no match falls back to 0. Example: "
    // four " highlights "Four" at 1.
    if (types.isEmpty())
        return -1;
    const QString wanted = current.trimmed().toLower();
    for (int i = 0; i < types.size(); ++i) {
        const QString type = types.at(i).trimmed().toLower();
        if (!type.isEmpty() && type == wanted)
            return i;
    }
    return 0;
}

QCoro::Task<std::optional<QString>> qvtOpenEquipmentTypePicker(QWidget *context, QString current, QStringList types)
{
    const int highlighted = qvtEquipmentTypeHighlight(current, types);
    QPointer<QWidget> where(context);
    // No sheet is shown for an empty list or a context that has gone.
    if (highlighted < 0 || !where)
        co_return std::nullopt;
    BlurDialogOptions options;
    options.blurBackdrop = false;
    options.overlayColor = QColor(0, 0, 0, 138); // the standard dimmed barrier
    options.placement = DialogPlacement::Bottom;
    // The sheet is at most 640 wide, centred, and pinned to the bottom, as tall as sheetHeight but
    // no taller than the window. Example: a 1000 × 700 window with the six types gives x 180,
    // width 640, y 394, height 306.
    options.geometry = [](const QSize &window, const QWidget *content) {
        const auto *sheet = static_cast<const EquipmentDialogsPickerSheet *>(content);
        const int width = std::min(window.width(), 640);
        const int height = std::min(sheet ? sheet->sheetHeight() : 200, window.height());
        return QRect((window.width() - width) / 2, window.height() - height, width, height);
    };
    DialogRoute::Builder builder = [types, highlighted](DialogRoute *) -> QWidget * {
        return new EquipmentDialogsPickerSheet(types, highlighted);
    };
    auto shown = qvtShowBlurDialog(where, std::move(builder), options);
    const std::optional<QVariant> chosen = co_await std::move(shown);
    // Dismissed: the highlighted row stands, as "Valider" would have it.
    if (chosen && chosen->typeId() == QMetaType::QString)
        co_return chosen->toString();
    // A non-string result, including none at all, yields the highlighted type, so the opener
    // always gets a type once the sheet was shown.
    co_return types.at(highlighted);
}
