#pragma once

// Plugs the HACCP hub (page 14) into the home shell.
void qvtInstallHaccpHubPage();
