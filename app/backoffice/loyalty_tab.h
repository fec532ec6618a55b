#pragma once

// The loyalty page: the products offered for points (add, delete) and the
// points one euro is worth (a dialog). Every loyalty write answers with the
// whole configuration, which replaces the page's copy; the writes go out one
// at a time, so each reply holds every earlier write.

#include "backoffice/crm_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CrmIconButton;
class CrmTextField;
class CrmWrap;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QVTMobileApiClient;

class LoyaltyTabState : public QObject
{
    Q_OBJECT
public:
    explicit LoyaltyTabState(QVTMobileApiClient *client, QObject *parent = nullptr);

    // How a settings save ended, for its dialog.
    enum class SettingsOutcome { Saved, Refused, Failed };

    bool loading = true;
    QString error;
    QVTLoyaltyConfigData config;
    int configVersion = 0; // grows with each stored configuration
    qint64 selectedArticleId = 0;
    QString pointsText;
    bool saving = false;

    // Writes sent or waiting their turn.
    int writesInFlight() const { return int(m_writes.size()) + (m_writing ? 1 : 0); }

    QCoro::Task<> load();
    void selectArticle(qint64 id);
    void setPointsText(const QString &text) { pointsText = text; }
    // The plus button: checks, then the reward write in its turn.
    void saveReward();
    // A row's delete button: the delete in its turn (nothing for id 0 or less).
    void deleteReward(const QVTLoyaltyReward &reward);
    // The settings dialog's save, in its turn; done gets the outcome after
    // the reply has been applied.
    void saveSettings(qint64 pointsPerEuro, std::function<void(SettingsOutcome)> done);

Q_SIGNALS:
    void changed();
    // The points field was emptied by the state (after an add).
    void pointsTextReset();

private:
    using Write = std::function<QCoro::Task<>()>;
    void enqueue(Write write);
    QCoro::Task<> pumpWrites();
    // A write whose reply is the whole configuration: stored, or its refusal
    // or failedText shown; none when the state went meanwhile.
    using ConfigWrite = std::function<QCoro::Task<QVTLoyaltyConfigData>(QVTMobileApiClient &client)>;
    QCoro::Task<std::optional<SettingsOutcome>> sendWrite(ConfigWrite write, QString failedText);
    QCoro::Task<> sendReward(qint64 articleId, qint64 points);
    QCoro::Task<> sendDelete(qint64 rewardId);
    QCoro::Task<> sendSettings(qint64 pointsPerEuro, std::function<void(SettingsOutcome)> done);
    void store(const QVTLoyaltyConfigData &next);

    QPointer<QVTMobileApiClient> m_client;
    QList<Write> m_writes;
    bool m_writing = false;
    int m_loadTicket = 0;
};

class LoyaltyTab : public QWidget
{
    Q_OBJECT
public:
    explicit LoyaltyTab(QVTMobileApiClient *client, QWidget *parent = nullptr);

    LoyaltyTabState *state() const { return m_state; }
    CrmTextField *pointsField() const { return m_points; }
    CrmIconButton *addButton() const { return m_add; }
    QWidget *rewardsList() const { return m_rewards; }
    CrmWrap *cards() const { return m_cards; }
    // Opens the settings dialog ("Configurer").
    QCoro::Task<> openSettings();
    // The theme changed: the views are built again in the new palette from
    // the state (the chosen product, the typed points, writes in flight), at
    // the same scroll place; false while the first load runs.
    bool restyleViews();

private:
    void renderState();
    void buildContent();
    void rebuildSelect();
    void rebuildRewards();

    LoyaltyTabState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_contentView = nullptr;
    CrmWrap *m_cards = nullptr;
    QHBoxLayout *m_formRow = nullptr;
    QWidget *m_select = nullptr;
    CrmTextField *m_points = nullptr;
    CrmIconButton *m_add = nullptr;
    QWidget *m_rewards = nullptr;
    int m_shownVersion = -1;
    qint64 m_shownSelection = -1;
};
