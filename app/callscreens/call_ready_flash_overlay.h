#pragma once

// The full-window call-out of a newly ready order: the page background
// pulsing to green, the order's number and its mode label scaled into their
// boxes. It lets every pointer event through to the shell beneath.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class CallReadyFlashOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit CallReadyFlashOverlay(QWidget *parent = nullptr);

    void setFlash(const QString &number, const QString &label, double pulse, bool phone);
    // Repaints at each step of the animation with the pulse read from it.
    void followPulse(QVariantAnimation *animation, std::function<double()> pulse);
    QString number() const { return m_number; }
    QString label() const { return m_label; }
    double pulse() const { return m_pulse; }
    // The background at a pulse value (eased in and out): the page background
    // blended towards the green of ready orders.
    static QColor flashBackground(const QColor &page, double pulse);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_number;
    QString m_label;
    double m_pulse = 0;
    bool m_phone = false;
    QPointer<QVariantAnimation> m_followed;
    std::function<double()> m_pulseOf;
};
