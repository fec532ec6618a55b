// The demo's ticket appearance page, as the back office's web view serves it
// to the program: a header and footer text, a header and footer picture
// (picked by the program, handed back through window.qvtSetTicketImage), a
// text size, and a live preview of the receipt; "Enregistrer" tells the
// program it is saved. Styled for the asked theme; the address's token is
// the signed-in session's (401 otherwise). Its content is the "main" element
// marked "qvt-ticket-appearance", which the program measures after each load:
// without that mark the program takes the page for a failed one.

#include "demo_backend.h"
#include "fake_backend.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The page template. "@THEME@" is replaced by the body class "dark" or "light", and only "dark"
// has its own CSS variables. preview() copies both texts into the receipt, sets the paper's size
// class from the select ("small", "" or "large") and posts the content's height to the program.
// send() does nothing when the QVTTicketAppearance bridge is absent. qvtSetTicketImage expects a
// slot that is an img id ("header_image" or "footer_image", the same names the buttons ask for),
// shows the picture as a data URL, and runs preview again once it has loaded, since the height
// changes.
const char demoTicketAppearanceHtml[] = R"HTML(<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Apparence des tickets</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
  :root { --bg: #f2f9ff; --card: #ffffff; --text: #1f304f; --muted: rgba(31,48,79,.7); --line: rgba(31,48,79,.12);
          --accent: #58d141; --field: #f4f7fb; }
  body.dark { --bg: #0a111e; --card: #111929; --text: #ffffff; --muted: rgba(255,255,255,.7);
              --line: rgba(255,255,255,.1); --field: #0f1726; }
  * { box-sizing: border-box; }
  body { margin: 0; background: var(--bg); color: var(--text);
         font: 14px/1.45 Manrope, Outfit, "DejaVu Sans", Arial, sans-serif; }
  main { display: flow-root; padding: 16px; }
  h1 { font: 700 19px/1.2 Outfit, Manrope, "DejaVu Sans", sans-serif; margin: 0 0 4px; }
  p.lead { margin: 0 0 16px; color: var(--muted); }
  .grid { display: grid; grid-template-columns: minmax(260px, 1fr) 300px; gap: 16px; align-items: start; }
  @media (max-width: 720px) { .grid { grid-template-columns: 1fr; } }
  .card { background: var(--card); border: 1px solid var(--line); border-radius: 14px; padding: 16px; }
  label { display: block; font-weight: 600; margin: 12px 0 6px; }
  label:first-child { margin-top: 0; }
  textarea, select { width: 100%; border: 1px solid var(--line); border-radius: 10px; background: var(--field);
                     color: var(--text); font: inherit; padding: 8px 10px; }
  textarea { resize: vertical; min-height: 62px; }
  .row { display: flex; gap: 8px; flex-wrap: wrap; }
  button { border: 0; border-radius: 10px; padding: 9px 14px; font: 600 14px Manrope, "DejaVu Sans", sans-serif;
           cursor: pointer; background: var(--field); color: var(--text); border: 1px solid var(--line); }
  button.primary { background: var(--accent); color: #0a111e; border-color: transparent; margin-top: 16px; }
  .paper { background: #fff; color: #111; border-radius: 6px; padding: 16px 14px; box-shadow: 0 2px 10px rgba(0,0,0,.18);
           font: 13px/1.5 "DejaVu Sans Mono", "Liberation Mono", monospace; }
  .paper .c { text-align: center; white-space: pre-line; }
  .paper hr { border: 0; border-top: 1px dashed #999; margin: 10px 0; }
  .paper .l { display: flex; justify-content: space-between; }
  .paper img { display: block; max-width: 60%; max-height: 70px; margin: 0 auto 8px; }
  .paper.large { font-size: 15px; } .paper.small { font-size: 11px; }
</style></head>
<body class="@THEME@">
<main class="qvt-ticket-appearance">
<h1>Apparence des tickets</h1>
<p class="lead">Ce qui s’imprime en haut et en bas de chaque ticket de caisse.</p>
<div class="grid">
  <div class="card">
    <label for="header">Texte d’en-tête</label>
    <textarea id="header">Le Comptoir Quorvante
12 rue des Halles, 69002 Lyon</textarea>
    <div class="row" style="margin-top:8px">
      <button id="headerImage" onclick="ask('header_image')">Image d’en-tête</button>
    </div>
    <label for="footer">Texte de pied de ticket</label>
    <textarea id="footer">Merci de votre visite !
À bientôt au Comptoir.</textarea>
    <div class="row" style="margin-top:8px">
      <button id="footerImage" onclick="ask('footer_image')">Image de pied de ticket</button>
    </div>
    <label for="size">Taille du texte</label>
    <select id="size"><option value="small">Petite</option><option value="" selected>Normale</option>
      <option value="large">Grande</option></select>
    <button id="save" class="primary" onclick="send('saved', 'Apparence des tickets enregistrée.')">Enregistrer</button>
  </div>
  <div class="paper" id="paper">
    <img id="header_image" alt="" hidden>
    <div class="c" id="previewHeader"></div>
    <hr>
    <div class="l"><span>2 Burger maison</span><span>25.00€</span></div>
    <div class="l"><span>1 Limonade</span><span>3.00€</span></div>
    <hr>
    <div class="l"><b>Total TTC</b><b>28.00€</b></div>
    <div class="l"><span>dont TVA 10 %</span><span>2.55€</span></div>
    <hr>
    <div class="c" id="previewFooter"></div>
    <img id="footer_image" alt="" hidden style="margin-top:8px">
  </div>
</div>
</main>
<script>
  function send(type, value) {
    if (window.QVTTicketAppearance) QVTTicketAppearance.postMessage(JSON.stringify({type: type, value: value}));
  }
  function ask(slot) { send('pickImage', slot); }
  function preview() {
    document.getElementById('previewHeader').textContent = document.getElementById('header').value;
    document.getElementById('previewFooter').textContent = document.getElementById('footer').value;
    document.getElementById('paper').className = 'paper ' + document.getElementById('size').value;
    send('height', Math.ceil(document.querySelector('main').getBoundingClientRect().height));
  }
  window.qvtSetTicketImage = function (slot, name, mime, data) {
    var img = document.getElementById(slot);
    if (!img) return;
    img.src = 'data:' + mime + ';base64,' + data;
    img.hidden = false;
    img.onload = preview;
  };
  ['header', 'footer', 'size'].forEach(function (id) { document.getElementById(id).addEventListener('input', preview); });
  window.addEventListener('load', preview);
  window.addEventListener('resize', preview);
  preview();
</script>
</body></html>)HTML";

} // namespace

// Registers the page's GET route. state is captured by reference, so it must outlive the server's
// handlers.
void demoRegisterTicketAppearance(FakeBackend &server, DemoState &state)
{
    server.on("GET", FakeBackend::api(u"/ticket_appearance_webview.php"_s), [&state](const FakeRequest &request) {
        // The token in the query must equal the session's token. Any other value gets a plain-text
        // 401 instead of the page.
        if (request.queryValue(u"token"_s) != state.token)
            return FakeReply::text("Session expirée.", 401);
        // A fresh copy of the template is made for each request, so the theme replacement never
        // changes the template itself.
        QString page = QString::fromUtf8(demoTicketAppearanceHtml);
        // Any theme value other than "dark", including none, gives "light".
        page.replace(u"@THEME@"_s, request.queryValue(u"theme"_s) == u"dark"_s ? u"dark"_s : u"light"_s);
        // Served as UTF-8 HTML, matching the page's own charset meta tag, so the accented French
        // text renders as written.
        return FakeReply::text(page.toUtf8(), 200, "text/html; charset=utf-8");
    });
}
