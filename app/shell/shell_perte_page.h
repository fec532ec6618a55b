#pragma once

// Plugs the losses page (page 8) into the home shell.
void qvtInstallPertePage();
