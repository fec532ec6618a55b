#pragma once

// The navigation menu of the home shell as data: top-level entries and the
// collapsible groups, each entry shown only when its page may be opened.
// The sidebar and the drawer draw these rows (home_shell.cpp).

#include <QList>
#include <QString>

class HomeShellState;

struct ShellMenuEntry
{
    QString label;
    int page = -1;     // the page an entry selects
    QString icon;      // Feather name (top-level entries and groups)
    bool active = false;
};

struct ShellMenuRow
{
    enum class Kind { Entry, Group };
    Kind kind = Kind::Entry;
    ShellMenuEntry entry;          // an entry, or a group's header (page -1)
    QString groupKey;              // "cuisine", "analytics", ... for a group
    bool expanded = false;         // a group's flag
    QList<ShellMenuEntry> children; // a group's visible sub-entries
};

// The menu rows for the state, top to bottom.
QList<ShellMenuRow> qvtNavigationMenuItems(const HomeShellState &state);
