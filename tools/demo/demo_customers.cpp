// The demo's order customer and loyalty: three customers with phones
// (Camille Martin 06 12 34 56 78, Lucas Bernard 07 98 76 54 32, Emma Petit
// 06 55 44 33 22), rewards with and without options, suggestions, and
// delivery quotes for the Lyon zip codes, over the sample orders.

#include "demo_backend.h"
#include "fake_backend.h"
#include "fake_order_customer.h"

#include <memory>

void demoRegisterCustomers(FakeBackend &server, DemoState &state)
{
    auto book = std::make_shared<FakeCustomerBook>(FakeCustomerBook::sample());
    book->findOrder = [&state](qint64 id) -> QJsonObject * {
        return state.orderById ? state.orderById(id) : nullptr;
    };
    qvtServeOrderCustomerEndpoints(server, book);
}
