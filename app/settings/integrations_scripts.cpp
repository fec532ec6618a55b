/*
 * Builds the JavaScript that the web view runs on the back office's integrations page, plus two
 * colour helpers. The kiosk and desktop scripts are each built once and kept as function-local
 * statics. qvtIntegrationsReshapeScript copies the desktop text, puts a checked colour in place of
 * its placeholder, and appends it after the kiosk text. qvtIntegrationsBackgroundScript sets only
 * the colour variable, checked by the same rule. Both scripts look for their style elements by id
 * before adding them, so running them again on the same page does not stack styles.
 */
#include "integrations_scripts.h"

#include <QColor>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Selectors of the web site's own navigation chrome.
const char integrationsChrome[] =
    "header.qvt-design-topbar,#qvtGlobalSidebar,.qvt-design-sidebar,.qvt-design-topbar,.qvt-design-mobilebar,"
    ".qvt-design-global-topbar,.qvt-design-global-mobilebar,#verticalMenu,#navbar,#menuOverlay,#qvtDesignOverlay,"
    "#qvtDesignDrawer,.qvt-design-drawer,.qvt-design-mobile-only";

// The whole text must be "#" followed by exactly six hex digits, and it is then lowercased. For
// example, "#1A2B3C" gives "#1a2b3c", while "#abc", "red" and "#1a2b3c80" all give "#000000". Only
// those seven characters can reach the quoted JavaScript literal.
QString integrationsSafeColour(const QString &colour)
{
    // Anchored at both ends so a partial match fails. Static so the pattern is compiled once.
    static const QRegularExpression hex(u"^#[0-9a-fA-F]{6}$"_s);
    return hex.match(colour).hasMatch() ? colour.toLower() : u"#000000"_s;
}

} // namespace

const QString &qvtIntegrationsKioskScript()
{
    // The replacement is case-sensitive, so only the quoted 'CHROME' becomes the selector list and
    // hideChrome keeps its name. The script's chrome variable, the hiding style rule and
    // hideChrome all share that one list. The script leaves early when there is no body. It adds
    // its style element only when none with its id exists. It hides chrome again after 80 and 500
    // ms to catch elements the page adds after the first pass.
    static const QString script = QString::fromLatin1(R"JS((function () {
  var chrome = 'CHROME';
  var root = document.documentElement;
  var body = document.body;
  if (!body) { return; }
  ['qvt-kiosk-mode', 'qvt-app-webview-mode'].forEach(function (name) {
    body.classList.add(name);
    root.classList.add(name);
  });
  body.classList.toggle('qvt-integrations-webview', !!document.getElementById('qvtConnectedRestaurantsSection'));
  if (!document.getElementById('qvt-mobile-webview-hide-chrome')) {
    var style = document.createElement('style');
    style.id = 'qvt-mobile-webview-hide-chrome';
    var webview = 'body.qvt-integrations-webview';
    style.textContent = [
      'html, body { margin: 0 !important; padding: 0 !important; overflow-x: hidden !important; }',
      chrome + ' { display: none !important; visibility: hidden !important; height: 0 !important;'
        + ' max-height: 0 !important; overflow: hidden !important; }',
      '#bodypad { position: relative !important; left: 0 !important; right: 0 !important; top: 0 !important;'
        + ' margin: 0 !important; margin-left: 0 !important; width: 100% !important; max-width: none !important;'
        + ' padding: 0 !important; min-height: 100vh !important; }',
      '#corps { position: relative !important; left: 0 !important; right: 0 !important; top: 0 !important;'
        + ' width: 100% !important; max-width: none !important; margin: 0 !important; padding: 0 !important; }',
      'body.qvt-design-global.qvt-app-webview-mode.qvt-integrations-webview #bodypad { padding: 0 !important;'
        + ' min-height: 0 !important; }',
      webview + ' #corps, ' + webview + ' #qvtConnectedRestaurantsSection { display: grid !important;'
        + ' grid-template-columns: minmax(0,1fr) !important; gap: var(--qvt-card-gap); }',
      webview + ' #qvtConnectedRestaurantsGrid { gap: var(--qvt-card-gap); }',
      webview + ' #corps > .card, ' + webview + ' #qvtConnectedRestaurantsSection > .card, '
        + webview + ' #qvtConnectedRestaurantsGrid > .card { margin: 0 !important; }'
    ].join('\n');
    (document.head || root).appendChild(style);
  }
  function hideChrome() {
    document.querySelectorAll(chrome).forEach(function (el) {
      el.style.setProperty('display', 'none', 'important');
      el.style.setProperty('visibility', 'hidden', 'important');
      el.style.setProperty('height', '0', 'important');
      el.style.setProperty('max-height', '0', 'important');
      el.style.setProperty('overflow', 'hidden', 'important');
    });
  }
  hideChrome();
  setTimeout(hideChrome, 80);
  setTimeout(hideChrome, 500);
})();
)JS").replace(u"CHROME"_s, QString::fromLatin1(integrationsChrome));
    // A reference to the static, so every call sees the same string and it stays valid for the
    // program's lifetime.
    return script;
}

const QString &qvtIntegrationsDesktopScript()
{
    // The script does nothing when the connected-restaurants section is absent. On each run it
    // sets the background variable and the body's background. It returns before adding the
    // observer and the style again once the style id exists, so a later run only changes the
    // colour. The observer marks the heading again when the section's direct children change; it
    // does not watch deeper descendants. The placeholder stays in this cached text.
    static const QString script = QString::fromLatin1(R"JS((function () {
  var section = document.getElementById('qvtConnectedRestaurantsSection');
  if (!section) { return; }
  var root = document.documentElement;
  root.classList.add('qvt-integrations-desktop');
  root.style.setProperty('--qvt-integrations-background', '__QVT_BACKGROUND__');
  document.body.style.setProperty('background', 'var(--qvt-integrations-background)', 'important');
  if (document.getElementById('qvt-desktop-integrations-layout')) { return; }
  function markHeading() {
    var button = section.querySelector('#btnAddRestaurantIntegration');
    if (button && button.parentElement) { button.parentElement.classList.add('qvt-integrations-heading'); }
  }
  markHeading();
  new MutationObserver(markHeading).observe(section, { childList: true });
  var style = document.createElement('style');
  style.id = 'qvt-desktop-integrations-layout';
  var scope = 'html.qvt-integrations-desktop body.qvt-integrations-webview';
  style.textContent = [
    'html.qvt-integrations-desktop, html.qvt-integrations-desktop body { min-height: 100vh;'
      + ' background: var(--qvt-integrations-background) !important; }',
    scope + ' #bodypad, ' + scope + ' #corps, ' + scope + ' #qvtConnectedRestaurantsSection, '
      + scope + ' #qvtConnectedRestaurantsGrid { background: transparent !important; }',
    '#qvtConnectedRestaurantsSection > .qvt-integrations-heading { display: flex !important;'
      + ' align-items: center; justify-content: space-between; gap: 10px; }',
    '.qvt-integrations-heading div .fs-18 { font-size: 17px !important; }',
    '.qvt-integrations-heading > #btnAddRestaurantIntegration { position: static !important; float: none !important;'
      + ' display: inline-flex !important; align-items: center; flex-shrink: 0; width: auto !important;'
      + ' margin: 0 !important; padding-top: 5px !important; padding-bottom: 5px !important; }',
    '.qvt-integrations-heading > #btnAddRestaurantIntegration > svg, '
      + '.qvt-integrations-heading > #btnAddRestaurantIntegration > span { position: static !important; }'
  ].join('\n');
  (document.head || root).appendChild(style);
})();
)JS");
    return script;
}

// Example: "#FFAA00" makes the desktop part set '--qvt-integrations-background' to '#ffaa00'. The
// kiosk script comes first, then a newline, then the desktop script.
QString qvtIntegrationsReshapeScript(const QString &background)
{
    // A copy of the cached text, so replace() leaves the static's placeholder in place for later
    // calls with other colours.
    QString desktop = qvtIntegrationsDesktopScript();
    desktop.replace(u"__QVT_BACKGROUND__"_s, integrationsSafeColour(background));
    return qvtIntegrationsKioskScript() + u"\n"_s + desktop;
}

QString qvtIntegrationsBackgroundScript(const QString &background)
{
    // For example, "blue" writes '#000000'. The body's background reads this variable, so changing
    // it alone recolours the page.
    return u"document.documentElement.style.setProperty('--qvt-integrations-background', '%1');"_s.arg(
        integrationsSafeColour(background));
}

QString qvtIntegrationsColourText(const QColor &colour)
{
    // Each channel is written in base 16, two characters wide and padded with '0'. Red 10, green
    // 255, blue 0 gives "#0aff00". Alpha is never read.
    return u"#%1%2%3"_s.arg(colour.red(), 2, 16, QLatin1Char('0'))
        .arg(colour.green(), 2, 16, QLatin1Char('0'))
        .arg(colour.blue(), 2, 16, QLatin1Char('0'))
        .toLower();
}
