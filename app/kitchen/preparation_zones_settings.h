#pragma once

// The "Zones" settings card: the establishment's preparation zones (at most
// 10; added, renamed and deleted by an administrator through their dialog)
// and the zone of this device, which anyone may choose. The business
// settings page embeds the card through qvtPreparationZonesSettingsCard.

#include "client/preparation_zones.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QVTMobileApiClient;
class WhiteField;

inline constexpr int kPreparationZonesMax = 10;

struct PreparationZonesSettingsConfig
{
    QPointer<QVTMobileApiClient> apiClient;
    bool canEdit = false;
    std::function<void(const QList<PreparationZone> &)> onZonesChanged;
};

class PreparationZonesSettingsState : public QObject
{
    Q_OBJECT
public:
    explicit PreparationZonesSettingsState(PreparationZonesSettingsConfig config, QObject *parent = nullptr);

    const PreparationZonesSettingsConfig &config() const { return m_config; }
    QList<PreparationZone> zones;
    bool loading = true;
    qint64 deviceZoneId = 0;
    QString error;
    // Where notices show (the card); the state itself without one.
    QPointer<QWidget> context;

    // Whether "Ajouter" acts.
    bool canAdd() const;
    QCoro::Task<> load();
    // The select's choice (the zone id as text).
    QCoro::Task<> assign(QString value);
    // A dialog closed with a new list: adopt it and say what was done.
    void adoptDialogResult(const QList<PreparationZone> &list, const std::optional<PreparationZone> &zone,
                           bool deleting);

Q_SIGNALS:
    void changed();

private:
    QObject *noticeContext() { return context ? static_cast<QObject *>(context.data()) : this; }
    PreparationZonesSettingsConfig m_config;
};

class PreparationZonesSettings : public QWidget
{
    Q_OBJECT
public:
    using Config = PreparationZonesSettingsConfig;
    // Loads at once unless told otherwise.
    explicit PreparationZonesSettings(Config config, QWidget *parent = nullptr, bool loadNow = true);
    PreparationZonesSettingsState *state() const { return m_state; }
    // Opens the dialog: without a zone it adds one.
    void openZoneDialog(std::optional<PreparationZone> zone = std::nullopt, bool deleting = false);

private:
    void render();
    PreparationZonesSettingsState *m_state = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

// The dialog's state: the name, the busy flag and the error; ends with the
// new zone list (finished).
class PreparationZoneDialogState : public QObject
{
    Q_OBJECT
public:
    PreparationZoneDialogState(QVTMobileApiClient *client, std::optional<PreparationZone> zone, bool deleting,
                               QObject *parent = nullptr);
    QString name;
    bool busy = false;
    QString dialogError;
    const std::optional<PreparationZone> &zone() const { return m_zone; }
    bool deleting() const { return m_deleting && m_zone.has_value(); }
    QCoro::Task<> submit();

Q_SIGNALS:
    void changed();
    void finished(const QList<PreparationZone> &zones);

private:
    QPointer<QVTMobileApiClient> m_client;
    std::optional<PreparationZone> m_zone;
    bool m_deleting = false;
};

// The dialog's body (title, name field or question, error, buttons).
class PreparationZoneDialog : public QWidget
{
    Q_OBJECT
public:
    PreparationZoneDialog(QVTMobileApiClient *client, std::optional<PreparationZone> zone, bool deleting,
                          QWidget *parent = nullptr);
    PreparationZoneDialogState *state() const { return m_state; }
    QString title() const;
    WhiteField *nameField() const { return m_field; }

private:
    void render();
    PreparationZoneDialogState *m_state = nullptr;
    WhiteField *m_field = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_main = nullptr;
};

// The card as the business settings page embeds it.
QWidget *qvtPreparationZonesSettingsCard(QVTMobileApiClient *client, bool canEdit,
                                         std::function<void(const QList<PreparationZone> &)> onZonesChanged,
                                         QWidget *parent = nullptr);
