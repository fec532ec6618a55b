#pragma once

// Plugs the device's settings pages into the home shell: the notification
// preferences (page 34, which the shell's page rule never opens) and the
// integrations page (page 31).
void qvtInstallDeviceSettingsPages();
