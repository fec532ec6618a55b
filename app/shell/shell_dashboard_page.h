#pragma once

// Plugs the dashboard (page 0) into the home shell.
void qvtInstallDashboardPage();
