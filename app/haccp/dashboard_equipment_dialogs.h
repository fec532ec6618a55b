#pragma once

// The equipment whose temperature is read: the list "Température à relever"
// with removal after a confirmation, the add dialog with its presets and
// other types, and the bottom sheet that picks an other type. The shell
// gives the dialogs its client, its window and its own operations (notice,
// dashboard refresh, type picker) through EquipmentDialogsHost.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class QVTMobileApiClient;
class SolidSiteBtn;
class TapWidget;
class WhiteField;

// The range label of an equipment item from its trimmed "target_min" and
// "target_max", compared as texts ("4" and "4.0" differ).
QString hygieneEquipmentTempLabel(const QJsonObject &item);

// A preset of the add dialog: its name is also the type sent.
struct EquipmentPreset
{
    QString name;
    QString targetMin;
    QString targetMax;
};
const QList<EquipmentPreset> &qvtEquipmentPresets();
// The types offered after the tile "Autre", saved without a range.
const QStringList &qvtEquipmentOtherTypes();

// The shown name of an item: "nom_appareil", "-" when blank, repaired.
QString qvtEquipmentName(const QJsonObject &item);

// What the dialogs use of the shell.
struct EquipmentDialogsHost
{
    QPointer<QVTMobileApiClient> client;
    QPointer<QWidget> context;
    std::function<bool()> alive;                 // the shell is still shown
    std::function<void(const QString &)> notice; // a notice over the shell
    std::function<void()> refreshLater;          // a silent dashboard refresh, not awaited
    // The other-type picker: the type chosen, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString current, QStringList types)> pickType;

    bool shellShown() const { return !alive || alive(); }
};

// ---- list -----------------------------------------------------------------------------------------

class EquipmentListDialogState : public QObject
{
    Q_OBJECT
public:
    EquipmentListDialogState(EquipmentDialogsHost host, QList<QJsonObject> items, QObject *parent = nullptr);

    const QList<QJsonObject> &items() const { return m_items; }
    bool busy() const { return m_busy; }
    // Whether the list dialog is still shown (set by its screen; shown when unset).
    std::function<bool()> shown;

    // Asks, then removes one equipment; a failure keeps the row and shows a notice.
    QCoro::Task<> removeEquipment(qint64 id, QString name);

Q_SIGNALS:
    void changed();

private:
    bool listShown() const { return !shown || shown(); }
    EquipmentDialogsHost m_host;
    QList<QJsonObject> m_items;
    bool m_busy = false;
};

class EquipmentListDialog : public QWidget
{
    Q_OBJECT
public:
    EquipmentListDialog(EquipmentDialogsHost host, QList<QJsonObject> items, QWidget *parent = nullptr);
    EquipmentListDialogState *state() const { return m_state; }

private:
    void rebuild();
    EquipmentListDialogState *m_state = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_scroll = nullptr;
    QLabel *m_empty = nullptr;
    SolidSiteBtn *m_add = nullptr;
};

// Shows the list; true when "Ajouter" closed it.
QCoro::Task<bool> qvtOpenEquipmentListDialog(EquipmentDialogsHost host, QList<QJsonObject> items);

// "Supprimer l’équipement ?": true only for "Supprimer".
QCoro::Task<bool> qvtConfirmEquipmentRemoval(QWidget *context, QString name);

// ---- add ------------------------------------------------------------------------------------------

class AddEquipmentDialogState : public QObject
{
    Q_OBJECT
public:
    explicit AddEquipmentDialogState(EquipmentDialogsHost host, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int preset() const { return m_preset; } // index in qvtEquipmentPresets(), -1 for none
    bool otherMode() const { return m_otherMode; }
    QString otherType() const { return m_otherType; }
    QString error() const { return m_error; }
    bool saving() const { return m_saving; }

    // Selects a preset and leaves the other-type mode; a blank name takes the
    // preset's name. The name afterwards.
    QString selectPreset(int index);
    void chooseOther();
    void setOtherType(const QString &type);
    // Opens the host's picker over the other types.
    QCoro::Task<> pickOtherType();
    QCoro::Task<> save();

Q_SIGNALS:
    void changed();
    void saved();

private:
    EquipmentDialogsHost m_host;
    QString m_name;
    int m_preset = -1;
    bool m_otherMode = false;
    QString m_otherType;
    QString m_error;
    bool m_saving = false;
};

class AddEquipmentDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AddEquipmentDialog(EquipmentDialogsHost host, QWidget *parent = nullptr);
    AddEquipmentDialogState *state() const { return m_state; }

private:
    void showState();
    AddEquipmentDialogState *m_state = nullptr;
    WhiteField *m_name = nullptr;
    QList<TapWidget *> m_tiles; // the presets, then "Autre"
    QWidget *m_typeCaption = nullptr;
    TapWidget *m_typeBox = nullptr;
    QLabel *m_error = nullptr;
    SolidSiteBtn *m_save = nullptr;
};

// Shows the add dialog; true when an equipment was saved.
QCoro::Task<bool> qvtOpenAddEquipmentDialog(EquipmentDialogsHost host);

// ---- type picker ----------------------------------------------------------------------------------

// The row highlighted first: the first type equal to current, both trimmed
// and lower-cased (a blank type never matches), else 0; -1 for no types.
int qvtEquipmentTypeHighlight(const QString &current, const QStringList &types);

// The bottom sheet: header with "Valider", then the types. However it
// closes it yields the highlighted type; nothing for an empty list.
QCoro::Task<std::optional<QString>> qvtOpenEquipmentTypePicker(QWidget *context, QString current, QStringList types);
