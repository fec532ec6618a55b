/*
 * Implements the shared entry controls. The photo field is split in two: a state object runs the
 * capture and holds the busy flag and the error, and a widget redraws itself from that state on
 * each changed signal. A captured photo is encoded, size-checked and handed to the owner's
 * onChanged as Base64. The state never stores the photo, so the owner must send the new value back
 * through setConfig for the label and badge to follow. The cleaning tile embeds a compact photo
 * field when selected, and the footer helpers build and refresh a dialog's error line and save
 * button.
 */
#include "haccp/hygiene_entry_controls.h"

#include "client/notices.h"
#include "frame/icons.h"
#include "frame/photo_capture.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// ---- photo field state --------------------------------------------------------------------------

HygienePhotoFieldState::HygienePhotoFieldState(HygienePhotoFieldConfig config, QWidget *context, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_context(context)
{
}

HygienePhotoFieldState::Pick &HygienePhotoFieldState::pickSeam()
{
    // One function is shared by every photo field; while it is empty the camera picker is used,
    // and setting it redirects all captures.
    static Pick pick;
    return pick;
}

void HygienePhotoFieldState::setConfig(HygienePhotoFieldConfig config)
{
    // Replaces the whole config, photo included, and redraws; this is how an owner reflects a
    // value it received through onChanged.
    m_config = std::move(config);
    Q_EMIT changed();
}

QCoro::Task<> HygienePhotoFieldState::takePhoto()
{
    // Ignored while disabled or while a capture is already running, so a second tap never starts a
    // second camera.
    if (!tapsAllowed())
        co_return;
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // The field may be destroyed while the camera is open; self then turns null, and each later
    // step returns without touching members.
    QPointer self(this);
    // busy is raised and the previous error cleared before the wait; the changed signal lets the
    // widget disable its taps at once.
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<QByteArray> bytes;
    bool failed = false;
    // dropped: the capture was cancelled, or the field was disabled in the meantime; neither case
    // shows an error.
    bool dropped = false;
    std::optional<QString> pickFailure; // the chosen file itself was refused
    try {
        std::optional<PickedImage> picked;
        // When set, the seam replaces the picker; otherwise the camera is asked for a 1280 × 1280
        // picture at quality 75.
        if (pickSeam()) {
            auto picking = pickSeam()(m_context);
            picked = co_await std::move(picking);
        } else {
            auto picking = DesktopPhotoPicker::pickWithCamera(qvtImagePicker(), m_context, 75, ImagePickSource::Camera,
                                                              1280, 1280);
            picked = co_await std::move(picking);
        }
        if (!self)
            co_return;
        // A config that was disabled during the capture drops the photo, just like a cancelled
        // capture.
        if (!picked || !m_config.enabled) {
            dropped = true;
        } else {
            // Re-encoded as PNG or JPEG at quality 75; only the bytes are kept.
            bytes = qvtPngOrJpegPicture(*picked, 75).bytes;
        }
    } catch (const ImagePickError &e) {
        pickFailure = qvtImagePickFailureText(e);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // busy is lowered on every path that still has the object, errors included.
    m_busy = false;
    // A refused file takes precedence over a generic failure; a photo is delivered only if neither
    // occurred, it was not dropped, and the field is still enabled.
    if (pickFailure) {
        showError(*pickFailure);
    } else if (failed) {
        showError(u"Impossible d’ouvrir la caméra."_s);
    } else if (!dropped && bytes && m_config.enabled) {
        // The limit applies to the encoded bytes, before Base64. 1572864 bytes (1.5 MiB) passes
        // and one byte more is refused. The delivered text is a third longer: 2097152 characters
        // at the limit.
        if (bytes->size() > maxPhotoBytes)
            showError(u"La photo est trop volumineuse."_s);
        else if (m_config.onChanged)
            m_config.onChanged(QString::fromLatin1(bytes->toBase64()));
    }
    // Emitted last, so the widget shows busy turned off together with any error.
    if (self)
        Q_EMIT changed();
}

void HygienePhotoFieldState::removePhoto()
{
    // The error is cleared and shown first. The owner then learns of the removal through nullopt
    // and must clear config.photo itself through setConfig.
    m_error.reset();
    Q_EMIT changed();
    if (m_config.onChanged)
        m_config.onChanged(std::nullopt);
}

void HygienePhotoFieldState::showError(const QString &message)
{
    // The compact variant has no error line, so the message goes out as a snackbar notice and
    // m_error is left as it was.
    if (m_config.compact) {
        qvtShowNoticeFromSnackBar(m_context.data(), message);
        return;
    }
    m_error = message;
    Q_EMIT changed();
}

// ---- photo field ------------------------------------------------------------------------------------

namespace {

// The green disc with a white check over a control's top-right corner.
class EntryControlsBadge : public QLabel
{
public:
    explicit EntryControlsBadge(QWidget *parent)
        : QLabel(parent)
    {
        setObjectName(u"hygienePhotoBadge"_s);
        setFixedSize(16, 16);
        // Taps pass through the badge to the control under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAlignment(Qt::AlignCenter);
        setPixmap(qvtIconPixmap(qvtFeatherName(0xE92D), Qt::white, 10, devicePixelRatioF()));
        setStyleSheet(u"background:%1;border-radius:8px;"_s.arg(KitColor::green.name()));
    }
};

} // namespace

HygienePhotoField::HygienePhotoField(HygienePhotoFieldConfig config, QWidget *parent)
    : QWidget(parent)
{
    const bool compact = config.compact;
    // The field itself is both the state's capture context and its parent, so the state is deleted
    // with the widget.
    m_state = new HygienePhotoFieldState(std::move(config), this, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 4, 0);
    column->setSpacing(4);
    // The lambdas hold the state through a QPointer and check it, because a menu action can fire
    // after the widget is gone.
    QPointer<HygienePhotoFieldState> state(m_state);
    if (compact) {
        m_compact = new QToolButton(this);
        m_compact->setObjectName(u"hygienePhotoCompact"_s);
        m_compact->setIconSize(QSize(16, 16));
        m_compact->setFixedSize(16 + 16, 16 + 10);
        m_compact->setCursor(Qt::PointingHandCursor);
        connect(m_compact, &QToolButton::clicked, this, [this, state] {
            if (!state || !state->tapsAllowed())
                return;
            // Without a photo, a tap goes straight to the camera; with one, it opens the
            // change/remove menu.
            if (!state->config().photo) {
                qvtLaunch(state->takePhoto(), "Photo");
                return;
            }
            // Shown without a loop of its own: the dialog around it may be
            // closed (the idle lock) while the menu is open, and the choice
            // comes back through the action's signal.
            auto *menu = new QMenu(this);
            menu->setObjectName(u"hygienePhotoMenu"_s);
            // Each tap builds a new menu, which is deleted once hidden, so no menu outlives its
            // use.
            connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
            QAction *change = menu->addAction(u"Changer la photo"_s);
            QAction *remove = menu->addAction(u"Retirer la photo"_s);
            // The choices check tapsAllowed again, since a capture may have started or the field
            // been disabled while the menu was open.
            connect(change, &QAction::triggered, this, [state] {
                if (state && state->tapsAllowed())
                    qvtLaunch(state->takePhoto(), "Photo");
            });
            connect(remove, &QAction::triggered, this, [state] {
                if (state && state->tapsAllowed())
                    state->removePhoto();
            });
            // Opens just below the compact button's bottom-left corner.
            menu->popup(m_compact->mapToGlobal(QPoint(0, m_compact->height())));
        });
        column->addWidget(m_compact, 0, Qt::AlignLeft);
        // The badge is not in the layout; showState places it by hand over the anchor's corner.
        m_badge = new EntryControlsBadge(this);
    } else {
        SolidSiteBtn::Props props;
        props.label = u"Ajouter une photo"_s;
        props.icon = qvtFeatherName(0xE929);
        props.background = KitColor::paleFill;
        props.textColor = KitColor::navy;
        props.fontSize = 15;
        m_button = new SolidSiteBtn(props, this);
        m_button->setObjectName(u"hygienePhotoButton"_s);
        column->addWidget(m_button);
        m_badge = new EntryControlsBadge(this);
        // Only the full-width variant has an error line; in the compact variant m_error stays
        // null, so errorText returns empty.
        m_error = new QLabel(this);
        m_error->setObjectName(u"hygienePhotoError"_s);
        m_error->setWordWrap(true);
        column->addWidget(m_error);
    }
    // Every state change rebuilds the whole look from the config, busy flag and error.
    connect(m_state, &HygienePhotoFieldState::changed, this, &HygienePhotoField::showState);
    showState();
}

QString HygienePhotoField::errorText() const
{
    return m_error && !m_error->isHidden() ? m_error->text() : QString();
}

bool HygienePhotoField::showsBadge() const
{
    return m_badge && !m_badge->isHidden();
}

void HygienePhotoField::showState()
{
    const HygienePhotoFieldConfig &c = m_state->config();
    QPointer<HygienePhotoFieldState> state(m_state);
    // The badge's anchor is whichever button was built: the compact one or the full-width one.
    QWidget *anchor = m_compact ? static_cast<QWidget *>(m_compact) : static_cast<QWidget *>(m_button);
    if (m_compact) {
        m_compact->setIcon(QIcon(qvtIconPixmap(qvtFeatherName(0xE929), c.color, 16, devicePixelRatioF())));
        m_compact->setToolTip(c.photo ? u"Options de la photo"_s : u"Prendre une photo"_s);
        // The border is the config colour at 25 % alpha, while the icon uses the same colour at
        // full strength.
        m_compact->setStyleSheet(u"QToolButton{border:1px solid %1;border-radius:6px;background:transparent;}"_s.arg(
            qvtAlpha(c.color, 0.25).name(QColor::HexArgb)));
        m_compact->setEnabled(c.enabled);
    } else {
        SolidSiteBtn::Props props = m_button->props();
        props.label = c.photo ? u"Photo ajoutée"_s : u"Ajouter une photo"_s;
        // While busy or disabled, onTap is empty and the button ignores taps; the next changed
        // signal reruns this and restores the tap.
        props.onTap = m_state->tapsAllowed() ? std::function<void()>([state] {
            if (state)
                qvtLaunch(state->takePhoto(), "Photo");
        })
                                             : std::function<void()>();
        m_button->setProps(props);
        const std::optional<QString> error = m_state->error();
        m_error->setText(error.value_or(QString()));
        // The line is shown whenever an error is set, even one holding an empty string.
        m_error->setVisible(error.has_value());
        m_error->setStyleSheet(u"color:%1;font-size:12px;"_s.arg(c.color.name()));
    }
    m_badge->setVisible(c.photo.has_value());
    if (anchor) {
        m_badge->raise();
        // Placed to overhang the anchor by 4 px to the right and above, which the column's top and
        // right margins of 4 leave room for; for example, an anchor right() of 199 gives x = 199 −
        // 16 + 4 = 187.
        m_badge->move(anchor->geometry().right() - m_badge->width() + 4, anchor->geometry().top() - 4);
    }
}

// ---- small controls ---------------------------------------------------------------------------------

TemperatureSignButton::TemperatureSignButton(std::function<void()> onTap, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(u"temperatureSign"_s);
    setText(u"-"_s);
    setToolTip(u"Changer le signe"_s);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"QToolButton{border:1px solid %1;border-radius:6px;background:transparent;color:%2;}"_s.arg(
        qvtAlpha(KitColor::navy, 0.25).name(QColor::HexArgb), KitColor::navy.name()));
    // The tap is forwarded only if a callback was given; the button itself flips nothing.
    connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

TemperatureControl::TemperatureControl(QWidget *child, qreal verticalPadding, const QColor &borderColor,
                                       QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"temperatureControl"_s);
    setStyleSheet(u"#temperatureControl{border:1px solid %1;border-radius:6px;background:transparent;}"_s.arg(
        borderColor.name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(this);
    // A fractional padding is rounded to whole pixels; for example, 5.5 gives 6.
    const int pad = qRound(verticalPadding);
    layout->setContentsMargins(8, pad, 8, pad);
    layout->addWidget(child);
}

CleaningEquipmentTile::CleaningEquipmentTile(Props props, QWidget *parent)
    : QFrame(parent)
    , m_props(std::move(props))
{
    setObjectName(u"cleaningTile"_s);
    // Selected tiles are dark with white text; unselected ones are pale with dark text.
    const QColor fill = m_props.selected ? KitColor::ink : KitColor::paleFill;
    const QColor text = m_props.selected ? KitColor::white : KitColor::ink;
    setStyleSheet(u"#cleaningTile{background:%1;border-radius:8px;}"_s.arg(fill.name()));
    setCursor(m_props.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    // Only a selected tile gets a photo field, placed before the texts; its icon and border take
    // the tile's text colour.
    if (m_props.selected) {
        HygienePhotoFieldConfig config;
        config.photo = m_props.photo;
        config.enabled = m_props.enabled;
        config.onChanged = m_props.onPhotoChanged;
        config.color = text;
        config.compact = true;
        m_photo = new HygienePhotoField(config, this);
        row->addWidget(m_photo);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *label = new QLabel(m_props.label, this);
    label->setWordWrap(true);
    label->setFont(qvtFontIn(this, 14, 600));
    label->setStyleSheet(u"color:%1;background:transparent;"_s.arg(text.name()));
    auto *frequency = new QLabel(m_props.frequencyLabel, this);
    frequency->setFont(qvtFontIn(this, 12, 400));
    // When unselected, the frequency fades to 65 % of the text colour; when selected, it stays
    // full white.
    frequency->setStyleSheet(u"color:%1;background:transparent;"_s.arg(
        (m_props.selected ? text : qvtAlpha(text, 0.65)).name(QColor::HexArgb)));
    texts->addWidget(label);
    texts->addWidget(frequency);
    row->addLayout(texts, 1);
}

void CleaningEquipmentTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Fires onTap only for a left-button release inside the tile while enabled, so a press dragged
    // off the tile does nothing.
    if (event->button() == Qt::LeftButton && m_props.enabled && rect().contains(event->position().toPoint())
        && m_props.onTap)
        m_props.onTap();
}

// ---- dialog foot --------------------------------------------------------------------------------

HygieneSaveFooter qvtAddHygieneSaveFooter(QBoxLayout *column, QWidget *owner, const QString &errorName,
                                          const QString &saveName, std::function<void()> onTap)
{
    HygieneSaveFooter foot;
    foot.error = new QLabel(owner);
    foot.error->setObjectName(errorName);
    foot.error->setWordWrap(true);
    foot.error->setStyleSheet(u"color:%1;"_s.arg(KitColor::red.name()));
    // Hidden until qvtShowHygieneError gives it text.
    foot.error->hide();
    column->addWidget(foot.error);
    SolidSiteBtn::Props save;
    save.label = u"Enregistrer"_s;
    save.onTap = std::move(onTap);
    foot.save = new SolidSiteBtn(save, owner);
    foot.save->setObjectName(saveName);
    column->addWidget(foot.save);
    return foot;
}

void qvtShowHygieneError(QLabel *line, const QString &error)
{
    line->setText(error);
    // The text is set even when blank; an empty or whitespace-only error hides the line.
    line->setVisible(!error.trimmed().isEmpty());
}

void qvtShowHygieneSave(SolidSiteBtn *button, bool saving, const QString &label, std::function<void()> onTap)
{
    SolidSiteBtn::Props props = button->props();
    // While saving, the label becomes "..." and onTap is emptied, so taps during a save do
    // nothing; the other props are kept.
    props.label = saving ? u"..."_s : label;
    props.onTap = saving ? std::function<void()>() : std::move(onTap);
    button->setProps(props);
}
