#pragma once

// Plugs the six HACCP log pages (15 to 21 and 37) into the home shell.
void qvtInstallHaccpPages();
