#pragma once

// Figures of a reports page made up for tests and benchmarks: aggregates
// with the given numbers of products and options, orders of the three modes
// and of the given brands, and breakdowns of sections × columns over days ×
// slots of activity with a loss per day.

#include "reports/report_data.h"
#include "reports/reports_tab_state.h"

// Products "Produit 1"…, options "Option 1"… of one group "Sauces", brands
// "Marque 1"… each with one paid marketplace order per range.
ReportsData qvtSampleReportsData(int products, int options, int brands);
ReportBreakdowns qvtSampleBreakdowns(int sections, int columns, int days, int slots, QDate firstDay = QDate(2025, 1, 6));
