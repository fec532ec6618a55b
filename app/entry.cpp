#include "entry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" int qvtAppMain(QWidget *contentArea, QObject *channels)
{
    Q_UNUSED(channels);
    if (!contentArea)
        return 1;
    // The frame (theme host and session gate) fills this body.
    auto *layout = new QVBoxLayout(contentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("QUORVANTE Admin"), contentArea);
    label->setObjectName(QStringLiteral("qvtAppPlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return 0;
}
