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
// A help centre answer's HTML: parsed and planned as it is drawn.
void qvtFuzzHelpHtml(QByteArrayView data);

struct QVTFuzzTarget
{
    const char *name; // the corpus folder and the fuzz program's name
    void (*entry)(QByteArrayView);
};
// Every target, in a fixed order.
const QVTFuzzTarget *qvtFuzzTargets(int *count);
