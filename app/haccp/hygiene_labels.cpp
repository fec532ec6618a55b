/*
 * Builds the HACCP label for a thermal process or a DLC product: it reads the values from the
 * backend JSON, shows them in a preview widget, and prints them. The two readers of thermal values
 * differ only in which blanks become "-". The preview widget owns its data and host. Its button
 * calls print, which launches the static runPrint with copies of those values. runPrint awaits
 * printThermalLabel or printDlcLabel and then decides the notice, whether the dialog closes, and
 * the button state. labelsOpenPreview wraps the preview in a blurred dialog.
 */
#include "haccp/hygiene_labels.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"
#include "printing/print_dispatch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QString labelsText(const QJsonObject &data, QLatin1StringView key, const QString &fallback)
{
    // The fallback is handed to qvtString, which receives the value found under the key.
    return qvtString(data.value(key), fallback);
}

// The label's monospace face ("Courier New", an alias of Liberation Mono).
QFont labelsFont(qreal px, bool bold)
{
    QFont font(u"Courier New"_s);
    font.setStyleHint(QFont::Monospace);
    // The pixel size is rounded to a whole number, so 12.4 and 12.6 give 12 and 13.
    font.setPixelSize(qRound(px));
    font.setBold(bold);
    return font;
}

QLabel *labelsText(const QString &text, qreal px, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(labelsFont(px, bold));
    // Black on transparent, because the label must look like the printout whatever the app theme.
    // Word wrap keeps long product names inside the box.
    label->setStyleSheet(u"color:#000000;background:transparent;"_s);
    label->setWordWrap(true);
    return label;
}

QWidget *labelsRule(QWidget *parent)
{
    auto *rule = new QFrame(parent);
    // A one-pixel black line that separates the heading and the footer.
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background:#000000;"_s);
    return rule;
}

} // namespace

HygieneThermalLabel qvtThermalLabelForPreview(const QJsonObject &data)
{
    const QString dash = u"-"_s;
    return {labelsText(data, "type"_L1, dash),       labelsText(data, "product_name"_L1, dash),
            labelsText(data, "started_at"_L1, dash), labelsText(data, "ended_at"_L1, dash),
            labelsText(data, "status"_L1, dash),     labelsText(data, "operator"_L1, dash),
            labelsText(data, "printed_at"_L1, dash)};
}

HygieneThermalLabel qvtThermalLabelForPrint(const QJsonObject &data)
{
    const QString dash = u"-"_s;
    // Unlike the preview, a missing product name or printing time is sent as "" so that the
    // backend applies its own default.
    return {labelsText(data, "type"_L1, dash),       labelsText(data, "product_name"_L1, QString()),
            labelsText(data, "started_at"_L1, dash), labelsText(data, "ended_at"_L1, dash),
            labelsText(data, "status"_L1, dash),     labelsText(data, "operator"_L1, dash),
            labelsText(data, "printed_at"_L1, QString())};
}

HygieneDlcLabel qvtDlcLabelFromData(const QJsonObject &data)
{
    HygieneDlcLabel l;
    l.type = labelsText(data, "type"_L1, u"-"_s);
    l.productName = labelsText(data, "product_name"_L1, QString());
    const QJsonValue lots = data.value("lots"_L1);
    // A "lots" value that is not an array leaves the list empty, which the preview then shows as
    // "-".
    if (lots.isArray()) {
        for (const QJsonValue &lot : lots.toArray()) {
            const QString text = qvtString(lot);
            if (!text.isEmpty())
                l.lots.append(text);
        }
    }
    l.dlc = labelsText(data, "dlc"_L1, QString());
    l.operatorName = labelsText(data, "operator"_L1, QString());
    l.printedAt = labelsText(data, "printed_at"_L1, QString());
    return l;
}

QString qvtDlcLotsText(const QStringList &lots)
{
    return lots.isEmpty() ? u"-"_s : lots.join(u", "_s);
}

QCoro::Task<std::optional<QString>> printThermalLabel(QVTMobileApiClient &client, QJsonObject data)
{
    // The client is taken by reference and outlives no await by itself, so this guard is checked
    // once the request returns. The data are taken by value, so the copy in the coroutine frame
    // stays valid across the suspension.
    QPointer<QVTMobileApiClient> guard(&client);
    const HygieneThermalLabel l = qvtThermalLabelForPrint(data);
    auto request = hygienePrintThermalLabel(client, l.type, l.productName, l.startedAt, l.endedAt, l.status,
                                            l.operatorName, l.printedAt);
    const QJsonObject instruction = co_await std::move(request);
    // The client being gone counts as a failure, so runPrint shows the error notice.
    if (!guard)
        throw qvtClientClosedFailure();
    // The print instruction comes from the backend reply and is handed to the print dispatch as it
    // is. The optional warning it returns is passed up unchanged.
    auto printing = handleTicketPrint(client, PrintPayload::fromApiJson(instruction));
    co_return co_await std::move(printing);
}

QCoro::Task<std::optional<QString>> printDlcLabel(QVTMobileApiClient &client, QJsonObject data)
{
    QPointer<QVTMobileApiClient> guard(&client);
    const HygieneDlcLabel l = qvtDlcLabelFromData(data);
    auto request = hygienePrintLabel(client, l.type, l.productName, l.lots, l.dlc, l.operatorName, l.printedAt);
    const QJsonObject instruction = co_await std::move(request);
    // Same guard as for the thermal label: no dispatch once the client is gone.
    if (!guard)
        throw qvtClientClosedFailure();
    auto printing = handleTicketPrint(client, PrintPayload::fromApiJson(instruction));
    co_return co_await std::move(printing);
}

QWidget *labelPrintLine(const QString &label, const QString &value, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(u"labelPrintLine"_s);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    QLabel *left = labelsText(label, 12, false, line);
    QLabel *right = labelsText(value, 14, true, line);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Equal stretch factors give each side half of the row.
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return line;
}

// ---- the preview -------------------------------------------------------------------------------

HygieneLabelPreview::HygieneLabelPreview(Kind kind, QJsonObject data, HygieneLabelHost host, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_data(std::move(data))
    , m_host(std::move(host))
{
    setObjectName(u"hygieneLabelPreview"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *box = new QFrame(this);
    box->setObjectName(u"hygieneLabelBox"_s);
    // The selector names the box only, so the child labels keep their own transparent style.
    box->setStyleSheet(u"#hygieneLabelBox{background:#FFFFFF;border:1px solid #000000;border-radius:3px;}"_s);
    m_box = box;
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(6);
    QLabel *heading = labelsText(u"ETIQUETTE HACCP"_s, 16, true, box);
    heading->setAlignment(Qt::AlignHCenter);
    inner->addWidget(heading);
    inner->addWidget(labelsRule(box));
    // Thermal labels show five lines and then a gap. DLC labels show four lines and then a second
    // rule above the footer.
    if (kind == Kind::Thermal) {
        const HygieneThermalLabel l = qvtThermalLabelForPreview(m_data);
        inner->addWidget(labelPrintLine(u"Type"_s, l.type, box));
        inner->addWidget(labelPrintLine(u"Produit"_s, l.productName, box));
        inner->addWidget(labelPrintLine(u"Debut"_s, l.startedAt, box));
        inner->addWidget(labelPrintLine(u"Fin"_s, l.endedAt, box));
        inner->addWidget(labelPrintLine(u"Statut"_s, l.status, box));
        inner->addSpacing(8);
        inner->addWidget(labelsText(u"Operateur: "_s + l.operatorName + u"\nImprime le: "_s + l.printedAt, 12, false, box));
    } else {
        const HygieneDlcLabel l = qvtDlcLabelFromData(m_data);
        inner->addWidget(labelPrintLine(u"Type"_s, l.type, box));
        inner->addWidget(labelPrintLine(u"Produit"_s, l.productName, box));
        inner->addWidget(labelPrintLine(u"Lot"_s, qvtDlcLotsText(l.lots), box));
        inner->addWidget(labelPrintLine(u"DLC"_s, l.dlc, box));
        inner->addWidget(labelsRule(box));
        inner->addWidget(labelsText(u"Operateur: "_s + l.operatorName + u"\nImprime le: "_s + l.printedAt, 12, false, box));
    }
    column->addWidget(box);

    SolidSiteBtn::Props props;
    props.label = u"Imprimer l'étiquette"_s;
    // The tap goes through a guarded pointer, so a tap that arrives after the widget is destroyed
    // does nothing.
    QPointer<HygieneLabelPreview> self(this);
    props.onTap = [self] {
        if (self)
            self->print();
    };
    m_button = new SolidSiteBtn(props, this);
    m_button->setObjectName(u"hygieneLabelPrint"_s);
    column->addWidget(m_button);
}

QStringList HygieneLabelPreview::labelTexts() const
{
    QStringList out;
    // findChildren searches recursively, so the labels nested inside each line widget are included
    // along with the heading and the footer.
    for (QLabel *label : m_box->findChildren<QLabel *>())
        out.append(label->text());
    return out;
}

void HygieneLabelPreview::setPrinting(bool printing)
{
    m_printing = printing;
    SolidSiteBtn::Props props = m_button->props();
    // A thermal label shows "..." as the button text while printing. A DLC label uses the button's
    // loading state instead.
    if (m_kind == Kind::Thermal) {
        props.label = printing ? u"..."_s : u"Imprimer l'étiquette"_s;
        props.loading = false;
    } else {
        props.loading = printing;
    }
    QPointer<HygieneLabelPreview> self(this);
    // While printing the button has no action, so a second tap cannot start a second print. The
    // m_printing check in print covers direct calls.
    props.onTap = printing ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->print();
    });
    m_button->setProps(props);
}

void HygieneLabelPreview::print()
{
    if (m_printing)
        return;
    setPrinting(true);
    // runPrint is static and gets copies of the kind, data and host, so the print can finish even
    // if this widget is destroyed; it reaches the widget only through the guarded pointer.
    qvtLaunch(runPrint(this, m_kind, m_data, m_host), "Étiquette HACCP");
}

QCoro::Task<> HygieneLabelPreview::runPrint(QPointer<HygieneLabelPreview> self, Kind kind, QJsonObject data,
                                            HygieneLabelHost host)
{
    std::optional<QString> warning;
    bool failed = false;
    // No client is handled like a failed print: error notice, then the button is restored.
    if (!host.client) {
        failed = true;
    } else {
        try {
            auto printing = kind == Kind::Thermal ? printThermalLabel(*host.client, data)
                                                  : printDlcLabel(*host.client, data);
            warning = co_await std::move(printing);
        } catch (...) {
            failed = true;
        }
    }
    // A host that gave no alive function is taken as present.
    const bool hostThere = !host.alive || host.alive();
    if (failed) {
        if (hostThere)
            qvtShowNotice(host.context.data(), u"Erreur d'impression"_s);
        if (self)
            self->setPrinting(false);
        co_return;
    }
    if (hostThere)
        qvtShowTicketPrintNotice(host.context.data(), warning);
    if (!self)
        co_return;
    // After a successful print the thermal preview closes its dialog, as long as the host is still
    // there. The DLC preview stays open with its button restored.
    if (kind == Kind::Thermal && hostThere)
        qvtPopDialog(self);
    else
        self->setPrinting(false);
}

namespace {

QCoro::Task<> labelsOpenPreview(HygieneLabelHost host, QJsonObject data, HygieneLabelPreview::Kind kind)
{
    QPointer<QWidget> where = host.context;
    // Opens nothing when the context widget is gone or the opener reports itself dead.
    if (!where || (host.alive && !host.alive()))
        co_return;
    auto pending = qvtShowBlurDialog(where, [host, data, kind](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Étiquette HACCP"_s;
        props.maxWidth = 560;
        props.maxHeight = 760;
        // The preview is created inside the dialog builder with its own copies of kind, data and
        // host.
        props.child = new HygieneLabelPreview(kind, data, host);
        return new WhiteSiteDialog(props, route);
    });
    co_await std::move(pending);
}

} // namespace

QCoro::Task<> qvtOpenThermalLabelPreview(HygieneLabelHost host, QJsonObject data)
{
    // Both entry points differ only in the kind they pass.
    auto pending = labelsOpenPreview(std::move(host), std::move(data), HygieneLabelPreview::Kind::Thermal);
    co_await std::move(pending);
}

QCoro::Task<> qvtOpenDlcLabelPreview(HygieneLabelHost host, QJsonObject data)
{
    auto pending = labelsOpenPreview(std::move(host), std::move(data), HygieneLabelPreview::Kind::Dlc);
    co_await std::move(pending);
}
