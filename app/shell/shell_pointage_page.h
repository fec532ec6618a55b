#pragma once

// Plugs the time-clock page (page 13) into the home shell.
void qvtInstallPointagePage();
