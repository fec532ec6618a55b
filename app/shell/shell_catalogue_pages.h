#pragma once

// Plugs the catalogue pages into the home shell (page 9 "Articles", page 11 "Options").
void qvtInstallCataloguePages();
