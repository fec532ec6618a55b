#pragma once

// Installs the point of sale's pages in the shell: the orders list (page 1) and
// the order editor (page 4), whose payment lines get the printing button.
void qvtInstallPosPages();
