/*
 * Loads and shows the HACCP log pages: traceability, temperatures, thermal processes, DLC labels,
 * oil changes and cleaning. Each page pairs a state object with a tab widget. The state holds the
 * config and runs refresh, which fetches the period's list through a function given to its base
 * class and then emits changed. The tab builds a spinner, an error card and a table card under
 * pull-to-refresh, and redraws them in showState on each changed signal. The header buttons open
 * entry dialogs through the config's callbacks. When a dialog ends, the state is refreshed, at
 * most one load at a time.
 */
#include "haccp/hygiene_log_pages.h"

#include "client/api_exception.h"
#include "client/notices.h"
#include "client/date_time_text.h"
#include "client/mobile_api_client.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/pull_to_refresh.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "haccp/dashboard_cleaning_dialog.h"
#include "haccp/dashboard_tracabilite_dialog.h"
#include "haccp/hygiene_photo_cells.h"
#include "haccp/hygiene_save.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/image_picker.h"
#include "platform/task_launch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::Literals::StringLiterals;

// ---- state ---------------------------------------------------------------------------------

HygieneLogTabState::HygieneLogTabState(HygieneLogConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

void HygieneLogTabState::startFirstLoad()
{
    // Launched detached; the state learns the outcome through refresh, which emits changed when it
    // is done.
    qvtLaunch(refresh(), "Chargement HACCP");
}

void HygieneLogTabState::markLoaded()
{
    // Ends the first-load state without fetching and clears any error, so the tab shows its body.
    m_loading = false;
    m_error.clear();
    Q_EMIT changed();
}

void HygieneLogTabState::setConfig(HygieneLogConfig config)
{
    // Both comparisons are taken before the move below replaces m_config, and whitespace alone
    // counts as no change.
    const bool periodChanged = config.startSql.trimmed() != m_config.startSql.trimmed()
                               || config.endSql.trimmed() != m_config.endSql.trimmed();
    // The kind counts only for pages that use it, so a kind change elsewhere neither retitles nor
    // reloads.
    const bool kindChanged = usesKind() && config.kind.trimmed().toLower() != kind();
    m_config = std::move(config);
    if (kindChanged)
        Q_EMIT changed(); // the title follows the kind at once
    if (periodChanged || kindChanged)
        qvtLaunch(refresh(), "Chargement HACCP");
}

QString HygieneLogTabState::toYmd(const QDate &date)
{
    // Zero-padded to a fixed width: 9 March 2024 gives "2024-03-09".
    return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::pair<QString, QString> HygieneLogTabState::rangeYmd() const
{
    const std::optional<QDateTime> start = qvtParseSqlDateTime(m_config.startSql);
    const std::optional<QDateTime> end = qvtParseSqlDateTime(m_config.endSql);
    // When either bound does not parse, both are returned empty, and the fetch is made with empty
    // strings.
    if (!start || !end)
        return {};
    return {toYmd(start->date()), toYmd(end->date())};
}

QCoro::Task<> HygieneLogTabState::refresh(bool silent)
{
    if (m_refreshing) {
        // One load at a time: this one runs after the load in flight, with
        // the inputs of that moment.
        m_reloadAsked = true;
        co_return;
    }
    // Guarded because the object can be deleted while the fetch is suspended.
    QPointer self(this);
    m_refreshing = true;
    // A silent refresh, such as a pull, keeps the current error and emits nothing up front.
    if (!silent) {
        m_error.clear();
        Q_EMIT changed();
    }
    // Each turn reads the range and the client again, so a rerun asked for during the fetch uses
    // the latest config.
    while (true) {
        m_reloadAsked = false;
        const std::pair<QString, QString> range = rangeYmd();
        QString error;
        bool failed = false;
        QPointer<QVTMobileApiClient> client = m_config.client;
        if (!client) {
            failed = true;
            error = u"Session API absente."_s;
        } else {
            try {
                auto pending = fetch(*client, range.first, range.second);
                co_await std::move(pending);
            } catch (const QVTApiException &e) {
                failed = true;
                error = e.message;
            } catch (const std::exception &e) {
                failed = true;
                error = QString::fromUtf8(e.what());
            } catch (...) {
                failed = true;
                error = u"Chargement impossible."_s;
            }
        }
        // The object is gone: touching any member now would be invalid.
        if (!self)
            co_return;
        if (m_reloadAsked)
            continue; // the answer is for inputs that changed meanwhile
        // A silent failure leaves the old rows, the error and the loading flag as they were, and
        // emits nothing.
        if (failed && silent) {
            m_refreshing = false;
            co_return;
        }
        // Any finished non-silent load, good or bad, ends the first-load spinner.
        m_loading = false;
        if (failed) {
            m_error = error;
        } else {
            applyFetched();
            m_error.clear();
        }
        break;
    }
    m_refreshing = false;
    Q_EMIT changed();
}

namespace {

// A list operation that takes the period only.
template<auto fetchList>
auto logPagesPeriodList(QVTMobileApiClient &client, const HygieneLogTabState &, QString start, QString end)
{
    // Adapts a list call that takes only the period to the shared fetch signature by ignoring the
    // state.
    return fetchList(client, std::move(start), std::move(end));
}

QCoro::Task<QVTThermalResult> logPagesThermalList(QVTMobileApiClient &client, const HygieneLogTabState &page,
                                                  QString start, QString end)
{
    // The thermal list also needs the page's current kind, read when each fetch starts.
    return fetchHygieneThermal(client, page.kind(), std::move(start), std::move(end));
}

// The page's reload (after a save, a pull, a dialog), unless it has gone.
QCoro::Task<> logPagesRefresh(QPointer<HygieneLogTabState> state)
{
    if (state)
        co_await state->refresh();
}

} // namespace

TracabiliteTabState::TracabiliteTabState(HygieneLogConfig config, QObject *parent)
    : HygieneLogResultState(std::move(config), &logPagesPeriodList<&fetchTracabilite>, parent)
    , m_picker(qvtImagePicker())
{
}

void TracabiliteTabState::openCaptureModal(QWidget *context)
{
    QPointer<TracabiliteTabState> self(this);
    // The refresh runs through a guarded pointer, so a save that finishes after the page is gone
    // reloads nothing.
    std::function<QCoro::Task<>()> afterSave = [self] { return logPagesRefresh(self.data()); };
    qvtLaunch(openTracabiliteEntry(config().client, context, m_picker, std::move(afterSave)), "Traçabilité");
}

TemperaturesTabState::TemperaturesTabState(HygieneLogConfig config, QObject *parent)
    : HygieneLogResultState(std::move(config), &logPagesPeriodList<&fetchTemperatures>, parent)
{
}

ThermalHygieneTabState::ThermalHygieneTabState(HygieneLogConfig config, QObject *parent)
    : HygieneLogResultState(std::move(config), &logPagesThermalList, parent)
{
}

QString ThermalHygieneTabState::title() const
{
    return qvtThermalTitle(kind());
}

EtiquetageDlcTabState::EtiquetageDlcTabState(HygieneLogConfig config, QObject *parent)
    : HygieneLogResultState(std::move(config), &logPagesPeriodList<&fetchHygieneDlc>, parent)
{
}

HygieneOilsTabState::HygieneOilsTabState(HygieneLogConfig config, QObject *parent)
    : HygieneLogResultState(std::move(config), &logPagesPeriodList<&fetchHygieneOils>, parent)
{
}

HygieneCleaningTabState::HygieneCleaningTabState(HygieneLogConfig config, QObject *parent)
    : HygieneLogResultState(std::move(config), &logPagesPeriodList<&fetchHygieneCleaning>, parent)
{
}

namespace {

// The cleaning plan read for a dialog; none after a failure, whose notice is
// shown when the page is still there.
QCoro::Task<std::optional<QJsonObject>> logPagesLoadCleaningPlan(QPointer<QVTMobileApiClient> client,
                                                                 QPointer<HygieneCleaningTabState> page,
                                                                 QPointer<QWidget> where)
{
    // Fallback is passed for a blank refusal; the attempt carries either a reply or a failure
    // text.
    auto loading = qvtHygieneAttempt(std::move(client), &fetchHygieneCleaningPlan, u"Erreur de chargement."_s,
                                     HygieneBlankRefusal::Fallback);
    const HygieneAttempt attempt = co_await std::move(loading);
    // When the page or its widget went away during the load, no notice is shown and no dialog
    // opens.
    if (!page || !where)
        co_return std::nullopt;
    if (!attempt.reply)
        qvtShowNotice(where.data(), attempt.failure);
    co_return attempt.reply;
}

std::function<void(const QString &)> logPagesCleaningNotify(QPointer<HygieneCleaningTabState> page,
                                                            QPointer<QWidget> where)
{
    // Notices are dropped once the page or the widget is gone.
    return [page, where](const QString &message) {
        if (page && where)
            qvtShowNotice(where.data(), message);
    };
}

} // namespace

QCoro::Task<> HygieneCleaningTabState::openAddModal(QWidget *context)
{
    QPointer<HygieneCleaningTabState> self(this);
    QPointer<QWidget> where(context);
    const QPointer<QVTMobileApiClient> client = config().client;
    // The cleaning plan is loaded before the dialog opens, because the dialog's due elements come
    // from it.
    auto loading = logPagesLoadCleaningPlan(client, self, where);
    const std::optional<QJsonObject> reply = co_await std::move(loading);
    if (!self || !where || !reply)
        co_return;
    auto state = std::make_unique<CleaningEntryDialogState>(client, CleaningEntryTarget::CleaningPage,
                                                            qvtCleaningDueFromReply(*reply));
    // afterSave returns the refresh for the dialog to await, while partlySaved launches one
    // detached.
    std::function<QCoro::Task<>()> afterSave = [self] { return logPagesRefresh(self.data()); };
    std::function<void()> partlySaved = [self] {
        if (self)
            qvtLaunch(self->refresh(), "Chargement HACCP");
    };
    auto dialog = qvtRunCleaningEntryDialog(where, std::move(state), logPagesCleaningNotify(self, where),
                                            std::move(afterSave), std::move(partlySaved));
    co_await std::move(dialog);
}

QCoro::Task<> HygieneCleaningTabState::openSettingsModal(QWidget *context)
{
    QPointer<HygieneCleaningTabState> self(this);
    QPointer<QWidget> where(context);
    const QPointer<QVTMobileApiClient> client = config().client;
    // Same plan load as for a new entry; here the reply becomes the plan to edit.
    auto loading = logPagesLoadCleaningPlan(client, self, where);
    const std::optional<QJsonObject> reply = co_await std::move(loading);
    if (!self || !where || !reply)
        co_return;
    auto state = std::make_unique<CleaningPlanSettingsState>(client, qvtCleaningPlanFromReply(*reply));
    std::function<QCoro::Task<>()> afterSave = [self] { return logPagesRefresh(self.data()); };
    auto dialog = qvtRunCleaningPlanSettingsDialog(where, std::move(state), logPagesCleaningNotify(self, where),
                                                   std::move(afterSave));
    co_await std::move(dialog);
}

QWidget *HygieneCleaningTabState::cleanPlanSettingRow(const CleaningPlanElement &element,
                                                      const QMap<QString, qint64> &minutesByElement,
                                                      const QList<std::pair<qint64, QString>> &labelsByMinutes,
                                                      std::function<void(const QString &, qint64)> onChange,
                                                      QWidget *parent)
{
    // Forwards to the shared row builder unchanged.
    return qvtCleanPlanSettingRow(element, minutesByElement, labelsByMinutes, std::move(onChange), parent);
}

QString qvtThermalTitle(const QString &kind)
{
    // Anything other than the two kinds, including an empty kind, is titled "Réchauffement".
    const QString k = kind.trimmed().toLower();
    if (k == "refroidissement"_L1)
        return u"Refroidissement"_s;
    if (k == "decongelation"_L1)
        return u"Décongélation"_s;
    return u"Réchauffement"_s;
}

QString qvtTracabiliteLotText(const QVTTracabiliteEntry &entry)
{
    QString text = qvtHygieneCellText(entry.lot);
    const QString dlc = entry.dlc_display.trimmed();
    // The DLC is appended only when present: lot text "L12" with DLC "12/03/2024" gives "L12 •
    // 12/03/2024".
    if (!dlc.isEmpty())
        text += u" • "_s + dlc;
    return text;
}

// ---- the table card ------------------------------------------------------------------------

class HygieneLogCard : public QFrame
{
public:
    explicit HygieneLogCard(QWidget *parent)
        : QFrame(parent)
    {
        setObjectName(u"hygieneLogCard"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(int(hygieneCardPadding), 10, int(hygieneCardPadding), int(hygieneCardPadding));
        column->setSpacing(0);
        auto *titleRow = new QWidget(this);
        titleRow->setObjectName(u"hygieneLogTitleRow"_s);
        m_titleRow = new QHBoxLayout(titleRow);
        m_titleRow->setContentsMargins(0, 0, 0, 7);
        m_titleRow->setSpacing(6);
        m_title = new QLabel(titleRow);
        m_title->setObjectName(u"hygieneLogTitle"_s);
        m_title->setFont(qvtFontIn(this, 18, 600));
        m_titleRow->addWidget(m_title, 1);
        m_titleRow->addSpacing(2);
        column->addWidget(titleRow);
        m_rule = new QWidget(this);
        m_rule->setFixedHeight(2);
        column->addWidget(m_rule);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(u"hygieneLogTableScroll"_s);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The card never scrolls vertically; relayoutTable sizes it to the whole table, and the
        // page scroll handles height.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Not resizable, so the table keeps the width its geometry gives and scrolls sideways when
        // that is wider than the card.
        m_scroll->setWidgetResizable(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_table = new HygieneLogTable;
        m_scroll->setWidget(m_table);
        column->addWidget(m_scroll);
    }

    HygieneLogTable *table() const { return m_table; }
    QScrollArea *scroll() const { return m_scroll; }
    QLabel *title() const { return m_title; }
    QHBoxLayout *titleRow() const { return m_titleRow; }

    void setColors(const QColor &primary, const QColor &muted, const QColor &border, const QColor &surface)
    {
        m_border = border;
        m_surface = surface;
        m_title->setStyleSheet(u"color:%1;"_s.arg(primary.name(QColor::HexArgb)));
        m_rule->setStyleSheet(u"background:%1;"_s.arg(border.name(QColor::HexArgb)));
        m_table->setColors(primary, muted, border);
        update();
    }

    void relayoutTable()
    {
        // The geometry depends on the columns, the card width and the phone check, and states
        // whether the table overflows sideways.
        const HygieneTableGeometry g =
            qvtHygieneTableGeometry(m_table->columns(), width(), qvtIsPhone(this));
        m_table->setGeometryFor(g);
        // When it overflows, the horizontal scroll bar's height is added so the bar does not cover
        // the last row.
        const int bar = g.scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
        m_scroll->setFixedHeight(m_table->tableHeight() + bar);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        // Only width changes relayout; relayoutTable changes the height, so reacting to height as
        // well could loop.
        if (event->size().width() != event->oldSize().width())
            relayoutTable();
    }

    // The card paints its own surface and border with the colours kept by setColors.
    void paintEvent(QPaintEvent *) override { qvtPaintHygieneCard(this, m_surface, m_border); }

private:
    QHBoxLayout *m_titleRow = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_rule = nullptr;
    QScrollArea *m_scroll = nullptr;
    HygieneLogTable *m_table = nullptr;
    QColor m_border;
    QColor m_surface;
};

// ---- the page template ------------------------------------------------------------------------

namespace {

QCoro::Task<> logPagesRunThenReload(QPointer<HygieneLogTabState> state, std::function<QCoro::Task<>()> dialog)
{
    // A null dialog is skipped, and the page still reloads.
    if (dialog) {
        try {
            co_await dialog();
        } catch (...) {
            // the dialogs report their own failures
        }
    }
    if (state)
        co_await state->refresh();
}

// The readings dialog, with no slot: it picks the slot itself.
QCoro::Task<> logPagesNewReading(std::function<QCoro::Task<>(QString)> open)
{
    if (!open)
        co_return;
    // An empty slot lets the dialog choose one itself.
    const QString noSlot;
    auto pending = open(noSlot);
    co_await std::move(pending);
}

} // namespace

HygieneLogTab::HygieneLogTab(HygieneLogTabState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    // The tab takes ownership, so the state is deleted with the tab; guarded pointers to it then
    // turn null.
    m_state->setParent(this);
}

void HygieneLogTab::build(HygieneLogLayout pageLayout)
{
    m_layout = std::move(pageLayout);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The spinner and the body swap places in showState, depending on whether the first load is
    // still running.
    m_spinner = new ProgressRing(32, 3, this);
    m_spinner->setObjectName(u"hygieneLogSpinner"_s);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"hygieneLogScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(u"hygieneLogContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_errorCard = new QFrame(content);
    m_errorCard->setObjectName(u"hygieneLogError"_s);
    auto *errorLayout = new QVBoxLayout(m_errorCard);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    m_errorLabel = new QLabel(m_errorCard);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(qvtFontIn(this, 13, 500));
    m_errorLabel->setStyleSheet(u"color:%1;"_s.arg(KitColor::red.name()));
    errorLayout->addWidget(m_errorLabel);
    column->addWidget(m_errorCard);
    m_card = new HygieneLogCard(content);
    column->addWidget(m_card);
    column->addStretch(1);
    m_scroll->setWidget(content);
    QPointer<HygieneLogTabState> state(m_state);
    // The pull watches the page's outermost scrollable: the list itself.
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(m_scroll);
    // A pull runs a refresh through a guarded pointer, so a pull after the state is gone does
    // nothing.
    m_body = new PullToRefresh(holder, [state] { return logPagesRefresh(state); }, this);
    layout->addWidget(m_body, 1);

    // Columns and the empty text are fixed once. Rows arrive later through showState.
    m_card->table()->setColumns(m_layout.columns);
    m_card->table()->setEmptyText(m_layout.emptyText);
    // Virtual, so each page adds its own buttons after the shared parts exist.
    addHeaderButtons();
    connect(m_state, &HygieneLogTabState::changed, this, &HygieneLogTab::showState);
    // Called once at once, so the first frame reflects the state before any signal arrives.
    showState();
}

void HygieneLogTab::setConfig(HygieneLogConfig config)
{
    m_state->setConfig(std::move(config));
}

HygieneLogTable *HygieneLogTab::table() const
{
    return m_card->table();
}

QScrollArea *HygieneLogTab::tableScroll() const
{
    return m_card->scroll();
}

QString HygieneLogTab::titleText() const
{
    return m_card->title()->text();
}

QString HygieneLogTab::errorText() const
{
    // A hidden error card reads as no error even if the label still holds old text.
    return m_errorCard->isHidden() ? QString() : m_errorLabel->text();
}

bool HygieneLogTab::showsSpinner() const
{
    return !m_spinner->isHidden();
}

QList<QWidget *> HygieneLogTab::headerButtons() const
{
    QList<QWidget *> out;
    QHBoxLayout *row = m_card->titleRow();
    for (int i = 0; i < row->count(); ++i) {
        // Spacer items have no widget and are skipped, and so is the title, which leaves only the
        // buttons added after it.
        QWidget *w = row->itemAt(i)->widget();
        if (w && w != m_card->title())
            out.append(w);
    }
    return out;
}

void HygieneLogTab::addHeaderButton(const QString &label, const QString &icon, std::function<void()> onTap,
                                    const QString &objectName)
{
    QVTCardActionButton::Props props;
    props.onPressed = std::move(onTap);
    props.icon = icon;
    props.iconSize = 16;
    props.label = label;
    // The colours are read once, when the button is created; a later palette change does not
    // restyle it.
    props.style.foreground = primaryColor();
    props.style.border = borderColor();
    props.style.radius = 5;
    props.style.fontSize = 13;
    props.style.fontWeight = 500;
    auto *button = new QVTCardActionButton(props, m_card);
    button->setObjectName(objectName);
    m_card->titleRow()->addWidget(button);
}

void HygieneLogTab::addIconButton(const QString &icon, const QString &tooltip, std::function<void()> onTap,
                                  const QString &objectName)
{
    auto *button = new QToolButton(m_card);
    button->setObjectName(objectName);
    button->setIcon(QIcon(qvtIconPixmap(icon, primaryColor(), 16, devicePixelRatioF())));
    button->setIconSize(QSize(16, 16));
    // The 16 icon padded 8 across and 13 up and down.
    button->setFixedSize(16 + 2 * 8, 16 + 2 * 13);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton{border:1px solid %1;border-radius:5px;background:transparent;}"_s.arg(
        borderColor().name(QColor::HexArgb)));
    // The callback is moved into the connection and checked for emptiness on each click.
    connect(button, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    m_card->titleRow()->addWidget(button);
}

void HygieneLogTab::runThenReload(std::function<QCoro::Task<>()> dialog)
{
    qvtLaunch(logPagesRunThenReload(m_state, std::move(dialog)), "Saisie HACCP");
}

void HygieneLogTab::showState()
{
    // Loading is true only until the first load finishes, so later refreshes keep the table on
    // screen.
    const bool first = m_state->loading();
    m_spinner->setVisible(first);
    m_body->setVisible(!first);
    const QString error = m_state->error().trimmed();
    // Whitespace-only errors hide the card.
    m_errorCard->setVisible(!error.isEmpty());
    m_errorLabel->setText(m_state->error());
    const ThemePalette &palette = qvtThemeAt(this);
    const QString errorStyle = u"#hygieneLogError{background:%1;border:1px solid %2;border-radius:12px;margin-bottom:10px;}"_s
                                   .arg(palette.surface.name(QColor::HexArgb), borderColor().name(QColor::HexArgb));
    // The style sheet is reassigned only when the text differs, which avoids a restyle on every
    // change signal.
    if (m_errorCard->styleSheet() != errorStyle)
        m_errorCard->setStyleSheet(errorStyle);
    m_card->setColors(primaryColor(), mutedColor(), borderColor(), palette.surface);
    m_card->title()->setText(title());
    // Rows are read only after the first load, since the state has no result before then.
    if (!first) {
        m_card->table()->setRows(rows());
        m_card->relayoutTable();
    }
}

// ---- the six pages ----------------------------------------------------------------------------

namespace {

HygieneTableColumn logPagesColumn(const QString &header, qreal weight)
{
    return HygieneTableColumn{header, weight, false, false};
}

HygieneTableColumn logPagesLast(const QString &header, qreal weight, bool fixedPhoto = false)
{
    return HygieneTableColumn{header, weight, fixedPhoto, true};
}

HygieneTableCell logPagesOperator(const QVTHygieneOperatorFields &row)
{
    return HygieneTableCell::operatorName(row.operator_short, row.operator_raw);
}

// One table row per item, in the reply's order.
template<typename Entry, typename MakeRow>
QList<HygieneTableRow> logPagesRows(const QList<Entry> &items, MakeRow makeRow)
{
    QList<HygieneTableRow> out;
    out.reserve(items.size());
    for (const Entry &e : items)
        out.append(makeRow(e));
    return out;
}

} // namespace

HygieneTableCell HygieneLogTab::printCell(const QJsonObject &printData) const
{
    std::function<void()> print;
    // Empty print data give a button with no action. The callback reads onPrintLabel at tap time,
    // through a guarded state.
    if (!printData.isEmpty()) {
        QPointer<HygieneLogTabState> state(m_state);
        print = [state, printData] {
            if (state && state->config().onPrintLabel)
                state->config().onPrintLabel(printData);
        };
    }
    return HygieneTableCell::button(qvtFeatherName(0xE9C1), std::move(print));
}

HygieneTableCell HygieneLogTab::photoCell(const QVTHygienePhotoFields &row) const
{
    const HygieneLogPhotoCell photo{56, m_state->config().client, row.id, row.has_photo, mutedColor(), borderColor()};
    // The photo cell needs a non-const parent widget, hence the cast away from this const method.
    const TablePhotoCell cell = photo.cell(const_cast<HygieneLogTab *>(this));
    return HygieneTableCell::button(qvtFeatherName(0xE981), cell.onTap, u"Voir la photo"_s);
}

void HygieneLogTab::addHeaderButtons()
{
    // Pages without a new-entry label get no default button; pages with their own buttons override
    // this method.
    if (m_layout.newEntryLabel.isEmpty())
        return;
    QPointer<HygieneLogTab> self(this);
    addHeaderButton(m_layout.newEntryLabel, qvtFeatherName(0xE9BC), [self] {
        if (self)
            self->runThenReload(self->logState()->config().onNewEntry);
    }, u"hygieneNewEntryButton"_s);
}

TracabiliteTab::TracabiliteTab(HygieneLogConfig config, QWidget *parent)
    : HygieneLogPage(std::move(config), parent)
{
    build({u"Tracabilité"_s,
           {logPagesColumn(u"Produit"_s, 210), logPagesColumn(u"Lot / DLC"_s, 230), logPagesColumn(u"Employé"_s, 105),
            logPagesColumn(u"Temp."_s, 95), logPagesColumn(u"Fournisseur"_s, 145), logPagesColumn(u"Date"_s, 170),
            logPagesColumn(u"Statut"_s, 120), logPagesLast(u"Photo"_s, 70)},
           u"Aucune saisie pour cette période."_s});
}

QList<HygieneTableRow> TracabiliteTab::rows() const
{
    // The rows hold callbacks that can run after this call returns, so they capture a guarded
    // pointer to the tab.
    QPointer<TracabiliteTab> self(const_cast<TracabiliteTab *>(this));
    return logPagesRows(state()->result().items, [self](const QVTTracabiliteEntry &e) -> HygieneTableRow {
        const QString url = e.photo_url.trimmed();
        std::function<void()> open;
        // Without a photo URL the button is left with no action.
        if (!url.isEmpty())
            open = [self, url] {
                if (self)
                    self->openPhotoModal(url);
            };
        return {HygieneTableCell::strong(e.checkpoint), HygieneTableCell::plain(qvtTracabiliteLotText(e)),
                logPagesOperator(e), HygieneTableCell::plain(e.temperature_display),
                HygieneTableCell::plain(e.supplier), HygieneTableCell::plain(e.observed_at),
                HygieneTableCell::badge(e.status_label, e.status_tone, 30),
                HygieneTableCell::button(qvtFeatherName(0xE981), std::move(open), u"Voir la photo"_s)};
    });
}

void TracabiliteTab::addHeaderButtons()
{
    QPointer<TracabiliteTab> self(this);
    addHeaderButton(u"prendre une photo"_s, qvtFeatherName(0xE929), [self] {
        if (self)
            self->state()->openCaptureModal(self);
    }, u"hygieneCaptureButton"_s);
}

void TracabiliteTab::openPhotoModal(const QString &photoUrl)
{
    // With no client the base URL is empty and the photo is opened from the URL as given.
    const QString base = logState()->config().client ? logState()->config().client->baseUrl() : QString();
    qvtLaunch(qvtOpenTracabilitePhoto(this, photoUrl, base, borderColor(), mutedColor()), "Photo");
}

TemperaturesTab::TemperaturesTab(HygieneLogConfig config, QWidget *parent)
    : HygieneLogPage(std::move(config), parent)
{
    build({u"Températures"_s,
           {logPagesColumn(u"Équipement"_s, 200), logPagesColumn(u"Température"_s, 130),
            logPagesColumn(u"Cible"_s, 190), logPagesColumn(u"Employé"_s, 160), logPagesColumn(u"Date"_s, 170),
            logPagesColumn(u"Statut"_s, 130), logPagesLast(u"Photo"_s, 0, true)},
           u"Aucune donnée pour ce module."_s});
}

QList<HygieneTableRow> TemperaturesTab::rows() const
{
    return logPagesRows(state()->result().items, [this](const QVTTemperatureEntry &e) -> HygieneTableRow {
        return {HygieneTableCell::strong(e.checkpoint), HygieneTableCell::plain(e.temperature_display),
                HygieneTableCell::plain(e.target_label), logPagesOperator(e), HygieneTableCell::plain(e.observed_at),
                HygieneTableCell::badge(e.status_label, e.status_tone, 6), photoCell(e)};
    });
}

void TemperaturesTab::addHeaderButtons()
{
    QPointer<TemperaturesTab> self(this);
    addIconButton(qvtFeatherName(0xE9CF), u"Température à relever"_s, [self] {
        // Does nothing when the tab is gone or the config gives no equipment callback.
        if (!self || !self->logState()->config().onOpenEquipments)
            return;
        qvtLaunch(self->logState()->config().onOpenEquipments(), "Équipements");
    }, u"hygieneEquipmentsButton"_s);
    addHeaderButton(u"nouvelle saisie"_s, qvtFeatherName(0xE9BC), [self] {
        if (!self)
            return;
        // The slot callback is copied at tap time; logPagesNewReading handles an empty one.
        auto open = self->logState()->config().onNewEntryForSlot;
        self->runThenReload([open] { return logPagesNewReading(open); });
    }, u"hygieneNewEntryButton"_s);
}

ThermalHygieneTab::ThermalHygieneTab(HygieneLogConfig config, QWidget *parent)
    : HygieneLogPage(std::move(config), parent)
{
    // The title is left empty because this page takes its title from the state's kind.
    build({QString(),
           {logPagesColumn(u"Produit"_s, 200), logPagesColumn(u"Type"_s, 150), logPagesColumn(u"Commencé à"_s, 190),
            logPagesColumn(u"Terminé à"_s, 190), logPagesColumn(u"Durée"_s, 130), logPagesColumn(u"Employé"_s, 160),
            logPagesColumn(u"Statut"_s, 170), logPagesLast(u"Action"_s, 170)},
           u"Aucune donnée pour ce module."_s, u"nouvelle saisie"_s});
}

QString ThermalHygieneTab::title() const
{
    // Follows the kind of the current config, so setConfig can retitle the page at once.
    return state()->title();
}

QList<HygieneTableRow> ThermalHygieneTab::rows() const
{
    return logPagesRows(state()->result().items, [this](const QVTThermalEntry &e) -> HygieneTableRow {
        return {HygieneTableCell::strong(e.checkpoint), HygieneTableCell::plain(e.type_label),
                HygieneTableCell::plain(e.started_at), HygieneTableCell::plain(e.ended_at),
                HygieneTableCell::plain(e.duration_label), logPagesOperator(e),
                HygieneTableCell::badge(e.status_label, e.status_tone, 6), printCell(e.print_data)};
    });
}

EtiquetageDlcTab::EtiquetageDlcTab(HygieneLogConfig config, QWidget *parent)
    : HygieneLogPage(std::move(config), parent)
{
    build({u"Étiquetage DLC"_s,
           {logPagesColumn(u"Produit"_s, 200), logPagesColumn(u"Type"_s, 165), logPagesColumn(u"Lot / DLC"_s, 255),
            logPagesColumn(u"Employé"_s, 165), logPagesColumn(u"Date"_s, 170), logPagesLast(u"Action"_s, 120)},
           u"Aucune donnée pour ce module."_s, u"nouvelle saisie"_s});
}

QList<HygieneTableRow> EtiquetageDlcTab::rows() const
{
    return logPagesRows(state()->result().items, [this](const QVTDlcEntry &e) -> HygieneTableRow {
        return {HygieneTableCell::strong(e.checkpoint), HygieneTableCell::plain(e.type_label),
                HygieneTableCell::plain(e.lot_display), logPagesOperator(e), HygieneTableCell::plain(e.observed_at),
                printCell(e.print_data)};
    });
}

HygieneOilsTab::HygieneOilsTab(HygieneLogConfig config, QWidget *parent)
    : HygieneLogPage(std::move(config), parent)
{
    build({u"Changements d'huile"_s,
           {logPagesColumn(u"Poste"_s, 220), logPagesColumn(u"Action"_s, 280), logPagesColumn(u"Employé"_s, 170),
            logPagesColumn(u"Date"_s, 220), logPagesLast(u"Photo"_s, 0, true)},
           u"Aucun changement d'huile sur la période."_s, u"ajouter"_s});
}

QList<HygieneTableRow> HygieneOilsTab::rows() const
{
    return logPagesRows(state()->result().items, [this](const QVTOilEntry &e) -> HygieneTableRow {
        return {HygieneTableCell::strong(e.checkpoint), HygieneTableCell::plain(e.action_label), logPagesOperator(e),
                HygieneTableCell::plain(e.observed_at), photoCell(e)};
    });
}

HygieneCleaningTab::HygieneCleaningTab(HygieneLogConfig config, QWidget *parent)
    : HygieneLogPage(std::move(config), parent)
{
    build({u"Plan de nettoyage"_s,
           {logPagesColumn(u"Élément"_s, 320), logPagesColumn(u"Employé"_s, 180), logPagesColumn(u"Date"_s, 240),
            logPagesLast(u"Photo"_s, 0, true)},
           u"Aucun nettoyage sur la période."_s});
}

QList<HygieneTableRow> HygieneCleaningTab::rows() const
{
    return logPagesRows(state()->result().items, [this](const QVTCleaningEntry &e) -> HygieneTableRow {
        return {HygieneTableCell::strong(e.element), logPagesOperator(e), HygieneTableCell::plain(e.observed_at),
                photoCell(e)};
    });
}

void HygieneCleaningTab::addHeaderButtons()
{
    QPointer<HygieneCleaningTab> self(this);
    // The settings button gets no tooltip, unlike the equipment button on the temperatures page.
    addIconButton(qvtFeatherName(0xE9CF), QString(), [self] {
        if (self)
            qvtLaunch(self->state()->openSettingsModal(self), "Plan de nettoyage");
    }, u"hygieneCleaningSettingsButton"_s);
    addHeaderButton(u"nouvelle saisie"_s, qvtFeatherName(0xE9BC), [self] {
        // Both dialogs are launched detached; openAddModal itself refreshes the page after a save.
        if (self)
            qvtLaunch(self->state()->openAddModal(self), "Plan de nettoyage");
    }, u"hygieneNewEntryButton"_s);
}
