#pragma once

// Installs the users page (28) and the role permissions page (30).
void qvtInstallUsersPages();
