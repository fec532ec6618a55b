#include "main_window.h"

#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("QUORVANTE"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("qvtContentArea"));
    setCentralWidget(m_content);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        const QSize size(qMin(avail.width() - 32, 1280), qMin(avail.height() - 48, 800));
        resize(size);
        move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}
