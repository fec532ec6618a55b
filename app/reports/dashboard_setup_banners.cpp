/*
 * Builds the dashboard's lock-code and inventory start-up banners and the widget that shows them.
 * The two static builders fill in a banner's title, text, picture and colour, and bind the shell's
 * dismiss callback to that banner's fixed key. The constructor picks the banners that the start
 * prompts ask for and lays them out side by side or stacked. It keeps a pointer to each banner it
 * creates in m_banners.
 */
#include "dashboard_setup_banners.h"

#include "frame/theme.h"

#include <QBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace dashboard_setup_banners_impl {

// Binds the key into a callback that takes no arguments. For example, with the key
// "dashboard-inventory", calling the result runs onDismiss("dashboard-inventory"). An empty
// onDismiss gives an empty function, so the banner then gets no dismiss action.
std::function<QCoro::Task<>()> dismissWith(std::function<QCoro::Task<>(QString)> onDismiss, const QString &key)
{
    if (!onDismiss)
        return {};
    return [onDismiss = std::move(onDismiss), key]() -> QCoro::Task<> { return onDismiss(key); };
}

} // namespace dashboard_setup_banners_impl

QVTConnectRestaurantsBanner::Props QVTDashboardSetupBanners::lockBanner(std::function<void()> onTap,
                                                                         std::function<QCoro::Task<>(QString)> onDismiss)
{
    QVTConnectRestaurantsBanner::Props p;
    p.title = u"Créez un code de vérouillage"_s;
    p.text = u"Dès que vous êtes inactif, plutôt que de vous reconnecter, saisissez simplement votre code de vérouillage."_s;
    p.imageAsset = u"assets/images/pin-start.png"_s;
    p.accentColor = KitColor::amber;
    p.onTap = std::move(onTap);
    p.onDismiss = dashboard_setup_banners_impl::dismissWith(std::move(onDismiss), u"dashboard-lock-code"_s);
    p.dismissible = true;
    p.onWhiteDialog = false;
    return p;
}

QVTConnectRestaurantsBanner::Props QVTDashboardSetupBanners::inventoryBanner(
    std::function<void()> onTap, std::function<QCoro::Task<>(QString)> onDismiss)
{
    QVTConnectRestaurantsBanner::Props p;
    p.title = u"Ajoutez votre inventaire"_s;
    p.text = u"Créez vos rayons, vos articles, vos options pour commencez à encaisser vos clients."_s;
    p.imageAsset = u"assets/images/inventaire-start.png"_s;
    p.accentColor = KitColor::red;
    p.onTap = std::move(onTap);
    p.onDismiss = dashboard_setup_banners_impl::dismissWith(std::move(onDismiss), u"dashboard-inventory"_s);
    p.dismissible = true;
    p.onWhiteDialog = false;
    return p;
}

QVTDashboardSetupBanners::QVTDashboardSetupBanners(Props props, QWidget *parent)
    : QWidget(parent), m_props(std::move(props))
{
    setObjectName(u"dashboardSetupBanners"_s);
    QList<QVTConnectRestaurantsBanner::Props> list;
    if (m_props.prompts.lock)
        list.append(lockBanner(m_props.onLock, m_props.onDismiss));
    if (m_props.prompts.inventory)
        list.append(inventoryBanner(m_props.onInventory, m_props.onDismiss));

    // Side by side needs exactly two banners and a width strictly above 768. A width of exactly
    // 768 stacks them, and so does a single banner at any width.
    m_sideBySide = list.size() == 2 && m_props.width > 768;
    auto *layout = new QBoxLayout(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const QVTConnectRestaurantsBanner::Props &p : std::as_const(list)) {
        auto *banner = new QVTConnectRestaurantsBanner(p, this);
        // The object name follows the image path. Only the lock banner's asset contains
        // "pin-start", and every other banner is named as the inventory one.
        banner->setObjectName(p.imageAsset.contains(u"pin-start"_s) ? u"dashboardLockBanner"_s
                                                                      : u"dashboardInventoryBanner"_s);
        // Two equal halves, stretched to the same height.
        layout->addWidget(banner, 1);
        m_banners.append(banner);
    }
    // With no prompt set, the widget stays in its parent's column but takes up no height.
    if (list.isEmpty())
        setFixedHeight(0);
}
