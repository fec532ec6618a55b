#pragma once

// The update card: the offer with "Installer", an announced forced date, the
// progress of a running installation with the restart countdown, and the
// controller's error. Shown by the dashboard (with the controller's card key)
// and, while an installation blocks the program, in the middle of the window.
// The update scope makes the controller reachable from every screen below it.

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>

class DesktopUpdates;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// "Redémarrage dans 2 secondes", "Installation de la mise à jour…", "40 %".
QString desktopUpdateProgressLine(std::optional<double> progress, std::optional<int> restartCountdown);
// The forced date as written in the feed: "14/03/2027 à 22:00:00".
QString formatUpdateSchedule(const QDateTime &wall);
// "Une mise à jour importante aura lieu le … et s’installera automatiquement."
QString desktopUpdateForcedText(const QDateTime &wall);

class DesktopUpdateCard : public QFrame
{
    Q_OBJECT
public:
    // dashboardCard: this is the dashboard's card, the one the controller
    // looks at when an installation starts.
    explicit DesktopUpdateCard(DesktopUpdates *controller, bool dashboardCard = false, QWidget *parent = nullptr);

    DesktopUpdates *controller() const { return m_controller; }

private:
    void rebuild();
    void applyErrorColour();

    QPointer<DesktopUpdates> m_controller;
    QWidget *m_progressBox = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_line = nullptr;
    QWidget *m_offerBox = nullptr;
    QLabel *m_offer = nullptr;
    QPushButton *m_install = nullptr;
    QLabel *m_error = nullptr;
};

// Holds the controller for the screens below it; maybeOf walks up the widget
// parents to the nearest scope.
class DesktopUpdateScope : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopUpdateScope(DesktopUpdates *controller, QWidget *parent = nullptr);

    DesktopUpdates *controller() const { return m_controller; }
    // Replaces the controller; controllerChanged() only when it is another one.
    void setController(DesktopUpdates *controller);
    // The controller of the nearest scope above (or at) widget, or null.
    static DesktopUpdates *maybeOf(const QWidget *widget);
    static DesktopUpdateScope *scopeOf(const QWidget *widget);

Q_SIGNALS:
    void controllerChanged(DesktopUpdates *controller);

private:
    QPointer<DesktopUpdates> m_controller;
};
