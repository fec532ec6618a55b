#pragma once

// The business settings page ("Entreprise"): the cards of the business
// record (identity, cash register and service, delivery fees, preparation
// zones, printing, ticket appearance, a further establishment, support,
// hygiene), each saving its own section.

#include "client/preparation_zones.h"
#include "frame/modal_select.h"
#include "settings/business_settings.h"
#include "settings/settings_card_page.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The 39 preparation durations (60 … 1200 s by 30: "1m00" … "20m00"); a
// current value off that grid comes first as an extra item ("6m40").
QList<QVTModalSelectItem> settingsDelayOptions(const QString &current);
QString settingsDelayLabel(int seconds);
// "Temps restant : MM:SS" (a negative count counts as 0).
QString settingsSupportTimerLabel(int seconds);
// The support line as dialled: digits and "+" only.
QString settingsSupportTel(const QString &phone);
// The line under a printer's name for its "method".
QString settingsPrinterMethodLine(const QString &method);

class SettingsBusinessTab : public SettingsCardPage
{
    Q_OBJECT
public:
    explicit SettingsBusinessTab(SettingsBusinessTabInputs inputs, QWidget *parent = nullptr, bool startNow = true);
    SettingsBusinessTabState *state() const { return m_state; }
    // Builds the administrators' ticket appearance card body (the web editor
    // unless a test installs a lighter one).
    static std::function<QWidget *(QVTMobileApiClient *client, QWidget *parent)> &ticketEditorFactory();
    // A card's trailing add button, or null.
    QWidget *cardAction(const QString &title) const { return m_trailing.value(title); }
    QCoro::Task<> editCompanyPrinter(std::optional<QJsonObject> printer);
    void addZone();
    void callSupport();

private:
    void render();
    void rebuildGrid();
    void fill(const QString &title, const QString &key, const std::function<void(QVBoxLayout *)> &build);
    void infoCard(QVBoxLayout *l);
    void serviceCard(QVBoxLayout *l);
    void deliveryCard(QVBoxLayout *l);
    void printCard(QVBoxLayout *l);
    void haccpCard(QVBoxLayout *l);
    void supportCard(QVBoxLayout *l);
    void establishmentCard(QVBoxLayout *l);
    QWidget *saveButton(const QString &section, std::function<QJsonObject()> data);

    SettingsBusinessTabState *m_state = nullptr;
    QHash<QString, QWidget *> m_trailing;
    QList<PreparationZone> m_zones;
};
