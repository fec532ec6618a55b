#pragma once

// Plugs the catalogue pages into the home shell (page 9 "Articles").
void qvtInstallCataloguePages();
