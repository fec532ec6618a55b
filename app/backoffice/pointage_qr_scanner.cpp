/*
 * Validates a scanned employee QR code, sends it to the backend ("scan") and shows the outcome in
 * a dialog. Codes come either from the camera view's barcodesRead (automatic) or from a reader's
 * text typed into the field and submitted (manual). Both paths end in
 * PointageQrScannerState::scan, which runs one request at a time and keeps a receipt until
 * restart. The dialog finds its widgets by object name and re-renders on each changed signal.
 * qvtInstallPointageQrScanner registers the dialog as the scanner factory.
 */
#include "backoffice/pointage_qr_scanner.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_qr.h"
#include "backoffice/pointage_qr_surface.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "platform/barcode_scanner_view.h"
#include "platform/task_launch.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

// ---- state -------------------------------------------------------------------------

PointageQrScannerState::PointageQrScannerState(QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged,
                                               QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_onChanged(std::move(onChanged))
{
}

QCoro::Task<> PointageQrScannerState::scan(QString text, bool automatic)
{
    // While a request is in flight or a receipt is shown, every new code is ignored, whether typed
    // or seen by the camera.
    if (busy || done)
        co_return;
    const QString code = text.trimmed();
    if (!pointageCodeMatches(code)) {
        // Camera frames with other barcodes stay silent; only a typed code is reported as invalid.
        if (!automatic) {
            message = u"QR de pointage invalide."_s;
            Q_EMIT changed();
        }
        co_return;
    }
    // The camera keeps seeing the same code, so a code that failed is not resent automatically,
    // though a typed submit still retries it.
    if (automatic && code == lastFailedCode)
        co_return;
    QPointer self(this);
    // Kept apart from the dialog: a scan recorded after it closed still
    // refreshes whoever asked for it.
    const std::function<QCoro::Task<>()> onChanged = m_onChanged;
    const QPointer<QVTMobileApiClient> client = m_client;
    // busy blocks further scans until the reply arrives and is cleared afterwards, provided the
    // object still exists.
    busy = true;
    message = u"Vérification…"_s;
    Q_EMIT changed();
    std::optional<QJsonObject> reply;
    QString failure;
    try {
        if (!client)
            throw qvtClientClosedFailure();
        reply = co_await pointageQr(*client, u"scan"_s, code);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Pointage temporairement indisponible."_s;
    }
    // Runs before the self check, from the copies taken above, so the refresh happens even if the
    // dialog closed during the request.
    if (reply && onChanged)
        qvtLaunch(onChanged(), "Actualisation après pointage");
    if (!self)
        co_return;
    // A reply means the scan was recorded; done hides the scanning part and shows "Scanner un
    // autre QR".
    if (reply) {
        done = true;
        message = pointageReceipt(*reply);
    } else {
        // Remembered so that the camera's next sightings of this code are skipped.
        lastFailedCode = code;
        message = failure;
    }
    busy = false;
    Q_EMIT changed();
}

void PointageQrScannerState::readBarcode(const QStringList &rawValues)
{
    // The first matching value of a frame is scanned, and the rest are ignored.
    for (const QString &raw : rawValues) {
        const QString code = raw.trimmed();
        if (pointageCodeMatches(code)) {
            qvtLaunch(scan(code, true), "Scan de pointage");
            return;
        }
    }
}

void PointageQrScannerState::submitReader(const QString &text)
{
    qvtLaunch(scan(text, false), "Scan de pointage");
}

void PointageQrScannerState::restart()
{
    // lastFailedCode is cleared so the camera may retry a code that failed before.
    done = false;
    lastFailedCode.clear();
    message = u"Présentez le QR de l’employé."_s;
    Q_EMIT changed();
}

// ---- dialog --------------------------------------------------------------------------

namespace {

QWidget *scannerBody(bool startCamera)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *message = new QLabel(body);
    message->setObjectName(u"pointageScannerMessage"_s);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(qvtFont(15, 500));
    message->setStyleSheet(u"color: %1;"_s.arg(KitColor::navy.name()));
    column->addWidget(message);

    auto *ready = new QWidget(body);
    ready->setObjectName(u"pointageScannerReady"_s);
    auto *r = new QVBoxLayout(ready);
    r->setContentsMargins(0, 12, 0, 0);
    r->setSpacing(12);
    auto *camera = new BarcodeScannerView(ready, startCamera);
    camera->setMinimumHeight(120);
    r->addWidget(camera);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    WhiteField::Props fieldProps;
    fieldProps.hint = u"Lecteur de QR USB ou Bluetooth"_s;
    fieldProps.autofocus = true;
    fieldProps.autocorrect = false;
    fieldProps.enableSuggestions = false;
    fieldProps.height = 40;
    auto *reader = new WhiteField(fieldProps, ready);
    reader->setObjectName(u"pointageScannerReader"_s);
    row->addWidget(reader, 1);
    auto *validate = new SolidSiteBtn({.label = u"Valider"_s, .fontSize = 15}, ready);
    validate->setObjectName(u"pointageScannerValidate"_s);
    validate->setFixedWidth(80);
    row->addWidget(validate);
    r->addLayout(row);
    column->addWidget(ready);
    return body;
}

WhiteSiteDialog::Props scannerProps(QWidget *body, QWidget *footer)
{
    WhiteSiteDialog::Props props;
    props.title = u"Scanner un QR de pointage"_s;
    props.child = body;
    props.footer = footer;
    props.maxWidth = 460;
    props.maxHeight = 640;
    return props;
}

} // namespace

PointageQrScanner::PointageQrScanner(QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged,
                                     QWidget *parent, bool startCamera)
    : WhiteSiteDialog(scannerProps(scannerBody(startCamera),
                                   new SolidSiteBtn({.label = u"Scanner un autre QR"_s})),
                      parent)
{
    setObjectName(u"pointageQrScanner"_s);
    m_state = new PointageQrScannerState(client, std::move(onChanged), this);
    m_message = findChild<QLabel *>(u"pointageScannerMessage"_s);
    m_ready = findChild<QWidget *>(u"pointageScannerReady"_s);
    // Found by type rather than by name; the body holds a single BarcodeScannerView.
    m_camera = findChild<BarcodeScannerView *>();
    m_reader = findChild<WhiteField *>(u"pointageScannerReader"_s);
    m_validate = findChild<SolidSiteBtn *>(u"pointageScannerValidate"_s);
    // This is the footer button built in the initializer; a footer that isn't a SolidSiteBtn
    // leaves m_again null, which each use checks.
    m_again = qobject_cast<SolidSiteBtn *>(footerWidget());
    if (m_again)
        m_again->setObjectName(u"pointageScannerAgain"_s);
    QPointer<PointageQrScannerState> state = m_state;
    connect(m_camera, &BarcodeScannerView::barcodesRead, m_state, &PointageQrScannerState::readBarcode);
    QPointer<PointageQrScanner> self(this);
    m_validate->setTapAction([self] {
        if (self)
            self->submit();
    });
    connect(m_reader->editor(), &QLineEdit::returnPressed, this, &PointageQrScanner::submit);
    if (m_again)
        m_again->setTapAction([state] {
            if (state)
                state->restart();
        });
    connect(m_state, &PointageQrScannerState::changed, this, &PointageQrScanner::render);
    render();
}

void PointageQrScanner::submit()
{
    // Cleared even while a scan is sent: a reader's next code must not be
    // typed after this one (the state ignores the text meanwhile).
    const QString text = m_reader->text();
    m_reader->setText(QString());
    m_state->submitReader(text);
}

void PointageQrScanner::resizeEvent(QResizeEvent *event)
{
    WhiteSiteDialog::resizeEvent(event);
    const QWidget *w = window();
    // Example: a 600 px window gives 288 px; from about 646 px upward the 310 cap applies, and
    // below 250 px the 120 floor applies.
    const int height = qMin(310, int((w ? w->height() : 600) * 0.48));
    m_camera->setFixedHeight(qMax(120, height));
}

void PointageQrScanner::render()
{
    const PointageQrScannerState &s = *m_state;
    m_message->setText(s.message);
    // After a receipt, the camera and reader stay hidden until restart.
    m_ready->setVisible(!s.done);
    SolidSiteBtn::Props props = m_validate->props();
    props.loading = s.busy;
    m_validate->setProps(props);
    // Disabled as well as shown loading. returnPressed still reaches submit, but scan ignores the
    // text while busy.
    m_validate->setEnabled(!s.busy);
    if (m_again)
        m_again->setVisible(s.done);
    if (bodyScroll())
        bodyScroll()->updateGeometry();
}

void qvtInstallPointageQrScanner()
{
    // The factory returns the dialog as a plain QWidget; client and onChanged are passed straight
    // through.
    qvtSetPointageQrScannerFactory([](QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged) {
        return static_cast<QWidget *>(new PointageQrScanner(client, std::move(onChanged)));
    });
}
