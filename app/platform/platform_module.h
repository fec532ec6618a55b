#pragma once

// The heavy parts of the program live in modules beside the library, loaded
// the first time a screen needs them, so that the login and the orders pages
// never load them: the web engine (libqvtapp_web.so), the camera and the QR
// decoder (libqvtapp_media.so) and the position service (libqvtapp_geo.so).
// A module links Qt and its own library only, never the application library:
// library and module speak through plain interfaces (the *_backend.h headers
// of this folder), and a module's one exported symbol is a C function that
// returns its table of entry points.

#include <QString>

// The table a module's entry returns, or null when the module cannot be
// loaded (written to the debug output once). Loaded once, never unloaded.
// fileStem: "qvtapp_web"; entry: the exported C function.
const void *qvtLoadPlatformModule(const char *fileStem, const char *entry);

template<class Table>
const Table *qvtPlatformModule()
{
    return static_cast<const Table *>(qvtLoadPlatformModule(Table::fileStem, Table::entry));
}

// The folder the modules are looked for in: the library's own.
QString qvtPlatformModuleFolder();
