#pragma once

// Plugs the live table plan into the home shell as page 24 "Plan de tables":
// a table's order opens in the order editor, and the shell's pull to refresh
// reloads the plan.
void qvtInstallTablePlanPage();
