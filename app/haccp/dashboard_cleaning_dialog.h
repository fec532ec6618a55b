#pragma once

// The cleaning dialogs. The entry dialog "Plan de nettoyage" records that
// elements of the cleaning plan were cleaned, each with an optional photo:
// the shell's version loads and saves through the dashboard hygiene actions,
// the cleaning page's through the back office's gateway. The plan settings
// dialog sets how often each element is due.
//
// Elements of the plan are selected by their plan id, free elements by their
// name; photos are kept by name, so elements sharing a name share a photo.

#include "haccp/hygiene_save.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CleaningEquipmentTile;
class ModalDropdownField;
class QGridLayout;
class QLabel;
class QVBoxLayout;
class QVTMobileApiClient;
class SolidSiteBtn;

// One element due for cleaning.
struct CleaningDueElement
{
    QString element;        // trimmed, never empty
    QString frequencyLabel; // shown under the name
    qint64 planId = 0;      // above 0: an element of the plan
    bool inPlan() const { return planId > 0; }
    bool operator==(const CleaningDueElement &) const = default;
};
// The maps at "due" then "items" whose name is not blank, in order.
QList<CleaningDueElement> qvtCleaningDueFromReply(const QJsonObject &reply);

// Where an entry dialog loads and saves.
enum class CleaningEntryTarget {
    Dashboard,    // "due_cleaning" / "save_cleaning"
    CleaningPage, // the plan read and the entries save of the gateway
};

class CleaningEntryDialogState : public HygieneSaveState
{
    Q_OBJECT
public:
    CleaningEntryDialogState(QPointer<QVTMobileApiClient> client, CleaningEntryTarget target,
                             QList<CleaningDueElement> items, QObject *parent = nullptr);

    CleaningEntryTarget target() const { return m_target; }
    const QList<CleaningDueElement> &items() const { return m_items; }
    bool isSelected(const CleaningDueElement &item) const;
    // A selected element loses its photo and leaves the selection; another
    // one joins it. Clears the error.
    void toggle(const CleaningDueElement &item);
    void setPhoto(const QString &element, std::optional<QString> photo);
    std::optional<QString> photo(const QString &element) const;
    const QList<qint64> &selectedPlanIds() const { return m_planIds; }
    const QStringList &selectedNames() const { return m_names; }
    const QMap<QString, QString> &photos() const { return m_photos; }

    // The cleaning page: part of the selection was saved, the rest failed.
    std::function<void()> partlySaved;
    QCoro::Task<> save();

private:
    QCoro::Task<QJsonObject> sendToDashboard();
    QCoro::Task<QJsonObject> sendToCleaningPage();
    QMap<QString, QString> photosOf(const QStringList &names) const;

    QPointer<QVTMobileApiClient> m_client;
    CleaningEntryTarget m_target;
    QList<CleaningDueElement> m_items;
    QList<qint64> m_planIds;
    QStringList m_names;
    QMap<QString, QString> m_photos;
};

class CleaningEntryDialog : public QWidget
{
    Q_OBJECT
public:
    explicit CleaningEntryDialog(CleaningEntryDialogState *state, QWidget *parent = nullptr);
    CleaningEntryDialogState *state() const { return m_state; }
    // The tiles shown now, in the order of the elements.
    QList<CleaningEquipmentTile *> tiles() const { return m_tiles; }
    SolidSiteBtn *saveButton() const { return m_save; }
    QString errorText() const;

private:
    void showState();
    void rebuildTiles();
    QPointer<CleaningEntryDialogState> m_state;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_grid = nullptr;
    QList<CleaningEquipmentTile *> m_tiles;
    QLabel *m_error = nullptr;
    SolidSiteBtn *m_save = nullptr;
};

// Shows "Plan de nettoyage" over the context's window with a fresh state;
// notify shows a notice while the dialog's owner is still there (it decides),
// afterSave follows a save that went through. Completes once the dialog has
// closed and any save it started has ended.
QCoro::Task<> qvtRunCleaningEntryDialog(QWidget *context, std::unique_ptr<CleaningEntryDialogState> state,
                                        std::function<void(const QString &)> notify,
                                        std::function<QCoro::Task<>()> afterSave,
                                        std::function<void()> partlySaved = {});

// ---- plan settings ---------------------------------------------------------------------------

struct CleaningPlanElement
{
    QString element; // trimmed, never empty
    qint64 frequencyMinutes = 0;
    QString frequencyLabel;
};

// Minutes with their label, in the order of the options.
using CleaningFrequencyLabels = QList<std::pair<qint64, QString>>;

struct CleaningPlan
{
    QList<CleaningPlanElement> elements;
    CleaningFrequencyLabels labelsByMinutes;
};
// The plan's elements ("items", blanks dropped) and frequency options (a
// repeated minutes value keeps its first place and takes the later label).
CleaningPlan qvtCleaningPlanFromReply(const QJsonObject &reply);
// Each element's minutes (a later element of the same name wins).
QMap<QString, qint64> qvtCleaningMinutesByElement(const QList<CleaningPlanElement> &elements);
// The choices of an element's drop-down: the options, then the element's own
// minutes and label when its minutes are not among them.
CleaningFrequencyLabels qvtCleaningPlanChoices(const CleaningPlanElement &element,
                                               const QMap<QString, qint64> &minutesByElement,
                                               const CleaningFrequencyLabels &labelsByMinutes);
// One row of the settings: the name and, 150 wide, the frequency drop-down;
// no change operation while saving (the drop-down is then disabled).
QWidget *qvtCleanPlanSettingRow(const CleaningPlanElement &element, const QMap<QString, qint64> &minutesByElement,
                                const CleaningFrequencyLabels &labelsByMinutes,
                                std::function<void(const QString &element, qint64 minutes)> onChange,
                                QWidget *parent = nullptr);

class CleaningPlanSettingsState : public HygieneSaveState
{
    Q_OBJECT
public:
    CleaningPlanSettingsState(QPointer<QVTMobileApiClient> client, CleaningPlan plan, QObject *parent = nullptr);

    const CleaningPlan &plan() const { return m_plan; }
    const QMap<QString, qint64> &minutesByElement() const { return m_minutes; }
    void setMinutes(const QString &element, qint64 minutes);
    QCoro::Task<> save();

private:
    QPointer<QVTMobileApiClient> m_client;
    CleaningPlan m_plan;
    QMap<QString, qint64> m_minutes;
};

class CleaningPlanSettingsDialog : public QWidget
{
    Q_OBJECT
public:
    explicit CleaningPlanSettingsDialog(CleaningPlanSettingsState *state, QWidget *parent = nullptr);
    CleaningPlanSettingsState *state() const { return m_state; }
    // The drop-downs shown now, one per element in order.
    QList<ModalDropdownField *> dropdowns() const;
    SolidSiteBtn *saveButton() const { return m_save; }
    QString errorText() const;

private:
    void showState();
    QPointer<CleaningPlanSettingsState> m_state;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QLabel *m_error = nullptr;
    SolidSiteBtn *m_save = nullptr;
};

// Shows "Paramètres du plan de nettoyage"; the same contract as the entry dialog.
QCoro::Task<> qvtRunCleaningPlanSettingsDialog(QWidget *context, std::unique_ptr<CleaningPlanSettingsState> state,
                                               std::function<void(const QString &)> notify,
                                               std::function<QCoro::Task<>()> afterSave);
