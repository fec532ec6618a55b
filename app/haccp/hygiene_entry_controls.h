#pragma once

// Small controls shared by the hygiene entry dialogs: the photo field that
// attaches one camera photo (as Base64 text) to a record, the tile of a
// cleaning element, the button that flips a temperature's sign, the thin
// bordered box around compact controls and the dialogs' error line and save
// button. None owns hygiene data: the dialog keeps the values and learns of
// changes through callbacks.

#include "platform/image_picker.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class SolidSiteBtn;

struct HygienePhotoFieldConfig
{
    std::optional<QString> photo; // Base64 of the file's bytes; none: no photo
    bool enabled = true;
    std::function<void(std::optional<QString>)> onChanged;
    QColor color{0x1F, 0x30, 0x4F};
    bool compact = false;
};

class HygienePhotoFieldState : public QObject
{
    Q_OBJECT
public:
    // The largest photo accepted, in bytes (exactly this many is accepted).
    static constexpr qint64 maxPhotoBytes = 1572864;
    using Pick = std::function<QCoro::Task<std::optional<PickedImage>>(QWidget *context)>;

    explicit HygienePhotoFieldState(HygienePhotoFieldConfig config, QWidget *context, QObject *parent = nullptr);

    const HygienePhotoFieldConfig &config() const { return m_config; }
    void setConfig(HygienePhotoFieldConfig config);
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    // Taps are allowed while enabled and not busy.
    bool tapsAllowed() const { return m_config.enabled && !m_busy; }

    // The camera at quality 75, 1280 × 1280; the photo goes to onChanged.
    QCoro::Task<> takePhoto();
    void removePhoto();
    // Compact: a notice; full width: the text under the button.
    void showError(const QString &message);

    // The capture itself (tests); empty: the camera dialog and the picker.
    static Pick &pickSeam();

Q_SIGNALS:
    void changed();

private:
    HygienePhotoFieldConfig m_config;
    QPointer<QWidget> m_context;
    bool m_busy = false;
    std::optional<QString> m_error;
};

class HygienePhotoField : public QWidget
{
    Q_OBJECT
public:
    explicit HygienePhotoField(HygienePhotoFieldConfig config, QWidget *parent = nullptr);
    HygienePhotoFieldState *state() const { return m_state; }
    void setConfig(HygienePhotoFieldConfig config) { m_state->setConfig(std::move(config)); }
    // The full-width button, or null in the compact variant.
    SolidSiteBtn *button() const { return m_button; }
    QToolButton *compactButton() const { return m_compact; }
    QString errorText() const;
    bool showsBadge() const;

private:
    void showState();
    HygienePhotoFieldState *m_state = nullptr;
    SolidSiteBtn *m_button = nullptr;
    QToolButton *m_compact = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_badge = nullptr;
};

// The "-" square that asks its owner to flip a temperature's sign.
class TemperatureSignButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TemperatureSignButton(std::function<void()> onTap, QWidget *parent = nullptr);
};

// A child in a thin rounded border, 8 across and verticalPadding up and down.
class TemperatureControl : public QFrame
{
    Q_OBJECT
public:
    TemperatureControl(QWidget *child, qreal verticalPadding, const QColor &borderColor, QWidget *parent = nullptr);
};

// A cleaning element: name and frequency, dark when selected; a selected
// tile offers a compact photo field of its own.
class CleaningEquipmentTile : public QFrame
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        QString frequencyLabel;
        bool selected = false;
        bool enabled = true;
        std::optional<QString> photo;
        std::function<void()> onTap;
        std::function<void(std::optional<QString>)> onPhotoChanged;
    };
    explicit CleaningEquipmentTile(Props props, QWidget *parent = nullptr);
    HygienePhotoField *photoField() const { return m_photo; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Props m_props;
    HygienePhotoField *m_photo = nullptr;
};

// The foot of an entry dialog: the red error line (hidden until it has text)
// and the "Enregistrer" button under it, both added to column.
struct HygieneSaveFooter
{
    QLabel *error = nullptr;
    SolidSiteBtn *save = nullptr;
};
HygieneSaveFooter qvtAddHygieneSaveFooter(QBoxLayout *column, QWidget *owner, const QString &errorName,
                                          const QString &saveName, std::function<void()> onTap = {});
// The error line shows the text; a blank one hides it.
void qvtShowHygieneError(QLabel *line, const QString &error);
// The save button shows its label, or "..." and does nothing while saving.
void qvtShowHygieneSave(SolidSiteBtn *button, bool saving, const QString &label, std::function<void()> onTap);
