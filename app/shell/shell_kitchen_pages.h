#pragma once

// Installs the kitchen's page in the shell: the preparation screen (page 5).
void qvtInstallKitchenPages();
