#pragma once

// The bars above the shell's page. HomeTopBar serves the narrow layout and,
// with desktop controls, the wide one beside the sidebar; DesktopTopBar the
// wide layout without desktop controls (it carries theme and lock itself).
// Both draw from a TopBarModel computed from the shell state, and rebuild
// only when it changes. Also here: the user's avatar, whose triple tap
// toggles full screen through the host, and the new-order button.

#include "frame/tap_widget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class HomeShellState;
class QHBoxLayout;
class QTimer;

// Side of a shortcut: 38 with desktop controls, 44 on an iOS tablet, else 36.
int qvtTopBarActionSize(const QWidget *context);
// The picture shown for a user without a photo (the web origin setting's
// "/shared_restaurants/images/product.png").
QString qvtTopBarDefaultPictureUrl();

// The shortcuts of the bars, in the order they may appear.
enum class TopBarShortcut {
    PublicCallScreen,   // "Ouvrir l’écran d’appel public"
    Orders,             // "Commandes"
    MultiRestaurant,    // "Multi-restaurant"
    VirtualRestaurants, // "Restaurants"
    TablePlan,          // "Plan de tables"
    PointageQr,         // "QR de pointage"
    Period,             // "Calendrier"
    Theme,              // "Mode sombre" / "Mode clair"
    Lock,               // "Vérouillage"
    Notifications,      // "Notifications"
};

// What a bar shows.
struct TopBarModel
{
    enum class User { None, Avatar, Chip };

    bool detailMode = false;
    bool leading = false;         // the back button (detail mode) or the menu button
    std::optional<QString> title; // none: an empty flexible space
    QList<TopBarShortcut> shortcuts;
    bool newOrder = false;
    User user = User::None;
    QString userName;
    QString roleLabel;
    QString avatarUrl;
    QString initial;
    bool phone = false;
    bool dark = false;

    bool operator==(const TopBarModel &) const = default;
};

TopBarModel qvtHomeTopBarModel(const HomeShellState &state, bool withSidebar, bool phone, bool desktopControls);
TopBarModel qvtDesktopTopBarModel(const HomeShellState &state, bool phone, bool dark);

// The avatar's taps: three, each within the reset delay of the one before,
// toggle full screen on the host's window channel.
class TopBarAvatarState : public QObject
{
    Q_OBJECT
public:
    explicit TopBarAvatarState(QObject *parent = nullptr);
    ~TopBarAvatarState() override;

    std::chrono::milliseconds tapResetDelay{500}; // tests shorten it

    int tapCount() const { return m_tapCount; }
    bool resetPending() const;
    void tap();
    void resetTaps();

private:
    int m_tapCount = 0;
    QTimer *m_tapResetTimer = nullptr;
};

// The user's round picture (38 across) with the initial as its fallback.
// With desktop controls it takes the taps; a press anywhere else resets them.
class TopBarAvatar : public QWidget
{
    Q_OBJECT
public:
    TopBarAvatar(const QString &imageUrl, const QString &initial, QWidget *parent = nullptr);
    ~TopBarAvatar() override;

    TopBarAvatarState *tapState() const { return m_tapState; }
    // The address loaded: the photo, else the default picture.
    QString pictureUrl() const { return m_pictureUrl; }
    bool showsPicture() const { return m_loaded; }
    QString initial() const { return m_initial; }
    QSize sizeHint() const override { return QSize(38, 38); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_pictureUrl;
    QString m_initial;
    bool m_loaded = false;
    QImage m_picture;
    TopBarAvatarState *m_tapState = nullptr;
};

// The square new-order button: outlined (plus-circle) or filled in navy (plus).
class QVTNewOrderTopBarButton : public TapWidget
{
    Q_OBJECT
public:
    struct Props
    {
        std::function<void()> onPressed;
        bool filled = false;
    };
    explicit QVTNewOrderTopBarButton(Props props, QWidget *parent = nullptr);
    bool filled() const { return m_props.filled; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// What the two bars share: the state, the model, the rebuild on change.
class ShellTopBar : public QWidget
{
    Q_OBJECT
public:
    ShellTopBar(HomeShellState *state, QWidget *parent);
    const TopBarModel &model() const { return m_model; }
    // Rebuilds the content when the model changed.
    void refresh();

protected:
    virtual TopBarModel computeModel() const = 0;
    virtual void build(QHBoxLayout *row) = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Pieces of both bars (parented to the content of this build).
    QWidget *backButton();
    QWidget *titleWidget(const QString &text, qreal size);
    QWidget *shortcutButton(TopBarShortcut shortcut);
    QWidget *newOrderButton(bool filled);
    void runShortcut(TopBarShortcut shortcut);

    HomeShellState *m_state = nullptr;
    QWidget *m_content = nullptr;

private:
    TopBarModel m_model;
    bool m_built = false;
    QPointer<QWidget> m_watchedWindow;
};

class HomeTopBar : public ShellTopBar
{
    Q_OBJECT
public:
    HomeTopBar(HomeShellState *state, bool withSidebar, QWidget *parent = nullptr);
    bool withSidebar() const { return m_withSidebar; }

protected:
    TopBarModel computeModel() const override;
    void build(QHBoxLayout *row) override;

private:
    bool m_withSidebar = false;
};

class DesktopTopBar : public ShellTopBar
{
    Q_OBJECT
public:
    explicit DesktopTopBar(HomeShellState *state, QWidget *parent = nullptr);

protected:
    TopBarModel computeModel() const override;
    void build(QHBoxLayout *row) override;
};
