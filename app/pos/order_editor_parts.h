#pragma once

// Plugs the order editor's own pieces (loyalty block, header buttons,
// catalogue…) into the cart panel and the page, which only know their seams.
// Called once at start-up, and by tests that show a whole editor.
void qvtInstallOrderEditorParts();
