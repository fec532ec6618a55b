#pragma once

// Installs the kitchen pages in the shell: the preparation screen (page 5) and
// the delivery screen (page 22), the delivery
// map (page 23); and the driver's position push.
void qvtInstallKitchenPages();
