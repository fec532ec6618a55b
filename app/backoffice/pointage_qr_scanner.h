#pragma once

// The "Scanner un QR de pointage" dialog: reads an employee's badge code with
// the camera, or from a USB or Bluetooth code reader typing into a field,
// sends it, and shows the receipt of the recorded arrival or departure.

#include "frame/white_site_dialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class BarcodeScannerView;
class QLabel;
class QVTMobileApiClient;
class SolidSiteBtn;
class WhiteField;

class PointageQrScannerState : public QObject
{
    Q_OBJECT
public:
    PointageQrScannerState(QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged,
                           QObject *parent = nullptr);

    QString message = QStringLiteral("Présentez le QR de l’employé.");
    QString lastFailedCode;
    bool busy = false; // a scan is being sent
    bool done = false; // a receipt is shown

    // Validates and sends one code; automatic for codes from the camera.
    QCoro::Task<> scan(QString text, bool automatic = false);
    // A camera capture: the first code matching the badge pattern is sent.
    void readBarcode(const QStringList &rawValues);
    // The reader field's text (the caller clears the field).
    void submitReader(const QString &text);
    // "Scanner un autre QR".
    void restart();

Q_SIGNALS:
    void changed();

private:
    QPointer<QVTMobileApiClient> m_client;
    std::function<QCoro::Task<>()> m_onChanged;
};

class PointageQrScanner : public WhiteSiteDialog
{
    Q_OBJECT
public:
    // startCamera false: the camera view waits for fed frames (tests, twins).
    PointageQrScanner(QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged,
                      QWidget *parent = nullptr, bool startCamera = true);
    PointageQrScannerState *state() const { return m_state; }
    BarcodeScannerView *cameraView() const { return m_camera; }
    WhiteField *readerField() const { return m_reader; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void submit();

    PointageQrScannerState *m_state = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_ready = nullptr;
    BarcodeScannerView *m_camera = nullptr;
    WhiteField *m_reader = nullptr;
    SolidSiteBtn *m_validate = nullptr;
    SolidSiteBtn *m_again = nullptr;
};

// Makes the scanner the QR header's scan dialog.
void qvtInstallPointageQrScanner();
