#pragma once

// Plugs the support pages (tickets, help centre) into the home shell.
void qvtInstallAssistancePages();
