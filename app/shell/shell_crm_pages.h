#pragma once

// Plugs the customers page (26) and the loyalty page (25) into the home shell.
void qvtInstallCrmPages();
