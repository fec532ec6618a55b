#pragma once

// The six HACCP log pages: each lists one kind of hygiene record for the
// shell's period in a table card, with header buttons that open the matching
// entry dialog (the shell's operations, given as callbacks). One template:
// HygieneLogTabState loads the list (one load at a time; a reload asked for
// during a load runs once after it, with the inputs of that moment) and
// HygieneLogTab draws the spinner, the error card and the table card.

#include "haccp/hygiene_log_table.h"
#include "haccp/hygiene_records.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

struct CleaningPlanElement;
class ImagePicker;
class QLabel;
class QScrollArea;
class QVTMobileApiClient;
class QHBoxLayout;

// What the shell gives a page at every rebuild.
struct HygieneLogConfig
{
    QPointer<QVTMobileApiClient> client;
    QString startSql; // first instant of the period (YYYY-MM-DD HH:MM:SS)
    QString endSql;   // midnight starting the business day of its last instant
    QString kind;     // thermal page: "rechauffement", "refroidissement", "decongelation"
    // Temperatures: the readings dialog with a slot key (empty: it picks).
    std::function<QCoro::Task<>(QString slotKey)> onNewEntryForSlot;
    // Thermal, expiry labels, oils: the entry dialog.
    std::function<QCoro::Task<>()> onNewEntry;
    // Temperatures: the equipment list.
    std::function<QCoro::Task<>()> onOpenEquipments;
    // Thermal and expiry labels: the label preview of a row's print data.
    std::function<void(QJsonObject printData)> onPrintLabel;
};

class HygieneLogTabState : public QObject
{
    Q_OBJECT
public:
    explicit HygieneLogTabState(HygieneLogConfig config, QObject *parent = nullptr);

    const HygieneLogConfig &config() const { return m_config; }
    // New inputs: reloads when the period (trimmed) or the kind changed.
    void setConfig(HygieneLogConfig config);

    bool loading() const { return m_loading; }
    bool refreshing() const { return m_refreshing; }
    QString error() const { return m_error; }
    // Loads the list for the period; with a load in flight, asks for one
    // more after it. Completes when this call's load has ended. Silent: no
    // change until the answer, and a failure keeps what is shown.
    QCoro::Task<> refresh(bool silent = false);
    // The period as year-month-day texts; both empty when unreadable.
    std::pair<QString, QString> rangeYmd() const;
    static QString toYmd(const QDate &date);
    // Thermal page: the kind trimmed and lower-cased.
    QString kind() const { return m_config.kind.trimmed().toLower(); }
    // Whether the kind selects the list (the thermal page).
    virtual bool usesKind() const { return false; }
    virtual int rowCount() const = 0;

Q_SIGNALS:
    void changed();

protected:
    // Fetches into a pending result, applied only when still current.
    virtual QCoro::Task<> fetch(QVTMobileApiClient &client, QString start, QString end) = 0;
    virtual void applyFetched() = 0;
    // The first load, started once the object is complete.
    void startFirstLoad();
    // A list obtained elsewhere is now shown: no spinner, no error.
    void markLoaded();

private:
    HygieneLogConfig m_config;
    bool m_loading = true;
    bool m_refreshing = false;
    bool m_reloadAsked = false;
    QString m_error;
};

// One page's state over its result type.
template<typename Result>
class HygieneLogResultState : public HygieneLogTabState
{
public:
    // The page's list operation for the period's year-month-day texts; it
    // reads nothing of the page after it starts.
    using ListOperation = QCoro::Task<Result> (*)(QVTMobileApiClient &client, const HygieneLogTabState &page,
                                                  QString start, QString end);
    // Starts the first load.
    HygieneLogResultState(HygieneLogConfig config, ListOperation list, QObject *parent)
        : HygieneLogTabState(std::move(config), parent)
        , m_list(list)
    {
        startFirstLoad();
    }
    const Result &result() const { return m_result; }
    int rowCount() const override { return int(m_result.items.size()); }
    // Shows a list read elsewhere (a reply already in hand).
    void showResult(Result result)
    {
        m_result = std::move(result);
        markLoaded();
    }

protected:
    QCoro::Task<> fetch(QVTMobileApiClient &client, QString start, QString end) override
    {
        QPointer<QObject> self(this);
        auto pending = m_list(client, *this, std::move(start), std::move(end));
        Result got = co_await std::move(pending);
        if (self) // the page may have been closed during the wait
            m_pending = std::move(got);
    }
    void applyFetched() override
    {
        if (m_pending)
            m_result = std::move(*m_pending);
        m_pending.reset();
    }
    ListOperation m_list;
    Result m_result;
    std::optional<Result> m_pending;
};

class TracabiliteTabState : public HygieneLogResultState<QVTTracabiliteResult>
{
    Q_OBJECT
public:
    explicit TracabiliteTabState(HygieneLogConfig config, QObject *parent = nullptr);
    ImagePicker *picker() const { return m_picker; }
    // The capture flow; it refreshes the page after a successful save.
    void openCaptureModal(QWidget *context);

private:
    ImagePicker *m_picker = nullptr;
};

class TemperaturesTabState : public HygieneLogResultState<QVTTemperaturesResult>
{
    Q_OBJECT
public:
    explicit TemperaturesTabState(HygieneLogConfig config, QObject *parent = nullptr);
};

class ThermalHygieneTabState : public HygieneLogResultState<QVTThermalResult>
{
    Q_OBJECT
public:
    explicit ThermalHygieneTabState(HygieneLogConfig config, QObject *parent = nullptr);
    bool usesKind() const override { return true; }
    // "Refroidissement", "Décongélation", else "Réchauffement".
    QString title() const;
};

class EtiquetageDlcTabState : public HygieneLogResultState<QVTDlcResult>
{
    Q_OBJECT
public:
    explicit EtiquetageDlcTabState(HygieneLogConfig config, QObject *parent = nullptr);
};

class HygieneOilsTabState : public HygieneLogResultState<QVTOilsResult>
{
    Q_OBJECT
public:
    explicit HygieneOilsTabState(HygieneLogConfig config, QObject *parent = nullptr);
};

class HygieneCleaningTabState : public HygieneLogResultState<QVTCleaningResult>
{
    Q_OBJECT
public:
    explicit HygieneCleaningTabState(HygieneLogConfig config, QObject *parent = nullptr);
    // The cleaning entry dialog and the plan settings dialog over the
    // context's window; each completes when its dialog has closed (at once
    // when loading fails) and reloads the list after a save.
    QCoro::Task<> openAddModal(QWidget *context);
    QCoro::Task<> openSettingsModal(QWidget *context);
    // One row of the plan settings (no change operation while saving).
    static QWidget *cleanPlanSettingRow(const CleaningPlanElement &element,
                                        const QMap<QString, qint64> &minutesByElement,
                                        const QList<std::pair<qint64, QString>> &labelsByMinutes,
                                        std::function<void(const QString &element, qint64 minutes)> onChange,
                                        QWidget *parent = nullptr);
};

// The thermal page's title of a kind.
QString qvtThermalTitle(const QString &kind);
// The traceability "Lot / DLC" text: the lot ("-" when blank), then " • "
// and the date when there is one.
QString qvtTracabiliteLotText(const QVTTracabiliteEntry &entry);

// ---- screens ---------------------------------------------------------------------------------

class HygieneLogCard;

// What tells one page's table card from another's.
struct HygieneLogLayout
{
    QString title;
    QList<HygieneTableColumn> columns;
    QString emptyText;     // in place of the rows when there are none
    QString newEntryLabel; // the header's one button, to the config's entry dialog
};

class HygieneLogTab : public QWidget
{
    Q_OBJECT
public:
    HygieneLogTabState *logState() const { return m_state; }
    // Hands the page the shell's fresh inputs.
    void setConfig(HygieneLogConfig config);

    HygieneLogTable *table() const;
    QString titleText() const;
    // The error card's text ("" when hidden).
    QString errorText() const;
    bool showsSpinner() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QScrollArea *tableScroll() const;
    // The header buttons, left to right.
    QList<QWidget *> headerButtons() const;

protected:
    HygieneLogTab(HygieneLogTabState *state, QWidget *parent);
    // Builds the page once the derived object is complete.
    void build(HygieneLogLayout pageLayout);
    virtual QString title() const { return m_layout.title; }
    virtual QList<HygieneTableRow> rows() const = 0;
    // The header buttons: by default the layout's entry button, which runs
    // the config's entry dialog, then reloads.
    virtual void addHeaderButtons();
    void addHeaderButton(const QString &label, const QString &icon, std::function<void()> onTap,
                         const QString &objectName);
    void addIconButton(const QString &icon, const QString &tooltip, std::function<void()> onTap,
                       const QString &objectName);
    // Runs a dialog, then reloads the page when it is still there.
    void runThenReload(std::function<QCoro::Task<>()> dialog);
    // A row's label print button (inert when the row has nothing to print).
    HygieneTableCell printCell(const QJsonObject &printData) const;
    // A row's fixed photo column: the photo button of the row's id.
    HygieneTableCell photoCell(const QVTHygienePhotoFields &row) const;
    QColor primaryColor() const { return qvtHygieneInkAt(this).primary; }
    QColor mutedColor() const { return qvtHygieneInkAt(this).muted; }
    QColor borderColor() const { return qvtHygieneInkAt(this).border; }

private:
    void showState();
    HygieneLogTabState *m_state = nullptr;
    HygieneLogLayout m_layout;
    QWidget *m_spinner = nullptr;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_errorCard = nullptr;
    HygieneLogCard *m_card = nullptr;
};

// A page over its own state class, which it creates.
template<typename State>
class HygieneLogPage : public HygieneLogTab
{
public:
    State *state() const { return static_cast<State *>(logState()); }

protected:
    HygieneLogPage(HygieneLogConfig config, QWidget *parent)
        : HygieneLogTab(new State(std::move(config)), parent)
    {
    }
};

class TracabiliteTab : public HygieneLogPage<TracabiliteTabState>
{
    Q_OBJECT
public:
    explicit TracabiliteTab(HygieneLogConfig config, QWidget *parent = nullptr);
    // "Photo traçabilité" of an address (the row's photo button).
    void openPhotoModal(const QString &photoUrl);

protected:
    QList<HygieneTableRow> rows() const override;
    void addHeaderButtons() override;
};

class TemperaturesTab : public HygieneLogPage<TemperaturesTabState>
{
    Q_OBJECT
public:
    explicit TemperaturesTab(HygieneLogConfig config, QWidget *parent = nullptr);

protected:
    QList<HygieneTableRow> rows() const override;
    void addHeaderButtons() override;
};

class ThermalHygieneTab : public HygieneLogPage<ThermalHygieneTabState>
{
    Q_OBJECT
public:
    explicit ThermalHygieneTab(HygieneLogConfig config, QWidget *parent = nullptr);

protected:
    QString title() const override;
    QList<HygieneTableRow> rows() const override;
};

class EtiquetageDlcTab : public HygieneLogPage<EtiquetageDlcTabState>
{
    Q_OBJECT
public:
    explicit EtiquetageDlcTab(HygieneLogConfig config, QWidget *parent = nullptr);

protected:
    QList<HygieneTableRow> rows() const override;
};

class HygieneOilsTab : public HygieneLogPage<HygieneOilsTabState>
{
    Q_OBJECT
public:
    explicit HygieneOilsTab(HygieneLogConfig config, QWidget *parent = nullptr);

protected:
    QList<HygieneTableRow> rows() const override;
};

class HygieneCleaningTab : public HygieneLogPage<HygieneCleaningTabState>
{
    Q_OBJECT
public:
    explicit HygieneCleaningTab(HygieneLogConfig config, QWidget *parent = nullptr);

protected:
    QList<HygieneTableRow> rows() const override;
    void addHeaderButtons() override;
};
