#pragma once

// The ordering-site settings page ("Site de commandes"): the site card
// (logo, colours, sub-domain and public address, home texts, order modes,
// payments and their keys, featured product), the opening hours, the QR code
// of the public address, the custom domain card and the customer reviews.

#include "settings/settings_card_page.h"
#include "settings/site_command_settings.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class QrCodeView;
class SmallStatusBadge;

class SettingsSiteCommandTab : public SettingsCardPage
{
    Q_OBJECT
public:
    SettingsSiteCommandTab(QVTMobileApiClient *client, std::function<void()> onSaved, QWidget *parent = nullptr,
                           bool startNow = true);
    SettingsSiteCommandTabState *state() const { return m_state; }
    // "Ouvrir le site" and "Télécharger": web addresses only.
    void openSite();
    void downloadQr();

private:
    void render();
    void rebuildGrid();
    void fill(const QString &title, const QString &key, const std::function<void(QVBoxLayout *)> &build);
    // What follows the typing without a rebuild: the address, its QR code and
    // the payment notices.
    void updateLive();
    void siteCard(QVBoxLayout *l);
    void hoursCard(QVBoxLayout *l);
    void qrCard(QVBoxLayout *l);
    void domainOrderCard(QVBoxLayout *l);
    void reviewsCard(QVBoxLayout *l);
    QWidget *domainField();
    QWidget *urlPill();
    QWidget *saveSiteButton(const QString &name);

    SettingsSiteCommandTabState *m_state = nullptr;
    QPointer<QLabel> m_urlText;
    QPointer<SmallStatusBadge> m_urlBadge;
    QPointer<QrCodeView> m_qr;
    QPointer<QLabel> m_qrAddress;
    QPointer<QLabel> m_stripeNotice;
    QPointer<QLabel> m_mollieNotice;
};
