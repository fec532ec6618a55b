#pragma once

// Plugs the accounting page (page 12) into the home shell.
void qvtInstallComptaPage();
