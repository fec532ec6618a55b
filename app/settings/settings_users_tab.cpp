// The users page and the user dialog.

#include "settings/settings_users_tab.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/badges.h"
#include "frame/input_formatters.h"
#include "frame/layout_helpers.h"
#include "frame/settings_controls.h"
#include "settings/business_settings.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/image_picker.h"
#include "platform/task_launch.h"
#include "settings/mobile_api_client_users.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The busy indicator of the page while it loads.
QProgressBar *qvtUsersBusy(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(u"settingsBusy"_s);
    // A range of 0 to 0 puts the bar in Qt's indeterminate mode, so it animates without a value;
    // the text is hidden because there is no percentage to show.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    return bar;
}

// A square picture with rounded corners: picked bytes, else a network
// picture, else a plain square of the fallback colour.
class UsersPicture : public TapWidget
{
public:
    // The widget is a fixed square of the given side, and the fallback colour is painted until a
    // picture arrives from showUrl or setPicture.
    UsersPicture(int side, QColor fallback, QWidget *parent) : TapWidget(parent), m_fallback(std::move(fallback))
    {
        setFixedSize(side, side);
    }
    void showUrl(const QString &url)
    {
        // The source is requested at twice the widget width, so a 38-pixel avatar asks for a
        // 76-pixel image; when no source can be made from the address, the fallback square stays.
        const std::optional<ImageSource> source = articleNetworkImage(url, width() * 2);
        if (!source)
            return;
        QPointer<UsersPicture> self(this);
        // The lambda captures nothing and takes the target and source as parameters, so they live
        // in the coroutine frame; nothing of a closure is read after the wait.
        auto load = [](QPointer<UsersPicture> target, ImageSource src) -> QCoro::Task<> {
            auto pending = NetworkImageLoader::instance()->load(std::move(src));
            const std::optional<QImage> image = co_await std::move(pending);
            // The loaded image is applied only when the widget still exists, the load produced an
            // image and no picture has been set in the meantime, so a photo picked during the
            // download is not overwritten by the older network one.
            if (target && image && target->m_picture.isNull())
                target->setPicture(*image, false);
        };
        qvtLaunch(load(self, *source), "users picture");
    }
    // Stores the image and whether it came from the picker, then schedules a repaint; pickImage
    // passes true, the network load passes false.
    void setPicture(const QImage &image, bool picked)
    {
        m_picture.setImage(image);
        m_picked = picked;
        update();
    }
    bool showsPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // An 8-pixel corner radius clips both the fallback fill and the picture, so both get the
        // same rounded shape.
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        if (m_picture.isNull())
            painter.fillRect(rect(), m_fallback);
        else
            m_picture.paint(painter, QRectF(rect()), ImageFit::Cover);
    }

private:
    QColor m_fallback;
    FittedImage m_picture;
    bool m_picked = false;
};

// One palette circle of the delivery colour.
class UsersColorCircle : public TapWidget
{
public:
    // The colour string is also the accessible name; the widget is at least 36 pixels wide and
    // exactly 36 high, leaving room around the 32-pixel circle.
    UsersColorCircle(const QString &color, bool current, QWidget *parent)
        : TapWidget(parent), m_color(color), m_current(current)
    {
        setObjectName(u"userColorCircle"_s);
        setAccessibleName(color);
        setFixedHeight(36);
        setMinimumWidth(36);
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 32-pixel box is centred in the widget: for a 36 by 36 widget it starts at (2, 2).
        const QRectF circle(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32);
        painter.setBrush(QColor(m_color));
        // The current colour gets a solid 2-pixel ink ring, and the others a faint 1-pixel navy
        // ring at 20% opacity.
        painter.setPen(m_current ? QPen(KitColor::ink, 2) : QPen(qvtAlpha(KitColor::navy, 0.2), 1));
        // Insetting by 1 pixel keeps the half of the pen stroke that falls outside the path inside
        // the 32-pixel box; in the 36 by 36 case the ellipse is drawn at (3, 3) with a size of 30.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }

private:
    QString m_color;
    bool m_current = false;
};

// Builds a label with a pixel font size and weight; the size is truncated to an int, and the
// colour is set through a style sheet only when it is valid, otherwise the inherited colour stays.
QLabel *usersText(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(int(size));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    if (color.isValid())
        label->setStyleSheet(u"color:%1"_s.arg(color.name(QColor::HexArgb)));
    // Plain text format makes names, emails or error messages that contain markup show literally
    // instead of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *usersSmallLabel(const QString &text, QWidget *parent)
{
    return usersText(text, 12, 400, qvtAlpha(KitColor::navy, 0.7), parent);
}

// Empties a layout item by item; its widgets are hidden at once but deleted later, so a select
// whose own onChanged leads here is not destroyed while its handler is still running.
void usersClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QList<QVTModalSelectItem> usersActiveItems()
{
    // The values "1" and "0" are the same strings that startPointage and startDelivery produce, so
    // the current choice matches an item.
    return {{u"1"_s, u"Actif"_s, {}}, {u"0"_s, u"Inactif"_s, {}}};
}

// The dialog's save action: through the page's state while it lives. A
// free coroutine, so nothing of a closure is read after a wait.
QCoro::Task<> usersSaveThrough(QPointer<SettingsUsersTabState> state, QJsonObject data)
{
    // When the page state is gone, the save fails with a message, which the dialog's save shows as
    // an error instead of silently doing nothing.
    if (!state)
        throw QVTApiException(u"Enregistrement impossible."_s);
    auto saving = state->saveUser(std::move(data));
    co_await std::move(saving);
}

} // namespace

// ---- page state ------------------------------------------------------------

SettingsUsersTabState::SettingsUsersTabState(QVTMobileApiClient *client, std::function<void()> onUsersChanged,
                                             QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_onUsersChanged(std::move(onUsersChanged))
{
}

bool SettingsUsersTabState::isAdmin() const
{
    // Admin rights come from the last list reply held in reply, so they follow the most recent
    // successful load.
    return qvtBool(reply.value("is_admin"_L1));
}

QCoro::Task<> SettingsUsersTabState::load(bool silent)
{
    QPointer<SettingsUsersTabState> self(this);
    // A visible load clears the previous error and emits changed so the page rebuilds before the
    // request; a silent load leaves the current view untouched while it waits.
    if (!silent) {
        error.clear();
        Q_EMIT changed();
    }
    // With no client, the load ends at once in the error view, with a retry button.
    if (!m_client) {
        loading = false;
        error = u"Chargement des utilisateurs impossible."_s;
        Q_EMIT changed();
        co_return;
    }
    std::optional<QJsonObject> got;
    QString failure;
    try {
        auto pending = fetchSettingsUsers(*m_client);
        got = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Chargement des utilisateurs impossible."_s;
    }
    // The state may be destroyed while the request is pending; after that nothing of this object
    // is touched.
    if (!self)
        co_return;
    // A silent refresh that fails after the first load has finished keeps the list on screen
    // instead of replacing it with the error view.
    if (!got && silent && !loading)
        co_return;
    loading = false;
    if (got) {
        reply = *got;
        // The users list is rebuilt from the reply on every success, and the error is cleared so
        // rebuild shows the list.
        users = qvtMapList(reply.value("users"_L1));
        error.clear();
    } else {
        error = failure;
    }
    Q_EMIT changed();
}

QCoro::Task<std::optional<QJsonObject>> SettingsUsersTabState::userRecord(QJsonObject row)
{
    // A missing or non-positive id, as in the empty object used for a new user, means there is
    // nothing to fetch, so the row itself becomes the dialog record.
    const qint64 id = qvtInt(row.value("id"_L1));
    if (id <= 0 || !m_client)
        co_return row;
    QPointer<SettingsUsersTabState> self(this);
    QString failure;
    try {
        auto pending = fetchSettingsUser(*m_client, id);
        const QJsonObject got = co_await std::move(pending);
        // Only the "user" object of the reply is returned, which gives the dialog the full record
        // rather than the row summary of the list.
        co_return qvtMap(got.value("user"_L1));
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Chargement de l'utilisateur impossible."_s;
    }
    // The failure notice is shown on the parent page only while the state still exists; returning
    // nullopt makes openUser skip the dialog.
    if (self)
        qvtShowNotice(parent(), failure, QVTNoticeTone::danger);
    co_return std::nullopt;
}

QCoro::Task<> SettingsUsersTabState::saveUser(QJsonObject data)
{
    // Errors are thrown, not shown here: the dialog's save catches them and keeps the dialog open
    // with the message.
    if (!m_client)
        throw QVTApiException(u"Enregistrement impossible."_s);
    QPointer<SettingsUsersTabState> self(this);
    auto saving = saveSettingsUser(*m_client, std::move(data));
    co_await std::move(saving);
    if (!self)
        co_return;
    // The reload reports its own failures in the page, so once the request has succeeded the save
    // counts as done even if the refresh fails.
    co_await load();
    // The change callback runs after the reload and only when the state survived it.
    if (self && m_onUsersChanged)
        m_onUsersChanged();
}

QCoro::Task<> SettingsUsersTabState::deleteUser(QJsonObject row)
{
    const qint64 id = qvtInt(row.value("id"_L1));
    // Rows without a positive id, or a missing client, are ignored with no notice.
    if (id <= 0 || !m_client)
        co_return;
    QPointer<SettingsUsersTabState> self(this);
    QString failure;
    bool done = false;
    try {
        auto pending = deleteSettingsUser(*m_client, id);
        co_await std::move(pending);
        done = true;
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Suppression impossible."_s;
    }
    if (!self)
        co_return;
    // A failed delete shows the error as a notice and leaves the list unchanged, without reloading
    // it.
    if (!done) {
        qvtShowNotice(parent(), failure, QVTNoticeTone::danger);
        co_return;
    }
    qvtShowNotice(parent(), u"Utilisateur supprimé."_s, QVTNoticeTone::success);
    co_await load();
    if (self && m_onUsersChanged)
        m_onUsersChanged();
}

// ---- page ------------------------------------------------------------------

SettingsUsersTab::SettingsUsersTab(QVTMobileApiClient *client, std::function<void()> onUsersChanged,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingsUsersTab"_s);
    // The state is parented to the page, so it is destroyed with it; the QPointer checks in the
    // coroutines cover requests that finish after that.
    m_state = new SettingsUsersTabState(client, std::move(onUsersChanged), this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Every state change rebuilds the whole page. The first rebuild shows whatever state exists
    // before the load starts, and the load then triggers the later ones.
    connect(m_state, &SettingsUsersTabState::changed, this, &SettingsUsersTab::rebuild);
    rebuild();
    qvtLaunch(m_state->load(), "users list");
}

void SettingsUsersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the list view depends on the phone or wide layout, so a resize rebuilds only when the
    // list is shown and the layout kind has changed since the last build.
    if (!m_state->loading && m_state->error.isEmpty() && qvtIsPhone(this) != m_builtPhone)
        rebuild();
}

void SettingsUsersTab::rebuild()
{
    // The layout kind is recorded before building, so resizeEvent can tell when it flips.
    m_builtPhone = qvtIsPhone(this);
    QVTRebuiltContent rebuilt(m_content, this, m_layout);
    QWidget *content = rebuilt.widget();
    auto *column = new QVBoxLayout(content);
    // Three exclusive views are built: the centred busy bar while loading, the error text with a
    // retry button, and otherwise the scrolling list card.
    if (m_state->loading) {
        column->addStretch(1);
        column->addWidget(qvtUsersBusy(content), 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    if (!m_state->error.isEmpty()) {
        column->addStretch(1);
        auto *text = usersText(m_state->error, 14, 400, {}, content);
        text->setObjectName(u"usersError"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        column->addSpacing(10);
        // The retry button holds the state through a QPointer, so a tap after the state is gone
        // does nothing.
        QPointer<SettingsUsersTabState> state(m_state);
        column->addWidget(new SolidSiteBtn({.label = u"Réessayer"_s,
                                            .onTap = [state] {
                                                if (state)
                                                    qvtLaunch(state->load(), "users list");
                                            },
                                            .background = qvtThemeAt(content).primary,
                                            .textColor = qvtThemeAt(content).onPrimary,
                                            .fontSize = 15},
                                           content),
                          0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll);
    auto *card = new QWidget(scroll);
    card->setObjectName(u"usersCard"_s);
    scroll->setWidget(card);
    auto *list = new QVBoxLayout(card);
    list->setContentsMargins(ThemeMetrics::spacing * 2, ThemeMetrics::spacing * 2, ThemeMetrics::spacing * 2,
                             ThemeMetrics::spacing * 2);
    list->setSpacing(0);

    auto *titleLine = new QHBoxLayout;
    titleLine->addWidget(new PageTitle({.text = u"Utilisateurs"_s, .style = {18, 700, {}}}, card), 1);
    // Only admins get the add button; opening with no row gives userRecord an empty object, so the
    // dialog starts as "Ajouter un utilisateur".
    if (m_state->isAdmin()) {
        QPointer<SettingsUsersTab> self(this);
        auto *add = new SettingsAddButton({.onTap = [self] {
                                               if (self)
                                                   qvtLaunch(self->openUser(std::nullopt), "user dialog");
                                           },
                                           .label = u"ajouter"_s},
                                          card);
        add->setObjectName(u"usersAdd"_s);
        titleLine->addWidget(add);
    }
    list->addLayout(titleLine);
    auto *rule = new QWidget(card);
    rule->setFixedHeight(2);
    rule->setStyleSheet(u"background:%1"_s.arg(qvtThemeAt(this).border.name(QColor::HexArgb)));
    list->addSpacing(8);
    list->addWidget(rule);

    if (m_state->users.isEmpty()) {
        list->addSpacing(12);
        auto *empty = usersText(u"Aucun utilisateur."_s, 14, 400, qvtThemeAt(this).textMuted, card);
        empty->setObjectName(u"usersEmpty"_s);
        list->addWidget(empty);
    } else {
        // The header is left out on phones because phone rows drop the phone, role and badge
        // columns it labels.
        if (!m_builtPhone)
            list->addWidget(headerRow(card));
        // The last row is flagged so it gets no bottom separator under it.
        for (qsizetype i = 0; i < m_state->users.size(); ++i)
            list->addWidget(userRow(m_state->users.at(i), i + 1 == m_state->users.size(), m_builtPhone, card));
    }
    list->addStretch(1);
}

QWidget *SettingsUsersTab::headerRow(QWidget *parent) const
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"usersHeader"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 6);
    line->setSpacing(0);
    // These 46 pixels match the 38-pixel avatar plus its 8-pixel gap in userRow, so the column
    // titles line up with the row cells.
    line->addSpacing(38 + 8);
    auto cell = [row](const QString &text, Qt::Alignment align = Qt::AlignLeft) {
        auto *label = usersText(text, 12, 600, {}, row);
        label->setAlignment(align | Qt::AlignVCenter);
        return label;
    };
    // The stretch factors 5, 2 and 2 are the same as those of the name block, phone and role in
    // userRow.
    line->addWidget(cell(u"Utilisateur"_s), 5);
    line->addWidget(cell(u"Téléphone"_s), 2);
    line->addWidget(cell(u"Rôle"_s), 2);
    auto *pointage = cell(u"Pointage"_s, Qt::AlignHCenter);
    pointage->setFixedWidth(70);
    line->addWidget(pointage);
    line->addSpacing(6);
    auto *delivery = cell(u"Livraison"_s, Qt::AlignHCenter);
    delivery->setFixedWidth(70);
    line->addWidget(delivery);
    // This matches the 8-pixel spacing plus the 72-pixel actions box at the end of each wide row.
    line->addSpacing(8 + 72);
    return row;
}

QWidget *SettingsUsersTab::userRow(const QJsonObject &user, bool last, bool phone, QWidget *parent)
{
    const ThemePalette palette = qvtThemeAt(this);
    auto *row = new QWidget(parent);
    row->setObjectName(u"userRow"_s);
    // The id is stored as a property so the row widget can be identified by the user it shows.
    row->setProperty("userId", qvtInt(user.value("id"_L1)));
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(0);
    outer->addLayout(line);

    auto *avatar = new UsersPicture(38, KitColor::ink, row);
    avatar->setObjectName(u"userAvatar"_s);
    avatar->showUrl(qvtString(user.value("image_url"_L1)));
    line->addWidget(avatar);
    line->addSpacing(8);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    // Missing values fall back to "Utilisateur" for the name and "-" for the email and phone.
    auto *name = usersText(qvtString(user.value("display_name"_L1), u"Utilisateur"_s), 14, 600, {}, row);
    name->setObjectName(u"userName"_s);
    names->addWidget(name);
    names->addWidget(usersText(qvtString(user.value("email"_L1), u"-"_s), 13, 400, palette.textMuted, row));
    line->addLayout(names, 5);
    if (!phone) {
        auto *phoneText = usersText(qvtString(user.value("phone"_L1), u"-"_s), 13, 400, {}, row);
        phoneText->setObjectName(u"userPhone"_s);
        line->addWidget(phoneText, 2);
        auto *role = usersText(qvtString(user.value("role_label"_L1)), 13, 400, {}, row);
        role->setObjectName(u"userRole"_s);
        line->addWidget(role, 2);
        // Only the integer 1 counts as active; 0, a missing value or any other number shows a red
        // "inactif" badge in a fixed 70-pixel cell.
        auto badge = [row](const QJsonValue &value) {
            const bool on = qvtInt(value) == 1;
            auto *b = new SmallStatusBadge({on ? u"actif"_s : u"inactif"_s, on ? KitColor::green : KitColor::red}, row);
            b->setObjectName(u"userBadge"_s);
            auto *holder = new QWidget(row);
            holder->setFixedWidth(70);
            auto *h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(b, 0, Qt::AlignCenter);
            return holder;
        };
        line->addWidget(badge(user.value("pointage"_L1)));
        line->addSpacing(6);
        line->addWidget(badge(user.value("delivery_active"_L1)));
        line->addSpacing(8);
    } else {
        // On phones the stretch pushes the actions to the right edge in place of the dropped
        // columns.
        line->addStretch(1);
    }
    auto *actions = new QWidget(row);
    actions->setObjectName(u"userActions"_s);
    // The actions box has a fixed width only on wide layouts, so its column lines up with the
    // header's reserved space.
    if (!phone)
        actions->setFixedWidth(72);
    auto *actionLine = new QHBoxLayout(actions);
    actionLine->setContentsMargins(0, 0, 0, 0);
    actionLine->setSpacing(0);
    actionLine->addStretch(1);
    QPointer<SettingsUsersTab> self(this);
    // Edit and delete buttons follow the server's per-user can_edit and can_delete flags; a row
    // may show one, both or neither.
    if (qvtBool(user.value("can_edit"_L1))) {
        auto *edit = new SettingsIconButton({.icon = u"edit-2"_s,
                                             .onTap = [self, user] {
                                                 if (self)
                                                     qvtLaunch(self->openUser(user), "user dialog");
                                             }},
                                            actions);
        edit->setObjectName(u"userEdit"_s);
        actionLine->addWidget(edit);
    }
    if (qvtBool(user.value("can_delete"_L1))) {
        actionLine->addSpacing(4);
        auto *remove = new SettingsIconButton({.icon = u"trash-2"_s,
                                               .onTap =
                                                   [self, user] {
                                                       if (self)
                                                           qvtLaunch(self->m_state->deleteUser(user), "user delete");
                                                   },
                                               .color = KitColor::red},
                                              actions);
        remove->setObjectName(u"userDelete"_s);
        actionLine->addWidget(remove);
    }
    line->addWidget(actions);
    if (!last) {
        auto *rule = new QWidget(row);
        rule->setFixedHeight(1);
        rule->setStyleSheet(u"background:%1"_s.arg(palette.border.name(QColor::HexArgb)));
        outer->addWidget(rule);
    }
    return row;
}

QCoro::Task<> SettingsUsersTab::openUser(std::optional<QJsonObject> row)
{
    QPointer<SettingsUsersTab> self(this);
    auto fetching = m_state->userRecord(row.value_or(QJsonObject()));
    // The full record is fetched before anything is shown; the dialog opens only if the page
    // survived the wait and the fetch succeeded.
    const std::optional<QJsonObject> record = co_await std::move(fetching);
    if (!self || !record)
        co_return;
    // Admin rights are read once here, so the dialog keeps the value it was opened with.
    const bool isAdmin = m_state->isAdmin();
    QPointer<SettingsUsersTabState> state(m_state);
    // The save action reaches the state through a QPointer and a free coroutine, so saving after
    // the page is gone fails with a message instead of touching freed memory.
    SettingsUserDialog::SaveAction onSave = [state](QJsonObject data) {
        return usersSaveThrough(state, std::move(data));
    };
    const QJsonObject held = *record;
    // The builder captures only copies of the record, the admin flag and the save action, not the
    // page, so building the dialog never reads the page.
    DialogRoute::Builder builder = [held, isAdmin, onSave](DialogRoute *) -> QWidget * {
        auto *body = new SettingsUserDialog(held, isAdmin, onSave);
        WhiteSiteDialog::Props props;
        props.title = body->title();
        props.child = body;
        // The dialog's footer, with its cancel and save buttons, is handed to the white dialog so
        // it sits in the dialog's own footer area.
        props.footer = body->takeFooter();
        props.maxWidth = 620;
        props.maxHeight = 680;
        return new WhiteSiteDialog(props);
    };
    auto shown = qvtShowBlurDialog(this, std::move(builder));
    co_await std::move(shown);
}

// ---- dialog ----------------------------------------------------------------

const QStringList &SettingsUserDialog::palette()
{
    // Colours are stored in upper-case hex; startColor and rebuildChoices upper-case the chosen
    // value before comparing with this list.
    static const QStringList colors{u"#22C55E"_s, u"#F59E0B"_s, u"#EF4444"_s, u"#EC4899"_s,
                                    u"#3B82F6"_s, u"#EAB308"_s, u"#8B5CF6"_s, u"#1F304F"_s};
    return colors;
}

QString SettingsUserDialog::startRole(const QJsonObject &record)
{
    // A missing role starts as "3", and any value outside "1" to "4" is replaced by "3": for
    // example, "5" becomes "3".
    const QString role = qvtString(record.value("role"_L1), u"3"_s);
    return QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}.contains(role) ? role : u"3"_s;
}

QString SettingsUserDialog::startPointage(const QJsonObject &record)
{
    // Pointage starts as active only when the record holds 1, so a new user starts with "0".
    return qvtInt(record.value("pointage"_L1)) == 1 ? u"1"_s : u"0"_s;
}

QString SettingsUserDialog::startDelivery(const QJsonObject &record)
{
    // A missing delivery flag defaults to 1, so a new user starts with delivery active; only an
    // explicit value other than 1 gives "0".
    return qvtInt(record.value("delivery_active"_L1), 1) == 1 ? u"1"_s : u"0"_s;
}

QString SettingsUserDialog::startColor(const QJsonObject &record)
{
    // Colours are compared in upper case, so "#22c55e" matches the first palette entry; a colour
    // that is not in the palette falls back to "#22C55E".
    const QString color = qvtString(record.value("delivery_color"_L1), palette().first()).toUpper();
    return palette().contains(color) ? color : palette().first();
}

SettingsUserDialog::SettingsUserDialog(QJsonObject record, bool isAdmin, SaveAction onSave, QWidget *parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_isAdmin(isAdmin)
    , m_onSave(std::move(onSave))
    , m_role(startRole(m_record))
    , m_pointage(startPointage(m_record))
    , m_delivery(startDelivery(m_record))
    , m_color(startColor(m_record))
{
    setObjectName(u"settingsUserDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto field = [this](const QString &name, WhiteField::Props props) {
        auto *f = new WhiteField(std::move(props), this);
        f->setObjectName(name);
        return f;
    };
    m_prenom = field(u"userPrenom"_s, {.label = u"Prénom"_s});
    m_nom = field(u"userNom"_s, {.label = u"Nom"_s});
    m_email = field(u"userEmail"_s, {.label = u"Email"_s});
    m_phone = field(u"userPhone"_s, {.label = u"Téléphone"_s,
                                     .keyboardType = KeyboardKind::Number,
                                     .inputFormatters = {QVTPhoneSpacedFormatter{}}});
    m_password = field(u"userPassword"_s, {.label = u"Mot de passe"_s, .obscureText = true});
    // Each edit is passed through qvtDigitsOnly with a limit of 6, and the cursor is placed after
    // the result.
    InputFormatter lockDigits = [](const TextEditValue &, const TextEditValue &proposed) {
        const QString digits = qvtDigitsOnly(proposed.text, 6);
        return TextEditValue{digits, int(digits.size())};
    };
    QPointer<SettingsUserDialog> self(this);
    m_lock = field(u"userLock"_s, {.label = u"Code verrouillage"_s,
                                   .keyboardType = KeyboardKind::Number,
                                   .inputFormatters = {lockDigits},
                                   .obscureText = true,
                                   .onSubmitted = [self](const QString &) {
                                       // Submitting the lock field only drops its focus; it does
                                       // not save.
                                       if (self && self->m_lock)
                                           self->m_lock->editor()->clearFocus();
                                   }});
    m_prenom->setText(qvtString(m_record.value("prenom"_L1)));
    m_nom->setText(qvtString(m_record.value("nom"_L1)));
    m_email->setText(qvtString(m_record.value("email"_L1)));
    // The phone is shown formatted for reading; data() turns it back into digits, with a limit of
    // 10.
    m_phone->setText(qvtFormatFrenchPhone(qvtString(m_record.value("phone"_L1))));
    m_lock->setText(qvtString(m_record.value("lock_code"_L1)));

    auto *first = new QHBoxLayout;
    first->setSpacing(12);
    auto *photoColumn = new QVBoxLayout;
    photoColumn->setSpacing(6);
    photoColumn->addWidget(usersSmallLabel(u"Photo"_s, this));
    auto *photo = new UsersPicture(94, KitColor::paleFill, this);
    photo->setObjectName(u"userPhoto"_s);
    photo->showUrl(qvtString(m_record.value("image_url"_L1)));
    // Tapping the photo opens the gallery picker through pickImage.
    photo->setTapAction([self] {
        if (self)
            qvtLaunch(self->pickImage(), "user photo");
    });
    m_photo = photo;
    photoColumn->addWidget(photo);
    photoColumn->addStretch(1);
    first->addLayout(photoColumn);
    auto *identity = new QVBoxLayout;
    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    names->addWidget(m_prenom, 1);
    names->addWidget(m_nom, 1);
    identity->addLayout(names);
    identity->addWidget(m_email);
    first->addLayout(identity, 1);
    column->addLayout(first);

    // Each side of a row is either a widget or a layout, and the two halves always get equal
    // stretch.
    auto pair = [column](QWidget *left, QLayout *leftLayout, QWidget *right, QLayout *rightLayout) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        if (left)
            line->addWidget(left, 1);
        else
            line->addLayout(leftLayout, 1);
        if (right)
            line->addWidget(right, 1);
        else
            line->addLayout(rightLayout, 1);
        column->addLayout(line);
    };
    // The three slots are empty layouts that rebuildChoices fills and refills, so a choice can be
    // redrawn without touching the text fields.
    m_roleSlot = new QVBoxLayout;
    m_pointageSlot = new QVBoxLayout;
    m_deliverySlot = new QVBoxLayout;
    for (QVBoxLayout *slot : {m_roleSlot, m_pointageSlot, m_deliverySlot})
        slot->setContentsMargins(0, 0, 0, 0);
    pair(m_phone, nullptr, m_password, nullptr);
    pair(nullptr, m_roleSlot, nullptr, m_pointageSlot);
    pair(nullptr, m_deliverySlot, m_lock, nullptr);
    column->addWidget(usersSmallLabel(u"Couleur du livreur"_s, this));
    m_colors = new QWidget(this);
    m_colors->setObjectName(u"userColors"_s);
    new QHBoxLayout(m_colors);
    m_colors->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_colors);
    column->addStretch(1);
    // The first call fills the three selects and the colour row from the starting values.
    rebuildChoices();

    // The footer has no parent because openUser moves it out of this widget into the white
    // dialog's footer.
    m_footer = new QWidget;
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(10);
    auto *cancel = new OutlineSiteBtn({.label = u"Annuler"_s,
                                       .color = KitColor::red,
                                       .onTap = [self] {
                                           if (self)
                                               qvtPopDialog(self);
                                       },
                                       .fontSize = 15},
                                      m_footer);
    cancel->setObjectName(u"userCancel"_s);
    auto *primary = new SolidSiteBtn({.label = primaryLabel(),
                                      .onTap = [self] {
                                          if (self)
                                              qvtLaunch(self->save(), "user save");
                                      },
                                      .fontSize = 15},
                                     m_footer);
    primary->setObjectName(u"userSave"_s);
    footer->addWidget(cancel, 1);
    footer->addWidget(primary, 1);
}

QString SettingsUserDialog::title() const
{
    // A record without a positive id is a new user.
    return qvtInt(m_record.value("id"_L1)) < 1 ? u"Ajouter un utilisateur"_s : u"Modifier un utilisateur"_s;
}

QString SettingsUserDialog::primaryLabel() const
{
    // While saving, the button label changes to the progress text whatever the mode.
    if (m_saving)
        return u"Enregistrement..."_s;
    return qvtInt(m_record.value("id"_L1)) < 1 ? u"Ajouter"_s : u"Enregistrer"_s;
}

void SettingsUserDialog::rebuildChoices()
{
    QPointer<SettingsUserDialog> self(this);
    // One helper builds all three selects; the member pointer tells the change handler which field
    // to write.
    auto select = [this, self](QVBoxLayout *slot, const QString &name, const QString &label, const QString &value,
                               QList<QVTModalSelectItem> items, QString SettingsUserDialog::*member) {
        usersClearLayout(slot);
        auto *s = new SettingsModalSelect({.label = label,
                                           .value = value,
                                           .enabled = m_isAdmin,
                                           .items = std::move(items),
                                           .onChanged = [self, member](const QString &chosen) {
                                               if (!self)
                                                   return;
                                               (self.data()->*member) = chosen;
                                               // Every choice rebuilds all selects and circles from
                                               // the members; the old widgets are removed through
                                               // usersClearLayout's deferred deletion.
                                               self->rebuildChoices();
                                           }},
                                          this);
        s->setObjectName(name);
        slot->addWidget(s);
    };
    select(m_roleSlot, u"userRole"_s, u"Rôle"_s, m_role,
           {{u"1"_s, u"Admin"_s, {}}, {u"2"_s, u"Manager"_s, {}}, {u"3"_s, u"Employé"_s, {}},
            {u"4"_s, u"Comptable"_s, {}}},
           &SettingsUserDialog::m_role);
    select(m_pointageSlot, u"userPointage"_s, u"Pointage"_s, m_pointage, usersActiveItems(),
           &SettingsUserDialog::m_pointage);
    select(m_deliverySlot, u"userDelivery"_s, u"Livraison"_s, m_delivery, usersActiveItems(),
           &SettingsUserDialog::m_delivery);

    usersClearLayout(m_colors->layout());
    for (const QString &color : palette()) {
        // The current circle is found by comparing with the upper-cased current colour, so exactly
        // one circle is marked when the colour is in the palette.
        auto *circle = new UsersColorCircle(color, color == m_color.toUpper(), m_colors);
        if (m_isAdmin) {
            circle->setTapAction([self, color] {
                if (!self)
                    return;
                self->m_color = color;
                self->rebuildChoices();
            });
        }
        m_colors->layout()->addWidget(circle);
    }
}

void SettingsUserDialog::setSaving(bool saving)
{
    m_saving = saving;
    // The save button is found by its object name in the footer, so the label and spinner follow
    // m_saving even after the footer has been moved into the dialog.
    if (auto *primary = m_footer->findChild<SolidSiteBtn *>(u"userSave"_s)) {
        SolidSiteBtn::Props props = primary->props();
        props.label = primaryLabel();
        props.loading = saving;
        primary->setProps(props);
    }
}

QJsonObject SettingsUserDialog::data() const
{
    QJsonObject out;
    // A new user is sent with the id its record holds, which for the empty record of the add
    // action is whatever qvtInt gives for a missing value.
    out.insert(u"id"_s, qvtInt(m_record.value("id"_L1)));
    out.insert(u"prenom"_s, m_prenom->text());
    out.insert(u"nom"_s, m_nom->text());
    out.insert(u"email"_s, m_email->text());
    // Spaces added for display are removed here, and the phone is limited to 10 digits, the same
    // way the lock code is limited to 6.
    out.insert(u"phone"_s, qvtDigitsOnly(m_phone->text(), 10));
    out.insert(u"password"_s, m_password->text());
    out.insert(u"role"_s, m_role);
    out.insert(u"pointage"_s, m_pointage);
    out.insert(u"delivery_active"_s, m_delivery);
    out.insert(u"delivery_color"_s, m_color);
    out.insert(u"lock_code"_s, qvtDigitsOnly(m_lock->text(), 6));
    // The existing image name is always sent, and the picked picture is added as a data URL only
    // when a new one was chosen.
    out.insert(u"image"_s, qvtString(m_record.value("image"_L1)));
    if (!m_pictureDataUrl.isEmpty())
        out.insert(u"image_base64"_s, m_pictureDataUrl);
    return out;
}

QCoro::Task<> SettingsUserDialog::pickImage()
{
    QPointer<SettingsUserDialog> self(this);
    bool failed = false;
    std::optional<PickedImage> picked;
    try {
        auto pending = qvtImagePicker()->pickImage(this, ImagePickSource::Gallery, std::nullopt, std::nullopt, 88);
        picked = co_await std::move(pending);
        // The picture is converted only if the dialog still exists; a conversion that yields
        // nothing counts as a cancelled pick.
        if (self && picked)
            picked = qvtPngOrJpegPicture(*picked, 88);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // Cancelling the picker returns quietly; only an exception or an empty file produces the error
    // notice.
    if (!failed && !picked)
        co_return;
    QByteArray bytes;
    if (!failed) {
        bytes = picked->bytes;
        failed = bytes.isEmpty();
    }
    if (failed) {
        qvtShowNotice(this, u"Impossible de charger l'image."_s, QVTNoticeTone::danger);
        co_return;
    }
    m_pictureBytes = bytes;
    // The picture is kept both as raw bytes and as the data URL that data() sends.
    m_pictureDataUrl = qvtSettingsPictureDataUrl(picked->path, bytes);
    // Marking the picture as picked also stops a still-pending network load from replacing it,
    // because that load applies only to an empty picture.
    static_cast<UsersPicture *>(m_photo)->setPicture(QImage::fromData(bytes), true);
}

QCoro::Task<> SettingsUserDialog::save()
{
    // The flag blocks a second save while one is in progress, for example after a double tap.
    if (m_saving)
        co_return;
    QPointer<SettingsUserDialog> self(this);
    setSaving(true);
    // The form is read before the wait, so edits made during the request are not part of this
    // save.
    const QJsonObject body = data();
    std::optional<QString> failure;
    try {
        auto pending = m_onSave(body);
        co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Enregistrement impossible."_s;
    }
    if (!self)
        co_return;
    // On success the dialog closes after the notice; on failure it stays open with the entries
    // kept, and the button is restored.
    if (!failure) {
        qvtShowNotice(this, u"Utilisateur enregistré."_s, QVTNoticeTone::success);
        qvtPopDialog(this);
        co_return;
    }
    setSaving(false);
    qvtShowNotice(this, *failure, QVTNoticeTone::danger);
}
