// The business settings page until it lands whole: printers and ticket
// appearance.

#include "settings/business_page_later.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_zones.h"
#include "client/notices.h"
#include "frame/theme.h"
#include "printing/company_printer_dialog.h"
#include "printing/mobile_api_client_printers.h"
#include "printing/ticket_appearance_editor.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Maps a printer entry's "method" to the text shown after its name. Any other value, including an
// empty or missing one, reads as "Navigateur".
QString businessMethodLabel(const QString &method)
{
    if (method == "expedy"_L1)
        return u"Expedy"_s;
    if (method == "agent"_L1)
        return u"Logiciel QUORVANTE"_s;
    if (method == "ip"_L1)
        return u"Adresse IP"_s;
    return u"Navigateur"_s;
}

// A section title for the content widget: the label's own font, raised to 16 points and bold.
QLabel *businessHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(16);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

BusinessPageLater::BusinessPageLater(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
{
    setObjectName(u"businessPage"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(ThemeMetrics::spacing * 2, ThemeMetrics::spacing * 2, ThemeMetrics::spacing * 2,
                               ThemeMetrics::spacing * 2);
    layout->setSpacing(ThemeMetrics::spacing * 2);

    // Left empty here. It is added before the printer heading so that whatever is placed in it
    // later sits at the top of the page.
    m_zonesSlot = new QVBoxLayout;
    m_zonesSlot->setObjectName(u"businessZonesSlot"_s);
    layout->addLayout(m_zonesSlot);

    layout->addWidget(businessHeading(u"Imprimantes"_s, content));
    m_printerStatus = new QLabel(content);
    m_printerStatus->setObjectName(u"businessPrinterStatus"_s);
    m_printerStatus->setWordWrap(true);
    layout->addWidget(m_printerStatus);
    m_printerRows = new QVBoxLayout;
    layout->addLayout(m_printerRows);
    auto *add = new QPushButton(u"Ajouter une imprimante"_s, content);
    add->setObjectName(u"businessAddPrinter"_s);
    // Opens the dialog with no entry, which means a new printer. QCoro::connect with an empty
    // continuation lets the click handler start the task without awaiting it.
    connect(add, &QPushButton::clicked, this, [this] { QCoro::connect(openPrinter(std::nullopt), this, [] {}); });
    layout->addWidget(add, 0, Qt::AlignLeft);

    layout->addWidget(businessHeading(u"Apparence des tickets"_s, content));
    m_editor = new TicketAppearanceEditor(client, content);
    layout->addWidget(m_editor);
    layout->addStretch(1);

    // The first directory load starts while the page is being built. Until it ends, the status
    // label shows the loading text.
    QCoro::connect(reloadPrinters(), this, [] {});
}

QCoro::Task<> BusinessPageLater::reloadPrinters()
{
    if (!m_client)
        co_return;
    QPointer<BusinessPageLater> self(this);
    // Each call takes a new ticket. A reply that arrives after a later call has started sees a
    // different number and is dropped, so only the latest call updates the page. The QPointer
    // check stops the code from touching a page destroyed during the await.
    const int ticket = ++m_loadTicket;
    m_printerStatus->setText(u"Chargement des imprimantes…"_s);
    try {
        const QJsonObject reply = co_await companyPrinters(*m_client);
        if (!self || ticket != m_loadTicket)
            co_return;
        m_printers = qvtMapList(reply.value("printers"_L1));
        // Once a save has succeeded on this page, the directory stays configured even if this
        // reply says otherwise.
        m_configured = qvtBool(reply.value("configured"_L1)) || m_savedSinceLoad;
        m_printerStatus->setText(m_printers.isEmpty() ? u"Aucune imprimante enregistrée."_s : QString());
    } catch (const QVTApiException &e) {
        if (!self || ticket != m_loadTicket)
            co_return;
        m_printerStatus->setText(e.message);
    } catch (...) {
        if (!self || ticket != m_loadTicket)
            co_return;
        m_printerStatus->setText(u"Impossible de charger les imprimantes."_s);
    }
    // The label is hidden only when its text is empty, which happens after a successful load that
    // returned at least one printer.
    m_printerStatus->setVisible(!m_printerStatus->text().isEmpty());
    // On failure m_printers is left unchanged, so the rows drawn here are those of the last
    // successful load.
    showPrinters();
    Q_EMIT printersChanged();
}

void BusinessPageLater::showPrinters()
{
    // Takes items from the front until the layout is empty. Row widgets are scheduled with
    // deleteLater, and each layout item is deleted at once.
    while (QLayoutItem *item = m_printerRows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const QJsonObject &printer : std::as_const(m_printers)) {
        const QString name = qvtString(printer.value("name"_L1)).trimmed();
        const QString label = (name.isEmpty() ? u"Imprimante"_s : name) + u" · "_s
            + businessMethodLabel(qvtString(printer.value("method"_L1)));
        auto *row = new QPushButton(label, this);
        row->setObjectName(u"businessPrinterRow"_s);
        row->setStyleSheet(u"text-align:left;padding:10px"_s);
        // The entry is captured by value, so each row keeps its own printer even after m_printers
        // is replaced by a reload.
        connect(row, &QPushButton::clicked, this,
                [this, printer] { QCoro::connect(openPrinter(printer), this, [] {}); });
        m_printerRows->addWidget(row);
    }
}

QCoro::Task<> BusinessPageLater::openPrinter(std::optional<QJsonObject> printer)
{
    if (!m_client)
        co_return;
    QPointer<BusinessPageLater> self(this);
    QList<PreparationZone> zones;
    try {
        // If the zones fail to load, the dialog opens with an empty zone list.
        zones = co_await preparationZones(*m_client);
    } catch (...) {
        // Without the zones the entry keeps no zone choice.
    }
    // m_client is a QPointer, so the client can be gone after the await even though it was set on
    // entry.
    if (!self || !m_client)
        co_return;
    const std::optional<CompanyPrinterDialogResult> result = co_await showCompanyPrinterDialog(
        this, m_client, std::move(printer), m_configured || m_savedSinceLoad, zones);
    // No result means the dialog closed without saving: there is no notice and no reload.
    if (!self || !result)
        co_return;
    // From here on the dialog is told that the directory is configured, whatever later loads
    // report. The dialog's message is shown as a success notice, and the list is read again.
    m_savedSinceLoad = true;
    qvtShowNotice(this, result->message, QVTNoticeTone::success);
    co_await reloadPrinters();
}
