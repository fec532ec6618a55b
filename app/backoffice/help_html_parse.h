#pragma once

// The HTML of a help centre answer parsed with the system parser (gumbo)
// into the tree of help_html.h. Compiled into the helper program only
// (help_html_helper.cpp) and the tests: the parser may abort the process on
// some inputs, so the program itself never runs it.

#include "backoffice/help_html.h"

// The body's nodes of an HTML text (an empty list for a blank one). A text
// over the input limits gives an empty list and why. Past kHelpHtmlMaxNodes
// nodes the rest of the tree is left out; elements deeper than
// kHelpHtmlMaxDepth become their text.
QList<QVTHelpHtmlNode> qvtHelpHtmlParse(const QString &html, QVTHelpHtmlRefusal *why = nullptr);
// Parsed and planned.
QVTHelpHtmlPlan qvtHelpHtmlPlanAnswer(const QString &html);
