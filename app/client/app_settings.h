#pragma once

// Settings: an environment variable over a built-in default. A setting whose
// value is a secret is never logged.

#include <QString>

QString qvtSetting(const char *name, const QString &builtInDefault);

// QVT_API_BASE_URL: the backend's API base URL (path ending "/admin/mobile_api").
QString qvtDefaultApiBaseUrl();
