#pragma once

// Traceability capture: the camera opens first; the photo of the product's
// label is stored on the backend and read there, and what the reading finds
// fills the fields left empty; the user checks, completes and saves. The
// entry's time is the dialog's opening time. The stored path is only sent
// back with the entry, never opened here.

#include "platform/image_picker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class QVTMobileApiClient;
class WhiteField;
class QVTLabeledDropdown;
class SolidSiteBtn;

// The product types in the select's order: key and label.
const QList<std::pair<QString, QString>> &qvtTracabiliteProductTypes();

class DashboardTracabiliteDialogState : public QObject
{
    Q_OBJECT
public:
    DashboardTracabiliteDialogState(QPointer<QVTMobileApiClient> client, std::function<QCoro::Task<>()> onSaved,
                                    QObject *parent = nullptr);

    // Limits of the waits (the requests themselves run on); tests shorten them.
    std::chrono::milliseconds uploadLimit{12000};
    std::chrono::milliseconds readingLimit{15000};
    // The clock of the opening time.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The opening: time, banner, suppliers, and the reading of the photo.
    void open(std::optional<PickedImage> photo, const QString &initialMessage);

    // --- fields -----------------------------------------------------------------------------------
    QString productName, lot, dlc, temperature, supplier;
    QString productType = QStringLiteral("sec");
    // The temperature as typed, cleaned (what the field then shows).
    QString setTemperature(const QString &typed);
    void toggleTemperatureSign();
    void setSupplier(const QString &text);
    void setProductType(const QString &key);
    void chooseSupplier(const QString &name);

    bool saving() const { return m_saving; }
    bool analyzing() const { return m_analyzing; }
    bool loadingSuppliers() const { return m_loadingSuppliers; }
    QString message() const { return m_message; }
    QString photoPath() const { return m_photoPath; }
    QString observedAt() const { return m_observedAt; }
    const QStringList &suppliers() const { return m_suppliers; }
    const QStringList &supplierSuggestions() const { return m_supplierSuggestions; }
    const std::optional<PickedImage> &photo() const { return m_photo; }
    // The amber note: a readable temperature outside the product type's rule.
    bool tempNonConforme() const;

    QCoro::Task<> save();

Q_SIGNALS:
    void changed();
    // The reading filled fields (the screen shows their new texts).
    void fieldsFilled();
    // The save went through: close, then show this notice.
    void saved(const QString &notice);

private:
    QCoro::Task<> loadSuppliers();
    QCoro::Task<> analyzePhoto(PickedImage photo);
    void updateSupplierSuggestions();

    QPointer<QVTMobileApiClient> m_client;
    std::function<QCoro::Task<>()> m_onSaved;
    std::optional<PickedImage> m_photo;
    bool m_saving = false;
    bool m_loadingSuppliers = false;
    bool m_analyzing = false;
    QString m_message;
    QString m_photoPath;
    QString m_observedAt;
    QStringList m_suppliers;
    QStringList m_supplierSuggestions;
};

class DashboardTracabiliteDialog : public QWidget
{
    Q_OBJECT
public:
    DashboardTracabiliteDialog(QPointer<QVTMobileApiClient> client, std::optional<PickedImage> photo,
                               QString initialMessage, std::function<QCoro::Task<>()> onSaved,
                               QWidget *parent = nullptr);
    DashboardTracabiliteDialogState *state() const { return m_state; }
    // The scan preview is shown (the photo is being read).
    bool showsScan() const;

private:
    void showState();
    DashboardTracabiliteDialogState *m_state = nullptr;
    QWidget *m_scan = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_banner = nullptr;
    WhiteField *m_name = nullptr;
    WhiteField *m_lot = nullptr;
    WhiteField *m_dlc = nullptr;
    WhiteField *m_temperature = nullptr;
    WhiteField *m_supplier = nullptr;
    QVTLabeledDropdown *m_type = nullptr;
    QWidget *m_suggestions = nullptr;
    QLabel *m_note = nullptr;
    SolidSiteBtn *m_save = nullptr;      // lifted into the frame's footer
    SolidSiteBtn *m_savingBar = nullptr; // in the body while saving
};

// The capture flow: the camera at quality 90, 1900 wide; cancelled → nothing;
// a failed capture opens the form with a banner. Completes when it closes.
QCoro::Task<> openTracabiliteEntry(QPointer<QVTMobileApiClient> client, QWidget *context, ImagePicker *picker,
                                   std::function<QCoro::Task<>()> onSaved);
// The camera step (tests); empty: the capture dialog and the picker.
using TracabiliteCameraPick = std::function<QCoro::Task<std::optional<PickedImage>>(QWidget *context)>;
TracabiliteCameraPick &qvtTracabiliteCameraSeam();
