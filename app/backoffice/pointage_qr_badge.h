#pragma once

// The "Pointer" badge: the signed-in employee's rotating one-time QR code
// with its countdown. A code is renewed when it expires (the expired one is
// sent back, so the backend can tell whether it was scanned meanwhile); once
// the backend reports the code as used, the receipt stays on screen for good.
// Leaving the program's window hides the code until it comes back.

#include "frame/white_site_dialog.h"
#include "platform/app_lifecycle.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QTimer;
class QVTMobileApiClient;
class SolidSiteBtn;

// How much of a QR code may be damaged and still read: about 7, 15, 25 and
// 30 % of its modules.
enum class QrErrorCorrection { Low, Medium, Quartile, High };

// The modules of a QR code (8-bit mode, medium error correction unless
// asked): a square of size × size, row by row, true for dark. Empty for an
// empty text or one too long to encode.
struct QrMatrix
{
    int size = 0;
    QList<bool> dark;
    bool at(int x, int y) const { return dark.at(y * size + x); }
};
QrMatrix qvtQrMatrix(const QByteArray &text, QrErrorCorrection level = QrErrorCorrection::Medium);

// A QR code drawn in black on white with a quiet zone of two modules.
class QrCodeView : public QWidget
{
    Q_OBJECT
public:
    explicit QrCodeView(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // Medium unless set; a change draws the code again.
    void setErrorCorrection(QrErrorCorrection level);
    QrErrorCorrection errorCorrection() const { return m_level; }
    const QrMatrix &matrix() const { return m_matrix; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QrErrorCorrection m_level = QrErrorCorrection::Medium;
    QrMatrix m_matrix;
};

class PointageQrBadgeState : public QObject
{
    Q_OBJECT
public:
    explicit PointageQrBadgeState(QVTMobileApiClient *client, QObject *parent = nullptr);

    // Fields, in the order the screen reads them.
    int secondsLeft = 0;
    QString codeShown;  // drawn as a QR code; empty: none
    QString lastCode;   // sent back with the next "issue"
    QString message = QStringLiteral("Chargement du QR…");
    bool error = false; // the last renewal failed: "Nouveau QR" is offered
    bool done = false;  // the receipt is shown for good
    int generation = 0; // renewals and pauses; a reply of an older one is dropped

    // Seams: the ticker's period, the wait before asking again for a code that
    // arrived already expired, and the monotonic clock in milliseconds.
    std::chrono::milliseconds tickInterval{100};
    std::chrono::milliseconds retryDelay{250};
    std::function<qint64()> clockMs;

    // Listens to the program's lifecycle and asks for the first code.
    void start();
    // Asks the backend for a code; with reset the last code is not sent.
    QCoro::Task<> renew(bool reset = false);
    void onLifecycleChanged(QVTAppLifecycleState state);

    bool tickerRunning() const;
    bool retryPending() const;

Q_SIGNALS:
    void changed();

private:
    enum class TimerUse { None, Ticker, Retry };
    void stopTimer();
    void startTimer(TimerUse use);
    void onTimeout();
    void tick();

    QPointer<QVTMobileApiClient> m_client;
    QTimer *m_timer = nullptr;
    TimerUse m_timerUse = TimerUse::None;
    qint64 m_lifetimeMs = 0;
    qint64 m_startedAt = 0;
};

// The dialog frame of the badge ("Pointer", at most 420 × 640).
class PointageQrBadge : public WhiteSiteDialog
{
    Q_OBJECT
public:
    explicit PointageQrBadge(QVTMobileApiClient *client, QWidget *parent = nullptr);
    PointageQrBadgeState *state() const { return m_state; }

private:
    void render();

    PointageQrBadgeState *m_state = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_codeBox = nullptr;
    QrCodeView *m_code = nullptr;
    QLabel *m_countdown = nullptr;
    SolidSiteBtn *m_renew = nullptr;
};
