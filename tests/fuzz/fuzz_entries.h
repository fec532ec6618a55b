#pragma once

// The readers of outside bytes, each behind one entry point that takes any
// input: the fuzz targets (tools/fuzz) and the corpus replay test call the
// same functions. An entry returns normally for every input; what must hold
// whatever the bytes is checked with qFatal, which the fuzzer reports.

#include <QByteArrayView>
#include <QString>

#include <functional>

// An orders reply read straight from its bytes: the list and the one order.
void qvtFuzzOrdersReplyBytes(QByteArrayView data);
// An orders reply decoded by Qt, then read as orders, one order and a list.
void qvtFuzzOrderRecordsJson(QByteArrayView data);
// An event-stream body folded into one event.
void qvtFuzzEventStream(QByteArrayView data);
// One text message of the orders socket.
void qvtFuzzSocketMessage(QByteArrayView data);
// The help centre helper's output as the program reads it: the plan of an
// answer, held to its limits, as it is drawn.
void qvtFuzzHelpHtml(QByteArrayView data);
// A help centre answer's HTML given to the helper program, run as a process:
// a signal (the system parser's abort) refuses the answer and is no
// finding; a sanitizer report of the helper, an error exit or output that
// does not read as a plan within its limits is.
void qvtFuzzHelpHtmlHelper(QByteArrayView data);

struct QVTFuzzTarget
{
    const char *name; // the corpus folder and the fuzz program's name
    void (*entry)(QByteArrayView);
};
// Every target, in a fixed order.
const QVTFuzzTarget *qvtFuzzTargets(int *count);
