#pragma once

// Long-press drag and drop inside one screen: a source starts dragging when
// pressed and held (pressMs, 500 by default; tests shorten it) without
// moving away; a picture of it then follows the pointer in an overlay over
// the window, typed drop targets are told when the drag enters, moves over
// and leaves them, and the one under the pointer at release gets the drop.
// Every drag ends with exactly one of dropped, ended (released elsewhere) or
// cancelled (Escape, the source gone, the controller cleared).

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

struct QVTDragTarget
{
    QPointer<QWidget> widget;
    QString kind;
    qint64 id = 0;
    // Whether it takes the dragged item (kind and id); none: same kind, other id.
    std::function<bool(const QString &kind, qint64 id)> accepts;
    std::function<void(qint64 draggedId)> onEnter;
    std::function<void(qint64 draggedId)> onMove;
    std::function<void(qint64 draggedId)> onLeave;
    std::function<void(qint64 draggedId)> onDrop;
};

class QVTLongPressDragController : public QObject
{
    Q_OBJECT
public:
    explicit QVTLongPressDragController(QObject *parent = nullptr);
    ~QVTLongPressDragController() override;

    int pressMs = 500;      // the long press; tests shorten it
    int slopPx = 12;        // moving further before it fires cancels the press
    // Whether a source may start now (a save under way refuses).
    std::function<bool(const QString &kind, qint64 id)> canStart;
    // The picture's shadow (8 px down, blur 14); none: no shadow.
    std::optional<QColor> pictureShadow = QColor(0x0F, 0x17, 0x2A, 51);
    // How opaque the source stays in its place while dragged (0: its place
    // shows nothing).
    qreal sourceOpacity = 1.0;
    // Draws the picture of a source; none: the source as drawn now.
    std::function<QPixmap(QWidget *source)> picture;

    void addSource(QWidget *source, const QString &kind, qint64 id);
    void addTarget(QVTDragTarget target);
    // Forgets every source and target (a cancelled drag ends first).
    void clear();

    bool dragging() const { return m_dragKind.has_value(); }
    std::optional<QString> dragKind() const { return m_dragKind; }
    qint64 dragId() const { return m_dragId; }
    QWidget *overlay() const;

Q_SIGNALS:
    void started(const QString &kind, qint64 id);
    void dropped(const QString &kind, qint64 id, qint64 targetId);
    void ended(const QString &kind, qint64 id);
    void cancelled(const QString &kind, qint64 id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Source {
        QPointer<QWidget> widget;
        QString kind;
        qint64 id = 0;
    };
    void begin();
    void moveTo(const QPoint &global);
    void finish(bool released, const QPoint &global);
    void cancel();
    void releaseSource();
    int targetAt(const QPoint &global) const;
    bool targetAccepts(const QVTDragTarget &t) const;

    QList<Source> m_sources;
    QList<QVTDragTarget> m_targets;
    QTimer m_pressTimer;
    QPointer<QWidget> m_pressed;
    QPoint m_pressGlobal;
    QPoint m_grabOffset;
    std::optional<QString> m_dragKind;
    qint64 m_dragId = 0;
    QPointer<QWidget> m_dragSource;
    QPointer<QLabel> m_picture;
    QPointer<QObject> m_sourceEffect;
    int m_hover = -1;
};
