// A day's orders reaching the home shell: 200 sample orders on the fake
// backend. Each round fetches them as an "orders_changed" refresh does (GET,
// JSON parse, order records) and then hands the answer to a shown shell,
// whose own work is timed: the order list replaced, the selection merged, the
// screen rebuilt and the orders page told to repaint. One summary line:
//   BENCH shell_refresh fetch_parse_us=<median> shell_us=<median> p99_shell_us=<p99>
// The shell's budget is one frame (16 ms).

#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "entry.h"
#include "fake_backend.h"
#include "orders_fixture.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "shell/home_shell.h"
#include "shell/page_table.h"
#include "shell/shell_lock.h"
#include "shell/shell_page.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kOrders = 200;
constexpr int kRounds = 101;

// The orders page as the shell sees it: it takes the fresh list and repaints.
class BenchOrdersPage : public QWidget, public QVTShellPage
{
public:
    BenchOrdersPage(HomeShellState &state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
    {
    }
    void shellChanged() override
    {
        m_orders = m_state.orders;
        ++repaints;
        update();
    }
    int repaints = 0;

private:
    HomeShellState &m_state;
    QList<Order> m_orders;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvtInitResources();
    QTemporaryDir dir;
    QVTPreferencesStore::useFile(dir.filePath(u"prefs.ini"_s));
    QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());

    // Two replies of the same day, so that every round brings a new list.
    const QByteArray replies[2] = {qvtSampleOrdersReply(kOrders, 1), qvtSampleOrdersReply(kOrders, 2)};
    int served = 0;
    FakeBackend backend;
    if (!backend.listen())
        return 1;
    backend.on("GET", FakeBackend::api(u"/orders.php"_s), [&](const FakeRequest &) {
        return FakeReply::text(replies[served++ % 2], 200, "application/json");
    });
    // The shell's other first loads answer with empty lists; the realtime
    // stream is unavailable (the loop polls quietly meanwhile).
    const QJsonObject empty{{u"ok"_s, true}, {u"orders"_s, QJsonArray()}};
    backend.on("GET", FakeBackend::api(u"/prepare.php"_s), FakeReply::json(empty));
    backend.on("GET", FakeBackend::api(u"/livraison.php"_s), FakeReply::json(empty));
    backend.on("GET", FakeBackend::api(u"/dashboard.php"_s), FakeReply::json(QJsonObject{{u"ok"_s, true}}));
    backend.on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::text("indisponible", 503).withDelay(2000));

    QVTMobileSession session;
    session.token = u"bench"_s;
    session.entreprise = 1;
    auto *client = new QVTMobileApiClient(backend.baseUrl());
    client->restoreToken(session.token);
    client->setEntreprise(1);

    BenchOrdersPage *page = nullptr;
    qvtSetShellPageFactory(ShellPage::Orders, [&](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        page = new BenchOrdersPage(state, parent);
        return page;
    });

    HomeShellConfig config;
    config.client = client;
    config.session = session;
    HomeShell shell(config);
    shell.resize(1400, 900);
    shell.show();
    HomeShellState *state = shell.state();
    state->realtimeActive = false; // the rounds below stand for the loop's refreshes
    if (!QTest::qWaitFor([&] { return state->lock().lockStateLoaded && !state->ordersLoading; }, 10000)) {
        std::fprintf(stderr, "the shell did not load\n");
        return 1;
    }
    state->selectPage(ShellPage::Orders);
    QTest::qWait(50);

    std::vector<double> fetchParse;
    std::vector<double> shellWork;
    for (int round = 0; round < kRounds + 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        QVTOrdersResult result = QCoro::waitFor(fetchOrders(*client, 200));
        const double fetchUs = double(timer.nsecsElapsed()) / 1000.0;
        if (result.orders.size() != kOrders) {
            std::fprintf(stderr, "unexpected reply: %lld orders\n", static_cast<long long>(result.orders.size()));
            return 1;
        }
        const int repaintsBefore = page ? page->repaints : 0;
        timer.restart();
        state->applyOrdersResult(std::move(result));
        const double shellUs = double(timer.nsecsElapsed()) / 1000.0;
        if (!page || page->repaints != repaintsBefore + 1) {
            std::fprintf(stderr, "the orders page was not told to repaint\n");
            return 1;
        }
        QCoreApplication::processEvents(); // the repaint itself, outside the timed part
        if (round >= 5) { // warm-up rounds left out
            fetchParse.push_back(fetchUs);
            shellWork.push_back(shellUs);
        }
    }
    std::printf("rounds %d, fetch+parse min %.0f us, shell min %.0f us max %.0f us\n", kRounds,
                *std::min_element(fetchParse.begin(), fetchParse.end()),
                *std::min_element(shellWork.begin(), shellWork.end()),
                *std::max_element(shellWork.begin(), shellWork.end()));
    std::printf("BENCH shell_refresh fetch_parse_us=%.0f shell_us=%.0f p99_shell_us=%.0f\n",
                percentile(fetchParse, 0.5), percentile(shellWork, 0.5), percentile(shellWork, 0.99));
    return 0;
}
