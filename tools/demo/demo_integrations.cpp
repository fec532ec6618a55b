// The web back office's integrations page of the demo: the connected
// restaurants section with its grid, add button and cards, inside the site's
// own chrome, for the signed-in session only (401 without its headers).

#include "demo_backend.h"
#include "fake_backend.h"

namespace {

const char demoIntegrationsHtml[] = R"(<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Intégrations</title>
<style>
  :root { --qvt-card-gap: 14px; }
  body { font-family: sans-serif; margin: 0; background: #e9edf3; color: #1f304f; }
  header.qvt-design-topbar { height: 56px; background: #1f304f; color: white; padding: 16px; }
  #qvtGlobalSidebar { position: fixed; left: 0; top: 56px; bottom: 0; width: 220px; background: #111929; }
  #bodypad { margin-left: 220px; padding: 24px; }
  .card { background: white; border-radius: 12px; padding: 16px; margin: 12px 0; }
  .fs-18 { font-size: 18px; font-weight: 700; }
  #btnAddRestaurantIntegration { float: right; background: #111929; color: white; padding: 10px 14px;
    border-radius: 8px; text-decoration: none; }
  #qvtConnectedRestaurantsGrid { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); }
</style></head>
<body class="qvt-design-global">
<header class="qvt-design-topbar">QUORVANTE · Administration</header>
<nav id="qvtGlobalSidebar"></nav>
<div id="bodypad"><div id="corps">
  <section id="qvtConnectedRestaurantsSection">
    <div><div><span class="fs-18">Restaurants connectés</span></div>
      <a id="btnAddRestaurantIntegration" href="#"><span>+ Ajouter une intégration</span></a></div>
    <div id="qvtConnectedRestaurantsGrid">
      <div class="card"><b>Uber Eats</b><br>Le Comptoir du Marché · en ligne</div>
      <div class="card"><b>Deliveroo</b><br>Le Comptoir du Marché · hors ligne</div>
    </div>
  </section>
  <div class="card">Besoin d’aide ? <a href="https://www.example.com/aide">Centre d’aide</a></div>
</div></div>
</body></html>)";

} // namespace

void demoRegisterIntegrations(FakeBackend &server, DemoState &state)
{
    server.on("GET", QStringLiteral("/admin/integrations.php"), [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return FakeReply::text("Session expirée.", 401);
        return FakeReply::text(demoIntegrationsHtml, 200, "text/html; charset=utf-8");
    });
}
