#pragma once

// The heavy parts of the program live in modules beside the library, loaded
// the first time a screen needs them, so that the login and the orders pages
// never load them: the web engine (libqvtapp_web.so), the camera and the QR
// decoder (libqvtapp_media.so) and the position service (libqvtapp_geo.so).
// A module links Qt and its own library only, never the application library:
// library and module speak through plain interfaces (the *_backend.h headers
// of this folder), and a module's one exported symbol is a C function that
// returns its table of entry points.
//
// Library and modules are replaced together by an update, but a program that
// is still running from before it (its relaunch failed) may load a module of
// the new install. So every table opens with the version of its interface,
// and a module whose version is not the program's own is refused like a
// missing one. A table's version goes up with every change of its header
// (the table, or a class or signature its entries hand over).
// The entries' names end in "Table" since the tables open with their
// version: a loader that reads no version finds no entry in such a module.

#include <QString>

#include <cstddef>
#include <type_traits>

// The table a module's entry returns, or null when the module cannot be
// loaded or its table's leading version is not `version` (written to the
// debug output once). Loaded once, never unloaded.
// fileStem: "qvtapp_web"; entry: the exported C function.
const void *qvtLoadPlatformModule(const char *fileStem, const char *entry, int version);

template<class Table>
const Table *qvtPlatformModule()
{
    static_assert(std::is_standard_layout_v<Table> && offsetof(Table, interfaceVersion) == 0
                      && std::is_same_v<decltype(Table::interfaceVersion), int>,
                  "a module table opens with its int interfaceVersion");
    return static_cast<const Table *>(qvtLoadPlatformModule(Table::fileStem, Table::entry, Table::version));
}

// The folder the modules are looked for in: the library's own.
QString qvtPlatformModuleFolder();
// Tests: another folder to look in (empty: the library's own again). Only
// modules not yet asked for are looked for there.
void qvtSetPlatformModuleFolder(const QString &folder);
