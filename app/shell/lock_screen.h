#pragma once

// The lock screen over the home shell: one card with the six dots of the
// typed code, a digit pad, "Déverrouiller" / "Effacer", the sign-out link and
// the error panel. It only shows the state's lock fields and forwards the
// taps; the code comes from the pad's keys alone (no keyboard input), and the
// digits themselves are never shown.

#include <QPointer>
#include <QWidget>

class HomeShellState;
class QLabel;
class QVBoxLayout;
class SolidSiteBtn;
class OutlineSiteBtn;
class TapWidget;

class LockScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LockScreen(HomeShellState *state, QWidget *parent = nullptr);

    // Follows the state (also run on each of its changes).
    void refresh();
    // 1.3, or 1 on a compact window whose shortest side is under 700 and
    // longest under 1000.
    static qreal cardScaleFor(const QSizeF &windowSize, bool compact);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    qreal cardScale() const;

    QPointer<HomeShellState> m_state;
    qreal m_scale = 0;
    QWidget *m_card = nullptr;
    QWidget *m_dots = nullptr;
    QList<TapWidget *> m_keys;
    SolidSiteBtn *m_unlock = nullptr;
    OutlineSiteBtn *m_clear = nullptr;
    TapWidget *m_logout = nullptr;
    QLabel *m_error = nullptr;
};
