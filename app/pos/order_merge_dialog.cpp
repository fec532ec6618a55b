// The merge of the order open in the editor into another note.

#include "pos/order_merge_dialog.h"

#include "client/api_exception.h"
#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "client/notices.h"
#include "frame/badges.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_modal_footer.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The dialog first renders with no destinations, which shows the loading message until load fills
// the list.
OrderMergeDialog::OrderMergeDialog(QVTMobileApiClient *client, qint64 sourceId, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
    , m_sourceId(sourceId)
{
    setObjectName(u"orderMergeDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new QLabel(u"Note à conserver"_s, this));
    m_dropdown = new ModalDropdownField({}, this);
    m_dropdown->setObjectName(u"mergeDestination"_s);
    column->addWidget(m_dropdown);
    m_banner = new ModalAlertBanner({}, this);
    m_banner->setObjectName(u"mergeBanner"_s);
    column->addWidget(m_banner);
    m_hint = new QLabel(this);
    m_hint->setObjectName(u"mergeHint"_s);
    m_hint->setWordWrap(true);
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::WindowText, qvtAlpha(KitColor::navy, 0.7));
    m_hint->setPalette(palette);
    column->addWidget(m_hint);
    render();
}

QString OrderMergeDialog::destinationText(const QJsonObject &d)
{
    // For example, reference "A12", table "4" and a date give "Commande A12 · Table 4 · " followed
    // by the date as qvtDisplayOrderDateFull shows it. The table part is left out when it is
    // empty.
    QStringList parts{u"Commande "_s + qvtString(d.value("reference"_L1)).trimmed()};
    const QString table = qvtString(d.value("table_number"_L1)).trimmed();
    if (!table.isEmpty())
        parts << u"Table "_s + table;
    parts << qvtDisplayOrderDateFull(qvtString(d.value("date"_L1)).trimmed());
    return parts.join(u" · "_s);
}

QCoro::Task<> OrderMergeDialog::load()
{
    QPointer<OrderMergeDialog> self(this);
    std::optional<OrderMergeChoices> choices;
    QString failure;
    try {
        // A closed client is turned into an exception, so it reaches the same message path as a
        // backend failure.
        if (!m_client)
            throw qvtClientClosedFailure();
        choices = co_await orderMergeChoices(*m_client, m_sourceId);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"La fusion est momentanément indisponible."_s;
    }
    if (!self)
        co_return;
    // On failure m_destinations stays empty, so the dropdown offers only the placeholder and the
    // error is shown.
    if (choices) {
        m_destinations = choices->destinations;
        m_sourceBlockReason = choices->sourceBlockReason;
    } else {
        m_error = failure;
    }
    render();
}

void OrderMergeDialog::select(qint64 id)
{
    // Before the list is loaded, or when it is empty, nothing can be selected.
    if (!m_destinations || m_destinations->isEmpty())
        return;
    m_selected.reset();
    for (const QJsonObject &d : std::as_const(*m_destinations)) {
        // The placeholder's value 0 and any id not in the list both leave nothing selected.
        if (id != 0 && qvtInt(d.value("id"_L1)) == id) {
            m_selected = d;
            break;
        }
    }
    m_error.clear();
    render();
}

QString OrderMergeDialog::blockReason() const
{
    if (!m_selected)
        return m_sourceBlockReason;
    // A destination's own merge_block_reason overrides the source's. When the destination has
    // none, the source's reason applies.
    return qvtString(m_selected->value("merge_block_reason"_L1), m_sourceBlockReason);
}

QString OrderMergeDialog::messageText() const
{
    // A block reason comes first, then an error, then the loading message, then the empty-list
    // text, and last the hint.
    if (!blockReason().trimmed().isEmpty())
        return blockReason();
    if (!m_error.isEmpty())
        return m_error;
    if (!m_destinations)
        return u"Chargement des notes…"_s;
    return m_destinations->isEmpty() ? u"Aucune autre commande du jour non payée."_s
                                     : u"La note choisie gardera sa référence et son mode."_s;
}

bool OrderMergeDialog::canSubmit() const
{
    return m_selected && qvtInt(m_selected->value("id"_L1)) > 0 && !m_merging && blockReason().trimmed().isEmpty();
}

QCoro::Task<> OrderMergeDialog::submit()
{
    if (!canSubmit())
        co_return;
    QPointer<OrderMergeDialog> self(this);
    const qint64 destination = qvtInt(m_selected->value("id"_L1));
    m_merging = true;
    m_error.clear();
    render();
    std::optional<qint64> kept;
    QString failure;
    try {
        if (!m_client)
            throw qvtClientClosedFailure();
        kept = co_await mergeOrder(*m_client, m_sourceId, destination);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"La fusion est momentanément indisponible."_s;
    }
    if (!self)
        co_return;
    // On success the kept order's id is both signalled and returned as the dialog's result to
    // qvtOpenOrderMergeDialog.
    if (kept) {
        Q_EMIT merged(*kept);
        qvtPopDialog(this, QVariant(*kept));
        co_return;
    }
    // On failure the dialog stays open with the error and can be submitted again.
    m_merging = false;
    m_error = failure;
    render();
}

void OrderMergeDialog::render()
{
    QList<DropdownEntry> items{{QVariant(qint64(0)), u"Choisir une note"_s, {}}};
    if (m_destinations) {
        for (const QJsonObject &d : std::as_const(*m_destinations))
            items.append({QVariant(qvtInt(d.value("id"_L1))), destinationText(d), {}});
    }
    QPointer<OrderMergeDialog> self(this);
    ModalDropdownField::Props props;
    props.value = QVariant(m_selected ? qvtInt(m_selected->value("id"_L1)) : qint64(0));
    props.items = items;
    // Without an onChanged handler the dropdown does not react, both while merging and when there
    // is nothing to choose.
    if (m_destinations && !m_destinations->isEmpty() && !m_merging)
        props.onChanged = [self](const QVariant &value) {
            if (self)
                self->select(value.toLongLong());
        };
    m_dropdown->setProps(props);
    // The banner and the hint show the same text, and only one of them is visible: the banner for
    // a block reason or an error.
    const bool alert = !blockReason().trimmed().isEmpty() || !m_error.isEmpty();
    m_banner->setProps({.text = messageText()});
    m_banner->setVisible(alert);
    m_hint->setText(messageText());
    m_hint->setVisible(!alert);
    if (m_footer) {
        // Later: its button may be the one whose tap led here.
        m_footer->hide();
        m_footer->deleteLater();
    }
    std::function<void()> action;
    if (canSubmit())
        action = [self] {
            if (self)
                qvtLaunchEditorTask(self->submit(), "fusion des notes");
        };
    // The footer is rebuilt on every render, with no action whenever canSubmit is false.
    m_footer = orderModalPrimaryFooter(m_merging ? u"Fusion en cours…"_s : u"Fusionner"_s, action, this);
    m_footer->setObjectName(u"mergeFooter"_s);
    layout()->addWidget(m_footer);
    // While merging, no tap, key or backdrop closes the dialog.
    if (DialogRoute *route = DialogRoute::of(this))
        route->setEnabled(!m_merging);
}

QCoro::Task<std::optional<qint64>> qvtOpenOrderMergeDialog(QWidget *context, QVTMobileApiClient *client,
                                                          qint64 sourceId)
{
    QPointer<QVTMobileApiClient> api(client);
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [api, sourceId](DialogRoute *) -> QWidget * {
        auto *body = new OrderMergeDialog(api, sourceId);
        // The load runs without being awaited, so the dialog appears at once with its loading
        // text.
        qvtLaunchEditorTask(body->load(), "notes à fusionner");
        return new WhiteSiteDialog({.title = u"Fusionner cette note"_s, .child = body, .maxWidth = 460,
                                    .liftFooter = false});
    });
    const std::optional<QVariant> value = co_await std::move(shown);
    // A dialog closed without a merge gives no value, and nothing is kept.
    if (!value)
        co_return std::nullopt;
    co_return value->toLongLong();
}

QCoro::Task<> OrderLayoutLabPageState::mergeActiveOrder()
{
    if (!config().canMerge || order.id <= 0 || cartBusy || paymentBusy || cashOperationBusy())
        co_return;
    QPointer<OrderLayoutLabPageState> self(this);
    const qint64 sourceId = order.id;
    // A test's opener replaces the program's merge dialog when one is set.
    decltype(mergeDialogOpener) opener = mergeDialogOpener;
    if (!opener)
        opener = &qvtOpenOrderMergeDialog;
    QPointer<QVTMobileApiClient> client = config().client;
    QCoro::Task<std::optional<qint64>> asked = opener(qvtEditorDialogContext(this), client, sourceId);
    const std::optional<qint64> kept = co_await std::move(asked);
    if (!self || !kept)
        co_return;
    std::optional<Order> fetched;
    try {
        // The kept order is fetched so the shell can show it. Without a client, fetched stays
        // empty.
        if (client)
            fetched = co_await fetchOrder(*client, *kept);
    } catch (...) {
        // Without the kept order, the lists show it.
    }
    if (!self)
        co_return;
    // The shell may replace this page from here on: copy what is needed.
    const OrderLayoutLabPageConfig cfg = config();
    QPointer<QObject> context = qvtEditorNoticeContext(this);
    // The source order is reported deleted before the kept one is reported or shown.
    if (cfg.onOrderDeleted)
        cfg.onOrderDeleted(sourceId);
    if (!fetched) {
        if (context)
            qvtShowNotice(context, u"Notes fusionnées. Retrouvez la note dans les commandes."_s);
        co_return;
    }
    if (cfg.onOrderUpdated)
        cfg.onOrderUpdated(*fetched);
    if (cfg.showOrderInCart)
        cfg.showOrderInCart(*fetched);
}
