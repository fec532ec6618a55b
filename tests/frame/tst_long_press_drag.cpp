// The long-press drag's picture: drawn with its shadow from what was worked
// out when the drag began, it shows, wherever the pointer takes it, what the
// toolkit's own drop shadow draws there.

#include "frame/long_press_drag.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

class TestLongPressDrag : public QObject
{
    Q_OBJECT

private:
    // The window as drawn into a frame, at an offset inside it.
    static QImage frameOf(QWidget &window)
    {
        QImage frame(window.size() + QSize(9, 9), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::white);
        window.render(&frame, QPoint(4, 5));
        return frame;
    }

private Q_SLOTS:
    void pictureDrawnAsTheStockShadowWhereverItGoes()
    {
        QWidget window;
        window.resize(420, 320);
        auto *source = new QWidget(&window);
        source->setGeometry(40, 40, 120, 80);
        source->setAutoFillBackground(true);
        QPalette pal = source->palette();
        pal.setColor(QPalette::Window, QColor(0x33, 0x66, 0xCC));
        source->setPalette(pal);
        QVTLongPressDragController drag;
        drag.pressMs = 1;
        drag.addSource(source, u"card"_s, 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(source, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(drag.dragging());
        QWidget *picture = drag.overlay();
        QVERIFY(picture && picture->graphicsEffect());

        const QList<QPoint> pointer{{60, 50}, {210, 170}, {-20, 150}, {60, 50}};
        QList<QImage> drawn;
        QList<QPoint> places;
        for (const QPoint &at : pointer) {
            QTest::mouseMove(source, at);
            places.append(picture->pos());
            drawn.append(frameOf(window));
        }
        QVERIFY(places[0] != places[1] && places[1] != places[2]); // it followed the pointer
        QCOMPARE(drawn[0], drawn[3]);                              // and shows the same again when back

        // The same places, drawn by the toolkit's effect every frame.
        auto *stock = new QGraphicsDropShadowEffect;
        stock->setBlurRadius(14);
        stock->setOffset(0, 8);
        stock->setColor(*drag.pictureShadow);
        picture->setGraphicsEffect(stock);
        for (int i = 0; i < pointer.size(); ++i) {
            QTest::mouseMove(source, pointer[i]);
            QCOMPARE(picture->pos(), places[i]);
            QCOMPARE(frameOf(window), drawn[i]);
        }
        QTest::mouseRelease(source, Qt::LeftButton, {}, pointer.last());
        QVERIFY(!drag.dragging());
    }
};

QTEST_MAIN(TestLongPressDrag)
#include "tst_long_press_drag.moc"
