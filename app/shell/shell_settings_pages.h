#pragma once

// Installs the business settings page (page 27), the ordering-site settings
// page (page 33) and the desktop print agent that a signed-in shell starts.
void qvtInstallSettingsPages();
