#pragma once

// The dashboard's "lock" and "inventory" start-up banners: one or two
// connect-style banners, side by side in two equal halves
// above 768 pixels of available width, stacked below. Each closes for good
// through the dismiss action with its key, which the shell posts to the
// backend.

#include "reports/connect_restaurants_banner.h"
#include "reports/dashboard_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVTDashboardSetupBanners : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        std::function<void()> onLock;      // the users page, where lock codes are set
        std::function<void()> onInventory; // the articles page
        QVTStartPrompts prompts;
        std::function<QCoro::Task<>(QString key)> onDismiss; // the shell's start-prompt dismissal
        double width = 0; // the available width
    };
    explicit QVTDashboardSetupBanners(Props props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }

    QList<QVTConnectRestaurantsBanner *> banners() const { return m_banners; }
    bool sideBySide() const { return m_sideBySide; }

    // The banners' fields: titles, texts, pictures, colours and dismiss keys.
    static QVTConnectRestaurantsBanner::Props lockBanner(std::function<void()> onTap,
                                                         std::function<QCoro::Task<>(QString)> onDismiss);
    static QVTConnectRestaurantsBanner::Props inventoryBanner(std::function<void()> onTap,
                                                              std::function<QCoro::Task<>(QString)> onDismiss);

private:
    Props m_props;
    QList<QVTConnectRestaurantsBanner *> m_banners;
    bool m_sideBySide = false;
};
