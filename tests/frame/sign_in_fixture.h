#pragma once

// What the signed-out screens' tests share: a fake backend as the built-in
// base URL, in-memory secure store and a preferences file of the test's own,
// a shown window holding the navigation stack, and helpers to type, tap and
// read the current notice.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/session_storage.h"
#include "fake_backend.h"
#include "frame/app_navigator.h"
#include "frame/notices_toast.h"
#include "frame/session_gate.h"
#include "frame/sign_in_kit.h"
#include "frame/white_field.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The home shell as the session gate's destination would build it: what it
// was given, and the client it took over.
class RecordedHomeShell : public QWidget
{
public:
    QPointer<QVTMobileApiClient> client;
    QVTMobileSession session;
    QVTMobileAppConfig appConfig;
    bool showStartupOverlay = false;
};

class SignInFixture
{
public:
    SignInFixture()
    {
        qvtInstallNoticeToast();
        m_savedDestinations = SessionGateDestinations::installed();
        SessionGateDestinations::installed().homeShell = [](QWidget *parent, auto, QVTMobileApiClient *client,
                                                            const QVTMobileSession &session,
                                                            const QVTMobileAppConfig &appConfig, bool overlay) {
            auto *shell = new RecordedHomeShell;
            shell->setParent(parent);
            shell->setObjectName(QStringLiteral("homeShell"));
            shell->client = client;
            shell->session = session;
            shell->appConfig = appConfig;
            shell->showStartupOverlay = overlay;
            if (client)
                client->setParent(shell);
            return static_cast<QWidget *>(shell);
        };
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        qputenv("QVT_API_BASE_URL", backend->baseUrl().toUtf8());
        QVERIFY(dir.isValid());
        QVTPreferencesStore::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        auto store = std::make_unique<QVTMemorySecureStore>();
        secure = store.get();
        QVTSecureStore::setShared(std::move(store));
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        navigator = new AppNavigator(window.get());
        navigator->setGeometry(window->rect());
        window->show();
    }

    ~SignInFixture()
    {
        qvtDismissNotice();
        window.reset();
        backend.reset();
        QVTSecureStore::setShared(nullptr);
        SessionGateDestinations::installed() = m_savedDestinations;
        QVTPreferencesStore::useFile(QString());
        qunsetenv("QVT_API_BASE_URL");
    }

    static QString api(const char *endpoint) { return FakeBackend::api(QString::fromLatin1(endpoint)); }

    static QString noticeText()
    {
        QWidget *notice = qvtCurrentNotice();
        auto *label = notice ? notice->findChild<QLabel *>(QStringLiteral("qvtNoticeText")) : nullptr;
        return label ? label->text() : QString();
    }

    static void type(SignInField *field, const QString &text)
    {
        QVERIFY(field);
        field->editor()->setFocus();
        // QtTest types ASCII only; other text goes in as a paste would.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(field->editor(), text);
        else
            field->editor()->insert(text);
    }

    static void tap(QWidget *w)
    {
        QVERIFY(w);
        // A page just shown is laid out by posted requests: the tap lands
        // where the user sees the widget, so lay out first.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // Returns once every reply the backend was asked for with a delay
    // shorter than ms, before this call, has had its turn.
    void settle(int ms)
    {
        const QString path = QStringLiteral("/__settle");
        backend->on("GET", path, FakeReply::json(QJsonObject{}).withDelay(ms));
        QVTMobileApiClient probe(backend->origin());
        RequestOptions options;
        options.requiresAuth = false;
        QVERIFY(await(probe.request(QStringLiteral("GET"), path, options)).ok());
        QCoreApplication::processEvents();
    }

    // The stored sign-in, or none.
    static std::optional<QVTCachedSession> stored()
    {
        const auto loaded = await(QVTMobileSessionStorage::load());
        return loaded.value ? *loaded.value : std::nullopt;
    }

    static QJsonObject authPayload(const QString &token, qint64 entreprise)
    {
        return QJsonObject{{QStringLiteral("ok"), true},
                           {QStringLiteral("token"), token},
                           {QStringLiteral("expires_at"), QStringLiteral("2999-01-01 00:00:00")},
                           {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 4},
                                                                {QStringLiteral("entreprise"), entreprise},
                                                                {QStringLiteral("email"), QStringLiteral("a@b.fr")},
                                                                {QStringLiteral("company_name"), QStringLiteral("Chez A")}}}};
    }

    std::unique_ptr<FakeBackend> backend;
    SessionGateDestinations m_savedDestinations;
    QTemporaryDir dir;
    QVTMemorySecureStore *secure = nullptr;
    std::unique_ptr<QWidget> window;
    AppNavigator *navigator = nullptr;
};
