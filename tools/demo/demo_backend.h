#pragma once

// The demo backend's sample data, one file per subsystem; each registers its
// routes on the server.

#include <QString>
#include <QtGlobal>

class FakeBackend;

struct DemoState;

void demoRegisterSession(FakeBackend &server, DemoState &state);
void demoRegisterOrders(FakeBackend &server, DemoState &state);
// The support code of the signed-in establishment.
void demoRegisterSupport(FakeBackend &server, DemoState &state);
// The outside address service (QVT_PLACES_HOST pointed here).
void demoRegisterPlaces(FakeBackend &server);

// What the demo routes share (the signed-in sample user, the sample orders...).
struct DemoState
{
    qint64 entreprise = 1;
    QString token = QStringLiteral("demo-token");
    bool chefSignedIn = false; // an unlock code switched to the kitchen chef
};
