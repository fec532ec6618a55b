#pragma once

// The scripts that reshape the back office's integrations page inside the
// web view: the kiosk script (site chrome hidden, the page filling the view)
// and the desktop layout script (the section on the application's
// background, its heading as a title with the add button at the right).

#include <QString>

class QColor;

// The kiosk script, run on every page.
const QString &qvtIntegrationsKioskScript();
// The desktop layout script, with "__QVT_BACKGROUND__" where the colour goes.
const QString &qvtIntegrationsDesktopScript();
// Both, the colour put in; the colour is used only when it is "#" and six
// hexadecimal digits (else black).
QString qvtIntegrationsReshapeScript(const QString &background);
// The script that sets the page's background variable to a colour (same rule).
QString qvtIntegrationsBackgroundScript(const QString &background);
// "#rrggbb", lower case, of a colour (alpha dropped).
QString qvtIntegrationsColourText(const QColor &colour);
