/*
 * Drives the "Nouvel étiquetage DLC" dialog, which records a new DLC either for one
 * finished-product lot or for a homemade product made from several lots.
 * DashboardEtiquetageDlcDialogState holds the kind, the two lot searches, the selection, both DLC
 * texts, the error and the saving flag, and emits changed after each edit.
 * DashboardEtiquetageDlcDialog rebuilds its suggestion rows, summary, chips and save button from
 * that state in showState. Typing starts a delayed lot search whose answer fills the results.
 * Saving validates, sends through qvtHygieneSaveRun, awaits the onSaved callback and then pops the
 * dialog with the server reply. qvtOpenEtiquetageDlcDialog yields that reply.
 */
#include "haccp/dashboard_etiquetage_dlc_dialog.h"

#include "client/api_exception.h"
#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/flow_layout.h"
#include "frame/icons.h"
#include "frame/period_dialogs.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/hygiene_input.h"
#include "haccp/hygiene_save.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QString dlcDialogField(const QJsonObject &record, QLatin1StringView key)
{
    return qvtString(record.value(key));
}

} // namespace

// ---- state -----------------------------------------------------------------------------------

DashboardEtiquetageDlcDialogState::DashboardEtiquetageDlcDialogState(QPointer<QVTMobileApiClient> client,
                                                                     std::function<QCoro::Task<>()> onSaved,
                                                                     QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_onSaved(std::move(onSaved))
    , m_singleTimer(new QTimer(this))
    , m_multiTimer(new QTimer(this))
{
    // Single-shot timers debounce the searches: each edit stops and restarts the timer, so only a
    // pause of searchDelay sends a request.
    m_singleTimer->setSingleShot(true);
    m_multiTimer->setSingleShot(true);
    connect(m_singleTimer, &QTimer::timeout, this, [this] {
        // The query is read when the timer fires, so it is the text after the last edit, not the
        // text that started the timer.
        qvtLaunch(runSearch(true, m_singleSearch.trimmed()), "Recherche de lot");
    });
    connect(m_multiTimer, &QTimer::timeout, this, [this] {
        qvtLaunch(runSearch(false, m_multiSearch.trimmed()), "Recherche de lot");
    });
}

void DashboardEtiquetageDlcDialogState::setKind(const QString &kind)
{
    // Any kind other than "homemade" becomes "finished". Both result lists are dropped, but the
    // selected lot, the chips and both DLC texts are kept across a switch.
    m_kind = kind == "homemade"_L1 ? u"homemade"_s : u"finished"_s;
    m_singleResults.clear();
    m_multiResults.clear();
    Q_EMIT changed();
}

void DashboardEtiquetageDlcDialogState::setSingleSearch(const QString &text)
{
    m_singleSearch = text;
    onSingleSearchChanged();
}

void DashboardEtiquetageDlcDialogState::setMultiSearch(const QString &text)
{
    m_multiSearch = text;
    onMultiSearchChanged();
}

void DashboardEtiquetageDlcDialogState::onSingleSearchChanged()
{
    // Only the finished kind searches a single lot. Under the other kind, a pending search is
    // cancelled and any stale results are cleared.
    if (m_kind != "finished"_L1) {
        m_singleTimer->stop();
        if (!m_singleResults.isEmpty()) {
            m_singleResults.clear();
            Q_EMIT changed();
        }
        return;
    }
    const QString q = m_singleSearch.trimmed();
    m_singleTimer->stop();
    if (m_selectedLot) {
        const QString lot = dlcDialogField(*m_selectedLot, "lot"_L1);
        // Text still equal to the picked lot, ignoring case and surrounding spaces, keeps the
        // selection. For example, picked "L12" and typed "l12 " keeps it, while "L123" drops it
        // and searches again.
        if (!lot.isEmpty() && lot.compare(q, Qt::CaseInsensitive) == 0) {
            if (!m_singleResults.isEmpty()) {
                m_singleResults.clear();
                Q_EMIT changed();
            }
            return;
        }
    }
    const bool hadSelection = m_selectedLot.has_value();
    m_selectedLot.reset();
    // Below two trimmed characters nothing is searched and the list empties. When a search is only
    // scheduled, changed is emitted only if a selection was just dropped, so the summary
    // disappears at once.
    if (q.size() >= 2) {
        m_singleTimer->start(searchDelay);
        if (hadSelection)
            Q_EMIT changed();
    } else {
        m_singleResults.clear();
        Q_EMIT changed();
    }
}

void DashboardEtiquetageDlcDialogState::onMultiSearchChanged()
{
    if (m_kind != "homemade"_L1) {
        m_multiTimer->stop();
        if (!m_multiResults.isEmpty()) {
            m_multiResults.clear();
            Q_EMIT changed();
        }
        return;
    }
    const QString q = m_multiSearch.trimmed();
    m_multiTimer->stop();
    // The homemade search has no selection to keep: each chosen lot becomes a chip and the field
    // is emptied.
    if (q.size() >= 2) {
        m_multiTimer->start(searchDelay);
    } else {
        m_multiResults.clear();
        Q_EMIT changed();
    }
}

QCoro::Task<> DashboardEtiquetageDlcDialogState::runSearch(bool single, QString query)
{
    QPointer self(this);
    // The sequence number is taken before the request. If a later search starts while this one
    // waits, its number no longer matches the counter and this answer is dropped.
    const int seq = single ? ++m_singleSearchSeq : ++m_multiSearchSeq;
    QList<QJsonObject> found;
    if (m_client) {
        try {
            // Any failure of the lot search, like a missing client, counts as no result rather
            // than an error shown to the user.
            auto pending = hygieneSearchLots(*m_client, query);
            found = co_await std::move(pending);
        } catch (...) {
            found.clear();
        }
    }
    // The state may be destroyed while the request is awaited, so nothing is touched after that.
    if (!self)
        co_return;
    if (seq != (single ? m_singleSearchSeq : m_multiSearchSeq)) {
        // searchAnswered is emitted even for a dropped answer, with false, so a listener can tell
        // that the request finished without changing the list.
        Q_EMIT searchAnswered(single, false); // a later search owns the list
        co_return;
    }
    (single ? m_singleResults : m_multiResults) = found;
    Q_EMIT changed();
    Q_EMIT searchAnswered(single, true);
}

void DashboardEtiquetageDlcDialogState::pickSingle(const QJsonObject &record)
{
    const QString lot = dlcDialogField(record, "lot"_L1);
    // A record without a lot cannot be selected or added, and the click is ignored.
    if (lot.isEmpty())
        return;
    m_selectedLot = record;
    // The field text is set before singleSearchReplaced updates the line edit. QLineEdit::setText
    // does not emit textEdited, so this does not re-enter setSingleSearch or drop the selection.
    m_singleSearch = lot;
    m_singleTimer->stop();
    m_singleResults.clear();
    m_error.clear();
    Q_EMIT singleSearchReplaced(lot);
    Q_EMIT changed();
}

void DashboardEtiquetageDlcDialogState::addMulti(const QJsonObject &record)
{
    const QString lot = dlcDialogField(record, "lot"_L1);
    if (lot.isEmpty())
        return;
    // A lot already present, compared ignoring case, is not added twice and leaves the search text
    // untouched.
    for (const QString &existing : std::as_const(m_selectedLots)) {
        if (existing.trimmed().compare(lot, Qt::CaseInsensitive) == 0)
            return;
    }
    m_selectedLots.append(lot);
    m_multiSearch.clear();
    m_multiTimer->stop();
    m_multiResults.clear();
    m_error.clear();
    Q_EMIT multiSearchCleared();
    Q_EMIT changed();
}

void DashboardEtiquetageDlcDialogState::removeLot(const QString &lot)
{
    // Removes every entry exactly equal to the chip's text. A chip always carries the stored
    // string, so its own entry is matched.
    m_selectedLots.removeAll(lot);
    Q_EMIT changed();
}

void DashboardEtiquetageDlcDialogState::setActiveDlcDate(const QDate &date)
{
    (m_kind == "homemade"_L1 ? m_multiDlc : m_singleDlc) = qvtDisplayDay(QDateTime(date, QTime(12, 0)));
    m_error.clear();
    Q_EMIT changed();
}

QDate DashboardEtiquetageDlcDialogState::activeDlcInitialDate(const QDate &today) const
{
    // The picker opens on the DLC already typed for the active kind. It opens on today when that
    // text does not parse.
    return parseDlcDate(m_kind == "homemade"_L1 ? m_multiDlc : m_singleDlc).value_or(today);
}

QString DashboardEtiquetageDlcDialogState::recordText(const QJsonObject &record)
{
    const QString label = dlcDialogField(record, "label"_L1);
    if (!label.isEmpty())
        return label;
    // Without a label, a row reads lot then checkpoint, for example "A1 • Pizza". A missing part
    // leaves its side of the separator empty.
    return dlcDialogField(record, "lot"_L1) + u" • "_s + dlcDialogField(record, "checkpoint"_L1);
}

QString DashboardEtiquetageDlcDialogState::selectionSummary() const
{
    if (!m_selectedLot)
        return {};
    QStringList parts;
    const QString lot = dlcDialogField(*m_selectedLot, "lot"_L1);
    const QString product = dlcDialogField(*m_selectedLot, "checkpoint"_L1);
    const QString dlc = dlcDialogField(*m_selectedLot, "dlc"_L1);
    // Blank parts are skipped. For example, a record with a lot and a dlc but no checkpoint gives
    // two parts: the lot, then "DLC: " followed by the dlc.
    if (!lot.isEmpty())
        parts.append(lot);
    if (!product.isEmpty())
        parts.append(product);
    if (!dlc.isEmpty())
        parts.append(u"DLC: "_s + dlc);
    return parts.join(u" • "_s);
}

QCoro::Task<> DashboardEtiquetageDlcDialogState::save()
{
    // A save already in flight ignores further calls. The save button also loses its tap handler
    // while saving.
    if (m_saving)
        co_return;
    const bool homemade = m_kind == "homemade"_L1;
    const QString dlc = normalizeDlc(homemade ? m_multiDlc : m_singleDlc);
    // Checks run in order: the DLC first, then the lot or the homemade name. Only the first
    // failure is shown.
    if (!isValidDlc(dlc)) {
        m_error = u"Nouvelle DLC invalide (JJ/MM/AAAA)."_s;
        Q_EMIT changed();
        co_return;
    }
    QString product;
    QString lot;
    QStringList lots;
    // A finished product sends one lot and no lot list. A homemade product sends its name, its
    // chip lots (possibly none) and an empty lot.
    if (!homemade) {
        lot = m_selectedLot ? dlcDialogField(*m_selectedLot, "lot"_L1) : QString();
        if (lot.isEmpty()) {
            m_error = u"Sélectionnez un lot depuis la liste."_s;
            Q_EMIT changed();
            co_return;
        }
        product = dlcDialogField(*m_selectedLot, "checkpoint"_L1);
    } else {
        product = m_homemadeName.trimmed();
        if (product.isEmpty()) {
            m_error = u"Nom du produit fait maison obligatoire."_s;
            Q_EMIT changed();
            co_return;
        }
        lots = m_selectedLots;
    }
    QPointer self(this);
    auto sending = qvtHygieneSaveRun(
        this, m_saving, m_error, m_client,
        [&](QVTMobileApiClient &client) { return hygieneSaveDlcLabel(client, m_kind, product, dlc, lot, lots); },
        u"Impossible d’enregistrer."_s, HygieneBlankRefusal::AsSent);
    // No reply means the save did not succeed, and onSaved is not run.
    const std::optional<QJsonObject> reply = co_await std::move(sending);
    if (!self || !reply)
        co_return;
    // onSaved is awaited before saved is emitted, so the caller's follow-up finishes before the
    // dialog closes.
    if (m_onSaved) {
        auto after = m_onSaved();
        co_await std::move(after);
    }
    if (!self)
        co_return;
    // The reply becomes the dialog's result through qvtPopDialog in the screen.
    Q_EMIT saved(*reply);
}

// ---- screen ------------------------------------------------------------------------------------

namespace {

QLabel *dlcDialogCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, 13, 600));
    label->setStyleSheet(u"color:%1;"_s.arg(KitColor::navy.name()));
    return label;
}

QLineEdit *dlcDialogEdit(const QString &hint, const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    // The height lives in the style sheet: the application sheet's own
    // min-height would otherwise replace a minimum set on the widget.
    edit->setStyleSheet(u"QLineEdit{background:%1;color:%2;border:none;border-radius:6px;padding:0 10px;min-height:38px;"
                        "%3}"_s.arg(KitColor::paleFill.name(), KitColor::navy.name(), qvtKitSelectionCss()));
    return edit;
}

// A read-only DLC field that opens the date picker when pressed.
class DlcDialogDateField : public QLineEdit
{
public:
    DlcDialogDateField(std::function<void()> onPress, QWidget *parent)
        : QLineEdit(parent)
        , m_onPress(std::move(onPress))
    {
        setReadOnly(true);
        setPlaceholderText(u"JJ/MM/AAAA"_s);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(u"QLineEdit{background:%1;color:%2;border:none;border-radius:6px;padding:0 34px 0 10px;min-height:38px;"
                      "%3}"_s.arg(KitColor::paleFill.name(), KitColor::navy.name(), qvtKitSelectionCss()));
        auto *icon = new QToolButton(this);
        icon->setIcon(QIcon(qvtIconPixmap(qvtFeatherName(0xE927), KitColor::navy, 16)));
        icon->setStyleSheet(u"QToolButton{border:none;background:transparent;}"_s);
        icon->setCursor(Qt::PointingHandCursor);
        QObject::connect(icon, &QToolButton::clicked, this, [this] { m_onPress(); });
        m_icon = icon;
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base handler runs first so the field still gets focus. Any press, not only one on
        // the icon, opens the picker.
        QLineEdit::mousePressEvent(event);
        m_onPress();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        // Keeps the 24-pixel icon 30 pixels from the right edge and vertically centred. The
        // 34-pixel right padding in the style sheet keeps the text clear of it.
        m_icon->setGeometry(width() - 30, (height() - 24) / 2, 24, 24);
    }

private:
    std::function<void()> m_onPress;
    QToolButton *m_icon = nullptr;
};

QCoro::Task<> dlcDialogPickDate(QPointer<DashboardEtiquetageDlcDialog> dialog)
{
    if (!dialog)
        co_return;
    // The state pointer is taken before awaiting, because the dialog and its state may be
    // destroyed while the picker is open.
    QPointer<DashboardEtiquetageDlcDialogState> state(dialog->state());
    const QDate initial = state->activeDlcInitialDate(QDate::currentDate());
    auto picking = qvtPeriodDatePicker()(dialog, initial);
    const std::optional<QDate> picked = co_await std::move(picking);
    // A cancelled picker, or a dialog closed meanwhile, leaves the DLC unchanged.
    if (!dialog || !state || !picked)
        co_return;
    state->setActiveDlcDate(*picked);
}

} // namespace

DashboardEtiquetageDlcDialog::DashboardEtiquetageDlcDialog(QPointer<QVTMobileApiClient> client,
                                                           std::function<QCoro::Task<>()> onSaved, QWidget *parent)
    : QWidget(parent)
    , m_state(new DashboardEtiquetageDlcDialogState(std::move(client), std::move(onSaved), this))
{
    setObjectName(u"etiquetageDlcDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPointer<DashboardEtiquetageDlcDialog> self(this);
    QPointer<DashboardEtiquetageDlcDialogState> state(m_state);

    column->addWidget(dlcDialogCaption(u"Type de produit"_s, this));
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(8);
    // The lambda captures the dialog through a QPointer, so a tap arriving after the dialog is
    // gone does nothing.
    const auto kindButton = [&](const QString &key, const QString &label, const QString &name) {
        SolidSiteBtn::Props props;
        props.label = label;
        props.fontSize = 14;
        props.onTap = [self, key] {
            if (!self)
                return;
            self->setFocus();
            self->m_state->setKind(key);
        };
        auto *button = new SolidSiteBtn(props, this);
        button->setObjectName(name);
        kinds->addWidget(button, 1);
        return button;
    };
    m_finishedKind = kindButton(u"finished"_s, u"Produit fini"_s, u"dlcKindFinished"_s);
    m_homemadeKind = kindButton(u"homemade"_s, u"Produit fait maison"_s, u"dlcKindHomemade"_s);
    column->addLayout(kinds);

    const auto dateField = [self](const QString &name, QWidget *parent) {
        auto *field = new DlcDialogDateField([self] {
            if (self)
                self->pickDlc();
        }, parent);
        field->setObjectName(name);
        return field;
    };
    // The holder's layout is reused later: fillSuggestions adds its scroll area through
    // host->layout().
    const auto holder = [](QWidget *parent) {
        auto *w = new QWidget(parent);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        return w;
    };

    m_finishedBox = holder(this);
    QLayout *finished = m_finishedBox->layout();
    finished->addWidget(dlcDialogCaption(u"Rechercher le lot à étiqueter"_s, m_finishedBox));
    m_singleSearch = dlcDialogEdit(u"Tapez au moins 2 caractères"_s, u"dlcSingleSearch"_s, m_finishedBox);
    finished->addWidget(m_singleSearch);
    m_singleResults = holder(m_finishedBox);
    finished->addWidget(m_singleResults);
    m_summary = new QLabel(m_finishedBox);
    m_summary->setObjectName(u"dlcSelection"_s);
    m_summary->setWordWrap(true);
    m_summary->setStyleSheet(u"QLabel{background:%1;color:%2;border-radius:6px;padding:8px 10px;}"_s.arg(
        KitColor::paleFill.name(), KitColor::navy.name()));
    finished->addWidget(m_summary);
    finished->addWidget(dlcDialogCaption(u"Nouvelle DLC"_s, m_finishedBox));
    m_singleDate = dateField(u"dlcSingleDate"_s, m_finishedBox);
    finished->addWidget(m_singleDate);
    column->addWidget(m_finishedBox);

    m_homemadeBox = holder(this);
    QLayout *homemade = m_homemadeBox->layout();
    homemade->addWidget(dlcDialogCaption(u"Nom du produit fait maison"_s, m_homemadeBox));
    m_name = dlcDialogEdit(u"Ex: Lasagnes maison"_s, u"dlcHomemadeName"_s, m_homemadeBox);
    homemade->addWidget(m_name);
    homemade->addWidget(dlcDialogCaption(u"Ajouter les lots présents"_s, m_homemadeBox));
    m_multiSearch = dlcDialogEdit(u"Tapez au moins 2 caractères"_s, u"dlcMultiSearch"_s, m_homemadeBox);
    homemade->addWidget(m_multiSearch);
    m_multiResults = holder(m_homemadeBox);
    homemade->addWidget(m_multiResults);
    m_chips = new QWidget(m_homemadeBox);
    m_chips->setObjectName(u"dlcChips"_s);
    auto *flow = new QVTFlowLayout({.gap = 8, .rowGap = 8, .clampWidth = true}, m_chips);
    flow->setContentsMargins(0, 0, 0, 0);
    homemade->addWidget(m_chips);
    homemade->addWidget(dlcDialogCaption(u"Nouvelle DLC"_s, m_homemadeBox));
    m_multiDate = dateField(u"dlcMultiDate"_s, m_homemadeBox);
    homemade->addWidget(m_multiDate);
    column->addWidget(m_homemadeBox);

    const HygieneSaveFooter foot = qvtAddHygieneSaveFooter(column, this, u"dlcError"_s, u"dlcSave"_s);
    m_error = foot.error;
    m_save = foot.save;

    // textEdited fires only for user edits, never for setText or clear. The two signals below can
    // therefore update the fields without looping back into the state.
    connect(m_singleSearch, &QLineEdit::textEdited, m_state, &DashboardEtiquetageDlcDialogState::setSingleSearch);
    connect(m_multiSearch, &QLineEdit::textEdited, m_state, &DashboardEtiquetageDlcDialogState::setMultiSearch);
    connect(m_name, &QLineEdit::textEdited, m_state, &DashboardEtiquetageDlcDialogState::setHomemadeName);
    connect(m_state, &DashboardEtiquetageDlcDialogState::singleSearchReplaced, m_singleSearch, &QLineEdit::setText);
    connect(m_state, &DashboardEtiquetageDlcDialogState::multiSearchCleared, m_multiSearch, &QLineEdit::clear);
    connect(m_state, &DashboardEtiquetageDlcDialogState::changed, this, &DashboardEtiquetageDlcDialog::showState);
    connect(m_state, &DashboardEtiquetageDlcDialogState::saved, this,
            [this](const QJsonObject &reply) { qvtPopDialog(this, QVariant(reply)); });
    // The first showState call sets the initial visibility, button colours and save handler before
    // the dialog is shown.
    showState();
}

void DashboardEtiquetageDlcDialog::pickDlc()
{
    setFocus();
    qvtLaunch(dlcDialogPickDate(this), "Date DLC");
}

void DashboardEtiquetageDlcDialog::fillSuggestions(QWidget *host, const QList<QJsonObject> &records, bool single)
{
    // Old rows are hidden at once but deleted later. The click that triggers this rebuild can come
    // from one of these rows, and deleting it inside its own clicked handler would not be allowed.
    for (QWidget *old : host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    host->setVisible(!records.isEmpty());
    if (records.isEmpty())
        return;
    auto *scroll = new QScrollArea(host);
    scroll->setObjectName(single ? u"dlcSingleResults"_s : u"dlcMultiResults"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea{background:#FFFFFF;border:1px solid %1;border-radius:6px;}"_s.arg(
        qvtAlpha(KitColor::navy, 0.12).name(QColor::HexArgb)));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    QPointer<DashboardEtiquetageDlcDialogState> state(m_state);
    for (const QJsonObject &record : records) {
        auto *row = new QToolButton(list);
        row->setObjectName(u"dlcResult"_s);
        row->setText(DashboardEtiquetageDlcDialogState::recordText(record));
        row->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setMinimumHeight(34);
        row->setStyleSheet(u"QToolButton{border:none;border-bottom:1px solid %1;text-align:left;padding:0 10px;color:%2;background:#FFFFFF;}"_s
                               .arg(qvtAlpha(KitColor::navy, 0.08).name(QColor::HexArgb), KitColor::navy.name()));
        // The record is captured by value, so the row still acts on it after the state has
        // replaced its result list.
        connect(row, &QToolButton::clicked, this, [state, record, single] {
            if (!state)
                return;
            if (single)
                state->pickSingle(record);
            else
                state->addMulti(record);
        });
        rows->addWidget(row);
    }
    scroll->setWidget(list);
    scroll->setMaximumHeight(150);
    // The list grows with its rows up to 150 pixels, then scrolls. For example, 3 records give 3 ×
    // 34 + 2 = 104, while 5 records would give 172 and are held at 150.
    scroll->setMinimumHeight(std::min<int>(150, int(records.size()) * 34 + 2));
    host->layout()->addWidget(scroll);
}

void DashboardEtiquetageDlcDialog::fillChips()
{
    QLayout *flow = m_chips->layout();
    // Each layout item is taken and deleted, and its widget is deferred the same way as the
    // suggestion rows. A chip may be the sender of the click that removes it.
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QStringList lots = m_state->selectedLots();
    m_chips->setVisible(!lots.isEmpty());
    QPointer<DashboardEtiquetageDlcDialogState> state(m_state);
    for (const QString &lot : lots) {
        auto *chip = new QToolButton(m_chips);
        chip->setObjectName(u"dlcChip"_s);
        chip->setText(lot);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The right-to-left direction puts the icon after the lot text.
        chip->setLayoutDirection(Qt::RightToLeft);
        chip->setIcon(QIcon(qvtIconPixmap(qvtFeatherName(0xEA12), KitColor::navy, 14)));
        chip->setFixedHeight(30);
        chip->setStyleSheet(u"QToolButton{background:%1;color:%2;border:none;border-radius:6px;padding:0 8px;}"_s.arg(
            KitColor::paleFill.name(), KitColor::navy.name()));
        connect(chip, &QToolButton::clicked, this, [state, lot] {
            if (state)
                state->removeLot(lot);
        });
        flow->addWidget(chip);
    }
}

void DashboardEtiquetageDlcDialog::showState()
{
    DashboardEtiquetageDlcDialogState *s = m_state;
    const bool finished = s->kind() == "finished"_L1;
    for (SolidSiteBtn *button : {m_finishedKind, m_homemadeKind}) {
        SolidSiteBtn::Props props = button->props();
        // Exactly one kind button is drawn as active: the finished button when the kind is
        // finished, the homemade button otherwise.
        const bool active = (button == m_finishedKind) == finished;
        props.background = active ? KitColor::ink : KitColor::paleFill;
        props.textColor = active ? KitColor::white : KitColor::navy;
        button->setProps(props);
    }
    m_finishedBox->setVisible(finished);
    m_homemadeBox->setVisible(!finished);
    // Each suggestion area is filled only for its own kind, so results left over from the other
    // kind are never shown.
    fillSuggestions(m_singleResults, finished ? s->singleResults() : QList<QJsonObject>(), true);
    fillSuggestions(m_multiResults, finished ? QList<QJsonObject>() : s->multiResults(), false);
    const QString summary = s->selectionSummary();
    m_summary->setText(summary);
    m_summary->setVisible(!summary.isEmpty());
    fillChips();
    m_singleDate->setText(s->singleDlc());
    m_multiDate->setText(s->multiDlc());
    m_error->setText(s->error());
    m_error->setVisible(!s->error().isEmpty());
    SolidSiteBtn::Props save = m_save->props();
    save.loading = s->saving();
    QPointer<DashboardEtiquetageDlcDialogState> state(s);
    // While saving, the button has no tap handler and shows its loading state.
    save.onTap = s->saving() ? std::function<void()>() : std::function<void()>([state] {
        if (state)
            qvtLaunch(state->save(), "Étiquetage DLC");
    });
    m_save->setProps(save);
}

QCoro::Task<std::optional<QJsonObject>> qvtOpenEtiquetageDlcDialog(QWidget *context,
                                                                  QPointer<QVTMobileApiClient> client,
                                                                  std::function<QCoro::Task<>()> onSaved)
{
    QPointer<QWidget> where(context);
    if (!where)
        co_return std::nullopt;
    auto pending = qvtShowBlurDialog(where, [client, onSaved](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Nouvel étiquetage DLC"_s;
        props.maxWidth = 640;
        props.maxHeight = 760;
        props.liftFooter = false;
        // The form is created without a parent and handed to WhiteSiteDialog as its child.
        props.child = new DashboardEtiquetageDlcDialog(client, onSaved);
        return new WhiteSiteDialog(props, route);
    });
    const std::optional<QVariant> result = co_await std::move(pending);
    // Closing the dialog any other way than a successful save yields no value or a non-object
    // value, and both are reported as nullopt.
    if (!result || !result->canConvert<QJsonObject>())
        co_return std::nullopt;
    co_return result->value<QJsonObject>();
}
