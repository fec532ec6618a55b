// The web back office's integrations page of the demo: the connected
// restaurants section with its grid, add button and cards, inside the site's
// own chrome, for the signed-in session only (401 without its headers).

#include "demo_backend.h"
#include "fake_backend.h"

namespace {

// A fixed page: the restaurant cards and their states are written into it and not read from the
// demo state. Its script switches to the dark palette from the body's computed background. It
// weighs the first three numbers of the colour by 0.299, 0.587 and 0.114 and goes dark below 128:
// #f2f9ff gives about 248 and stays light, while #111929 gives about 24 and goes dark. If no
// digits are found, white is assumed. Observers run the check again whenever the html element's
// class or style, or the body's style, change.
const char demoIntegrationsHtml[] = R"HTML(<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Intégrations</title>
<style>
  :root { --qvt-card-gap: 14px; --text: #1f304f; --muted: rgba(31,48,79,.7); --card: #ffffff;
          --line: rgba(31,48,79,.12); }
  body.dark { --text: #ffffff; --muted: rgba(255,255,255,.7); --card: #111929; --line: rgba(255,255,255,.1); }
  body { font: 14px/1.45 Manrope, Outfit, "DejaVu Sans", Arial, sans-serif; margin: 0; background: #f2f9ff;
         color: var(--text); }
  header.qvt-design-topbar { height: 56px; background: #1f304f; color: white; padding: 16px; }
  #qvtGlobalSidebar { position: fixed; left: 0; top: 56px; bottom: 0; width: 220px; background: #111929; }
  #bodypad { margin-left: 220px; padding: 24px; }
  .card { background: var(--card); border: 1px solid var(--line); border-radius: 14px; padding: 16px; margin: 12px 0; }
  .pad { padding: 16px 20px; }
  .fs-18 { font: 700 18px/1.2 Outfit, Manrope, "DejaVu Sans", sans-serif; }
  .sub { color: var(--muted); margin-top: 2px; }
  #btnAddRestaurantIntegration { float: right; background: #58d141; color: #0a111e; padding: 10px 14px;
    border-radius: 10px; text-decoration: none; font-weight: 700; }
  #qvtConnectedRestaurantsGrid { display: grid; grid-template-columns: repeat(auto-fill, minmax(240px, 1fr)); }
  .restaurant { display: flex; gap: 12px; align-items: center; }
  .logo { width: 44px; height: 44px; border-radius: 12px; display: grid; place-items: center; color: white;
          font: 700 18px Outfit, Manrope, "DejaVu Sans", sans-serif; flex-shrink: 0; }
  .name { font-weight: 700; }
  .pill { display: inline-block; margin-top: 6px; padding: 2px 8px; border-radius: 8px; font-size: 12px;
          font-weight: 700; }
  .on { color: #2f8f1f; background: rgba(88,209,65,.16); }
  .off { color: #b36b00; background: rgba(253,166,40,.18); }
</style></head>
<body class="qvt-design-global">
<header class="qvt-design-topbar">QUORVANTE · Administration</header>
<nav id="qvtGlobalSidebar"></nav>
<div id="bodypad"><div id="corps"><div class="pad">
  <section id="qvtConnectedRestaurantsSection">
    <div><div><span class="fs-18">Restaurants connectés</span>
        <div class="sub">Vos boutiques sur les plateformes de livraison, reliées à la caisse.</div></div>
      <a id="btnAddRestaurantIntegration" href="#"><span>+ Ajouter une intégration</span></a></div>
    <div id="qvtConnectedRestaurantsGrid">
      <div class="card restaurant"><div class="logo" style="background:#14181f">U</div>
        <div><div class="name">Chez Margaux – Burgers</div><div class="sub">Uber Eats</div>
          <span class="pill on">En ligne</span></div></div>
      <div class="card restaurant"><div class="logo" style="background:#2aa79b">D</div>
        <div><div class="name">Chez Margaux – Salades</div><div class="sub">Deliveroo</div>
          <span class="pill off">En pause</span></div></div>
    </div>
  </section>
  <div class="card">Besoin d’aide ? Le support vous répond depuis le menu Assistance du programme.</div>
</div></div></div>
<script>
  // Cards follow the program's background (light or dark theme).
  function tone() {
    var c = (getComputedStyle(document.body).backgroundColor.match(/\d+/g) || [255, 255, 255]).map(Number);
    document.body.classList.toggle('dark', 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2] < 128);
  }
  var watch = new MutationObserver(tone);
  watch.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class'] });
  watch.observe(document.body, { attributes: true, attributeFilter: ['style'] });
  tone();
</script>
</body></html>)HTML";

} // namespace

void demoRegisterIntegrations(FakeBackend &server, DemoState &state)
{
    // The one route of the page. The session check comes first, and without it the reply is a
    // plain-text 401.
    server.on("GET", QStringLiteral("/admin/integrations.php"), [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return FakeReply::text("Session expirée.", 401);
        // The page holds accented text, so it is sent with an explicit HTML type and UTF-8
        // charset.
        return FakeReply::text(demoIntegrationsHtml, 200, "text/html; charset=utf-8");
    });
}
