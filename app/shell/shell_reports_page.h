#pragma once

// Plugs the reports page (page 7) into the home shell.
void qvtInstallReportsPage();
