/*
 * Builds the two side-sheet editors of the options page, one for an option group and one for an
 * option, and the coroutines that open them and report whether a save went through. Each editor
 * keeps its values in members, and one method (rebuild or refresh) pushes them into the fields,
 * the error line and the buttons' enabled state after every change. Picker fields read their items
 * at each tap and write back through setters. A save checks the fields, posts a form through
 * postInventoryAjax and, on success, pops the sheet with true. The option editor also owns an
 * InventoryUberLinksModel, which loads Uber brands and their items on the editor's first show and
 * turns the chosen links into JSON for the save form.
 */
#include "inventory_option_editors.h"

#include "catalogue/inventory_options_state.h"
#include "catalogue/inventory_records.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "frame/modal_select.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QString editorsErrorStyle()
{
    return u"QLabel { color: #FF6961; border: 1px solid #FF6961; background: rgba(255,105,97,26);"
           " border-radius: 8px; padding: 8px; }"_s;
}

// filled gives the dark submit style; otherwise the button is outlined in red, as the cancel
// button is.
QPushButton *editorsButton(const QString &text, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setStyleSheet(filled ? u"QPushButton { color: white; background: #111929; border: none; border-radius: 8px;"
                              " padding: 10px; } QPushButton:disabled { background: rgba(17,25,41,120); }"_s
                            : u"QPushButton { color: #FF6961; border: 1.5px solid #FF6961; border-radius: 8px;"
                              " background: transparent; padding: 10px; }"_s);
    return b;
}

// Opens the kit's picker over the editor; the choice goes to apply while
// the editor lives.
QCoro::Task<> editorsPick(QPointer<QWidget> editor, QList<QVTModalSelectItem> items, QVariant current,
                          std::function<void(const QVariant &)> apply)
{
    // The picker is started before the await; apply runs only if a value came back and the editor
    // still exists.
    auto picked = openInventorySelectPicker(editor, std::move(current), std::move(items));
    const auto value = co_await std::move(picked);
    if (editor && value)
        apply(*value);
}

// A select field whose tap opens the picker with the items and the current
// value of that moment (none: no picker).
InventoryModalSelectField *editorsPickerField(QWidget *editor, std::function<QList<QVTModalSelectItem>()> items,
                                              std::function<QVariant()> current,
                                              std::function<void(const QVariant &)> apply, const char *what,
                                              const QString &shown = {}, QWidget *parent = nullptr)
{
    // items and current are called at each tap, not when the field is built, so the list and the
    // marked value follow later changes. The QPointer check keeps a tap after the editor is gone
    // from launching anything.
    QPointer<QWidget> self(editor);
    return new InventoryModalSelectField(
        [self, items, current, apply, what] {
            if (self)
                qvtLaunch(editorsPick(self, items(), current(), apply), what);
        },
        shown, {}, parent);
}

// The error line and the footer under an editor's fields: "Annuler" closes
// the sheet with false, the submit button ("Modifier" for a record read,
// else "Ajouter") runs submit.
struct EditorsFooter
{
    QLabel *errorBox = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *submit = nullptr;
};

// The stretch goes between the error line and the buttons, so the buttons sit at the bottom of the
// column.
EditorsFooter editorsFooter(QWidget *editor, QVBoxLayout *column, bool existing, std::function<void()> submit)
{
    EditorsFooter out;
    out.errorBox = new QLabel(editor);
    out.errorBox->setObjectName(u"inventory-editor-error"_s);
    out.errorBox->setWordWrap(true);
    out.errorBox->setStyleSheet(editorsErrorStyle());
    column->addWidget(out.errorBox);
    column->addStretch(1);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    out.cancel = editorsButton(u"Annuler"_s, false, editor);
    out.submit = editorsButton(existing ? u"Modifier"_s : u"Ajouter"_s, true, editor);
    QPointer<QWidget> self(editor);
    // Cancel pops with false, which both run functions read as "not saved".
    QObject::connect(out.cancel, &QPushButton::clicked, editor, [self] {
        if (self)
            qvtPopDialog(self, QVariant(false));
    });
    QObject::connect(out.submit, &QPushButton::clicked, editor, std::move(submit));
    footer->addWidget(out.cancel, 1);
    footer->addWidget(out.submit, 1);
    column->addLayout(footer);
    return out;
}

// Any mode other than "today" or "indefinite", including "", is shown as "Disponible".
QString editorsModeLabel(const QString &mode)
{
    if (mode == u"today")
        return u"Indisponible aujourd'hui"_s;
    if (mode == u"indefinite")
        return u"Indisponible"_s;
    return u"Disponible"_s;
}

} // namespace

// Keeps only digits, dots and commas, turning commas into dots, so "12,5 €" gives "12.5". The
// result is then cut to 6 characters and must pass qvtMoneyInputPattern. A rejected edit gives
// nullopt, and the caller then restores the previous text.
std::optional<QString> inventoryPriceFilter(const QString &edited)
{
    QString out;
    for (QChar c : edited) {
        if (c.isDigit() || c == u'.' || c == u',')
            out += c == u',' ? u'.' : c;
    }
    // Two decimal separators reject the edit outright, instead of the second one being dropped.
    if (out.count(u'.') > 1)
        return std::nullopt;
    out = out.left(6);
    // What remains is a typed amount: it passes the one amount rule.
    if (!qvtMoneyInputPattern().match(out).hasMatch())
        return std::nullopt;
    return out;
}

// ---- links ---------------------------------------------------------------------------

InventoryUberLinksModel::InventoryUberLinksModel(QObject *parent)
    : QObject(parent)
{
}

// There is one entry per brand: a second call for the same brand replaces its id and name and
// keeps its place in the list.
void InventoryUberLinksModel::setStored(const QString &brand, const QString &id, const QString &name)
{
    for (auto &entry : stored) {
        if (entry.first == brand) {
            entry.second = {id, name};
            return;
        }
    }
    stored.append({brand, {id, name}});
}

// Runs only once per model, because started is set here and never cleared. Brands are fetched and
// filtered to those with a uuid and platform "uber". Each kept brand's items are then read one
// after another. An item read that fails leaves that brand with an empty list and does not fail
// the load. Only a failed brand list sets listFailed.
QCoro::Task<> InventoryUberLinksModel::load(BrandsProvider brandsProvider, ItemsReader reader)
{
    if (started)
        co_return;
    started = true;
    QPointer self(this);
    loading = true;
    error.clear();
    Q_EMIT changed();
    QList<InventoryBrand> kept;
    QString failure;
    bool failed = false;
    try {
        // A missing provider is handled like a failed brand list.
        if (!brandsProvider)
            throw QVTApiException(u"Erreur chargement Uber"_s);
        auto pending = brandsProvider();
        const QList<InventoryBrand> all = co_await std::move(pending);
        for (const InventoryBrand &b : all) {
            if (!b.uuid.trimmed().isEmpty() && b.platform.trimmed().toLower() == u"uber")
                kept.append(b);
        }
    } catch (const QVTApiException &e) {
        failed = true;
        failure = e.message;
    } catch (...) {
        failed = true;
        failure = u"Erreur chargement Uber"_s;
    }
    // The await can outlive the model; if it is gone, stop without touching any member.
    if (!self)
        co_return;
    if (failed) {
        listFailed = true;
        error = failure;
        loading = false;
        Q_EMIT changed();
        co_return;
    }
    // Items are keyed by the trimmed uuid, the same key that chosenId, chosenName and choicesFor
    // use.
    QHash<QString, QList<InventoryBrandProduct>> read;
    for (const InventoryBrand &b : kept) {
        QList<InventoryBrandProduct> list;
        try {
            auto pending = reader(b.uuid.trimmed());
            const QList<QJsonObject> maps = co_await std::move(pending);
            for (const QJsonObject &m : maps) {
                if (const auto item = InventoryBrandProduct::fromMap(m))
                    list.append(*item);
            }
        } catch (...) {
            // One brand's failure only empties its own list; the other brands still load.
            list.clear();
        }
        if (!self)
            co_return;
        read.insert(b.uuid.trimmed(), list);
    }
    brands = kept;
    items = read;
    // Stored links become the initial choices only for brands that are still listed; links for
    // other brands stay in stored alone.
    for (const InventoryBrand &b : kept) {
        for (const auto &entry : stored) {
            if (entry.first != b.uuid.trimmed())
                continue;
            if (!entry.second.first.isEmpty())
                chosenId.insert(entry.first, entry.second.first);
            if (!entry.second.second.isEmpty())
                chosenName.insert(entry.first, entry.second.second);
        }
    }
    loading = false;
    Q_EMIT changed();
}

// The first choice is always ("", noneLabel). Each item is listed with its id as the label when
// its name is blank.
QList<QPair<QString, QString>> InventoryUberLinksModel::choicesFor(const QString &brandUuid,
                                                                    const QString &noneLabel) const
{
    QList<QPair<QString, QString>> out{{QString(), noneLabel}};
    bool found = false;
    const QString chosen = chosenId.value(brandUuid);
    for (const InventoryBrandProduct &item : items.value(brandUuid)) {
        out.append({item.id, item.nom.trimmed().isEmpty() ? item.id : item.nom});
        found = found || item.id == chosen;
    }
    // A chosen id no longer among the brand's items is added with its stored name, or the id
    // itself, so the current link stays visible and can be picked again.
    if (!chosen.isEmpty() && !found) {
        const QString name = chosenName.value(brandUuid);
        out.append({chosen, name.trimmed().isEmpty() ? chosen : name});
    }
    return out;
}

// An empty or blank value clears the link. Otherwise the id is set and the name is taken from the
// brand's items; an id not found there keeps the name stored before.
void InventoryUberLinksModel::choose(const QString &brandUuid, const QString &value)
{
    const QString v = value.trimmed();
    if (v.isEmpty()) {
        chosenId.remove(brandUuid);
        chosenName.remove(brandUuid);
    } else {
        chosenId.insert(brandUuid, v);
        for (const InventoryBrandProduct &item : items.value(brandUuid)) {
            if (item.id == v) {
                chosenName.insert(brandUuid, item.nom);
                break;
            }
        }
    }
    Q_EMIT changed();
}

// idKey and nameKey name the form's fields; the option editor passes "option_id" and "option_nom".
QJsonArray InventoryUberLinksModel::linksJson(const QString &idKey, const QString &nameKey) const
{
    QJsonArray out;
    if (listFailed) {
        // The brands could not be listed: what was linked stays linked.
        for (const auto &entry : stored) {
            if (entry.first.isEmpty() || entry.second.first.isEmpty())
                continue;
            out.append(QJsonObject{{u"brand_uuid"_s, entry.first},
                                   {idKey, entry.second.first},
                                   {nameKey, entry.second.second.trimmed().isEmpty() ? entry.second.first
                                                                                     : entry.second.second.trimmed()}});
        }
        return out;
    }
    // Only listed brands with a chosen id are sent, and a blank name falls back to the id.
    for (const InventoryBrand &b : brands) {
        const QString uuid = b.uuid.trimmed();
        const QString id = chosenId.value(uuid).trimmed();
        if (uuid.isEmpty() || id.isEmpty())
            continue;
        const QString name = chosenName.value(uuid).trimmed();
        out.append(QJsonObject{{u"brand_uuid"_s, uuid}, {idKey, id}, {nameKey, name.isEmpty() ? id : name}});
    }
    return out;
}

// ---- group editor ----------------------------------------------------------------------

InventoryGroupEditor::InventoryGroupEditor(InventoryOptionsTabState *state, std::optional<InventoryOptionGroup> group,
                                           QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_group(group)
{
    setObjectName(u"inventory-group-editor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(4);
    column->addWidget(inventoryModalHeader(this, group ? u"Modifier un groupe d'options"_s
                                                       : u"Ajouter un groupe d'options"_s));
    column->addWidget(inventoryModalLabel(u"Nom"_s));
    m_name = new QLineEdit(this);
    m_name->setMaxLength(190);
    inventoryModalInputDecoration(m_name);
    column->addWidget(m_name);
    column->addWidget(inventoryModalLabel(u"Nom interne"_s));
    m_internal = new QLineEdit(this);
    m_internal->setMaxLength(120);
    inventoryModalInputDecoration(m_internal);
    column->addWidget(m_internal);
    column->addWidget(inventoryModalLabel(u"Type"_s));
    QPointer<InventoryGroupEditor> self(this);
    // The values 1, 3 and 2 are the type codes sent as "type". Only type 2 shows the maximum field
    // and sends max_choices.
    m_typeField = editorsPickerField(
        this,
        [] {
            return QList<QVTModalSelectItem>{{QVariant(qint64(1)), u"Choix unique"_s, {}},
                                             {QVariant(qint64(3)), u"Choix multiple sans quantité"_s, {}},
                                             {QVariant(qint64(2)), u"Choix multiples avec quantités"_s, {}}};
        },
        [this] { return QVariant(m_type); }, [this](const QVariant &value) { setType(value.toLongLong()); },
        "group type picker", QString(), this);
    column->addWidget(m_typeField);
    m_maximumBox = new QWidget(this);
    auto *maxColumn = new QVBoxLayout(m_maximumBox);
    maxColumn->setContentsMargins(0, 0, 0, 0);
    maxColumn->setSpacing(4);
    maxColumn->addWidget(inventoryModalLabel(u"Nombre maximum de choix"_s));
    // Starts at 2. The validator admits only digits, so a sign or decimal can't be typed, but an
    // empty field can.
    m_maximum = new QLineEdit(u"2"_s, m_maximumBox);
    m_maximum->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d*"_s), m_maximum));
    inventoryModalInputDecoration(m_maximum);
    maxColumn->addWidget(m_maximum);
    column->addWidget(m_maximumBox);
    column->addWidget(inventoryModalLabel(u"Obligatoire ?"_s));
    m_toggles = new QWidget(this);
    // m_toggles' layout is emptied and refilled by each rebuild.
    new QVBoxLayout(m_toggles);
    m_toggles->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_toggles);
    const EditorsFooter footer = editorsFooter(this, column, group.has_value(), [self] {
        if (self)
            qvtLaunch(self->save(), "group save");
    });
    m_errorBox = footer.errorBox;
    m_cancel = footer.cancel;
    m_submit = footer.submit;
    // A group passed by the page prefills the fields. max_choices is copied only for type 2, so
    // other types leave the default "2" in place.
    if (group) {
        m_name->setText(group->nom);
        m_internal->setText(group->nom_interne);
        m_type = group->type;
        if (group->type == 2)
            m_maximum->setText(QString::number(group->max_choices));
        m_required = group->obligatoire;
        m_editOnly = group->edit_only;
    }
    rebuild();
}

// Overwrites the page's values with a fresh read from the server; runInventoryGroupEditor calls it
// right after construction.
void InventoryGroupEditor::applyRead(const InventoryOptionGroup &read)
{
    m_name->setText(read.nom);
    m_internal->setText(read.nom_interne);
    m_type = read.type;
    if (read.type == 2)
        m_maximum->setText(QString::number(read.max_choices));
    m_required = read.obligatoire;
    m_editOnly = read.edit_only;
    rebuild();
}

void InventoryGroupEditor::setType(qint64 type)
{
    m_type = type;
    rebuild();
}

bool InventoryGroupEditor::maximumShown() const
{
    return !m_maximumBox->isHidden();
}

void InventoryGroupEditor::toggleRequired()
{
    m_required = !m_required;
    rebuild();
}

void InventoryGroupEditor::toggleEditOnly()
{
    m_editOnly = !m_editOnly;
    rebuild();
}

// Runs after every change. The two toggles are rebuilt each time so they show m_required and
// m_editOnly. Since rebuild is called from a toggle's own tap handler, the old widgets are removed
// with deleteLater rather than deleted at once.
void InventoryGroupEditor::rebuild()
{
    m_typeField->setValue(inventoryOptionGroupTypeLabel(m_type));
    m_maximumBox->setVisible(m_type == 2);
    QLayout *layout = m_toggles->layout();
    // takeAt(0) until null empties the layout; each item is deleted here and its widget later.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QPointer<InventoryGroupEditor> self(this);
    layout->addWidget(inventoryGroupToggle(u"Obligatoire"_s, [self] { if (self) self->toggleRequired(); }, m_required));
    layout->addWidget(inventoryGroupToggle(u"N'afficher que lors d'une modification de produit"_s,
                                           [self] { if (self) self->toggleEditOnly(); }, m_editOnly));
    m_errorBox->setText(m_error);
    m_errorBox->setVisible(!m_error.trimmed().isEmpty());
    m_cancel->setEnabled(!m_saving);
    m_submit->setEnabled(!m_saving);
}

// A tap while saving is ignored. For type 2 the maximum must parse and lie between 1 and the
// qint32 maximum, so "0", "" and "3000000000" are all rejected.
QCoro::Task<> InventoryGroupEditor::save()
{
    if (m_saving)
        co_return;
    QPointer self(this);
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_error = u"Le nom du groupe est obligatoire."_s;
        rebuild();
        co_return;
    }
    bool ok = false;
    const qlonglong maximum = m_maximum->text().trimmed().toLongLong(&ok);
    if (m_type == 2 && (!ok || maximum < 1 || maximum > std::numeric_limits<qint32>::max())) {
        m_error = u"Saisis un nombre maximum de choix valide."_s;
        rebuild();
        co_return;
    }
    m_saving = true;
    m_error.clear();
    rebuild();
    // A new group sends an empty id. The order of the form follows the fields: the maximum is
    // inserted only for type 2, before the two flags.
    QueryItems form{{u"id"_s, m_group ? QString::number(m_group->id) : QString()},
                    {u"nom"_s, name},
                    {u"nom_interne"_s, m_internal->text().trimmed()},
                    {u"type"_s, QString::number(m_type)}};
    if (m_type == 2)
        form.append({u"max_choices"_s, QString::number(maximum)});
    form.append({u"obligatoire"_s, m_required ? u"1"_s : u"0"_s});
    form.append({u"edit_only"_s, m_editOnly ? u"1"_s : u"0"_s});
    // With no state a null client is passed. The awaited result is an error message, and nullopt
    // means the save succeeded.
    auto posted = postInventoryAjax(m_state ? m_state->client() : nullptr, u"ajax_option_group_save.php"_s, form);
    const std::optional<QString> failure = co_await std::move(posted);
    // The editor can be destroyed during the post; in that case nothing here may be touched.
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = *failure;
        rebuild();
        co_return;
    }
    rebuild();
    // Popping with true makes runInventoryGroupEditor return true.
    qvtPopDialog(this, QVariant(true));
}

// ---- option editor ----------------------------------------------------------------------

InventoryOptionEditor::InventoryOptionEditor(InventoryOptionsTabState *state, std::optional<InventoryOption> option,
                                             QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_option(option)
    , m_links(new InventoryUberLinksModel(this))
{
    setObjectName(u"inventory-option-editor"_s);
    const QList<InventoryOptionGroup> groups = state ? state->groups : QList<InventoryOptionGroup>();
    // A new option starts in the page's selected group, and setGroupId swaps an unknown id for the
    // first group. This runs before the fields exist, and the m_groupField check makes it skip
    // refresh.
    m_groupId = option ? option->group_id : (state ? state->selectedGroupId : 0);
    m_mode = option ? option->stock_mode : u"available"_s;
    m_optionId = option ? option->id : 0;
    m_priceText = option ? option->prix : u"0.00"_s;
    setGroupId(m_groupId);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(4);
    column->addWidget(inventoryModalHeader(this, option ? u"Modifier une option"_s : u"Ajouter une option"_s));
    column->addWidget(inventoryModalLabel(u"Nom"_s));
    m_name = new QLineEdit(option ? option->nom : QString(), this);
    m_name->setMaxLength(190);
    inventoryModalInputDecoration(m_name);
    column->addWidget(m_name);
    column->addWidget(inventoryModalLabel(u"Prix (€)"_s));
    m_price = new QLineEdit(m_priceText, this);
    inventoryModalInputDecoration(m_price);
    // Every edit is filtered. A rejected edit puts back m_priceText, the last accepted text, and
    // the cursor stays where it was, clamped to the new length. setText does not emit textEdited,
    // so this does not loop.
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int cursor = m_price->cursorPosition();
        const std::optional<QString> filtered = inventoryPriceFilter(text);
        const QString next = filtered.value_or(m_priceText);
        m_priceText = next;
        m_price->setText(next);
        m_price->setCursorPosition(std::min<int>(cursor, int(next.size())));
    });
    column->addWidget(m_price);
    QPointer<InventoryOptionEditor> self(this);
    column->addWidget(inventoryModalLabel(u"Groupe d'options"_s));
    m_groupField = editorsPickerField(
        this,
        [this] {
            QList<QVTModalSelectItem> items;
            if (m_state) {
                for (const InventoryOptionGroup &g : m_state->groups)
                    items.append({QVariant(g.id), g.nom, {}});
            }
            return items;
        },
        [this] { return QVariant(m_groupId); }, [this](const QVariant &value) { setGroupId(value.toLongLong()); },
        "option group picker", QString(), this);
    column->addWidget(m_groupField);
    column->addWidget(inventoryModalLabel(u"Disponibilité"_s));
    m_modeField = editorsPickerField(
        this,
        [] {
            return QList<QVTModalSelectItem>{{QVariant(u"available"_s), u"Disponible"_s, {}},
                                             {QVariant(u"today"_s), u"Indisponible aujourd'hui"_s, {}},
                                             {QVariant(u"indefinite"_s), u"Indisponible"_s, {}}};
        },
        [this] { return QVariant(m_mode); }, [this](const QVariant &value) { setMode(value.toString()); },
        "option availability picker", QString(), this);
    column->addWidget(m_modeField);
    auto *title = new QLabel(u"Liaison options Uber par marque"_s, this);
    title->setFont(qvtFont(14, 600));
    column->addWidget(title);
    auto *linksHost = new QWidget(this);
    m_linksBox = new QVBoxLayout(linksHost);
    m_linksBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(linksHost);
    const EditorsFooter footer = editorsFooter(this, column, option.has_value(), [self] {
        if (self)
            qvtLaunch(self->save(), "option save");
    });
    m_errorBox = footer.errorBox;
    m_cancel = footer.cancel;
    m_submit = footer.submit;
    // Each change of the links model (loading, loaded, a new choice) rebuilds the link rows.
    // Through refresh, it also re-enables submit once loading ends.
    connect(m_links, &InventoryUberLinksModel::changed, this, &InventoryOptionEditor::rebuildLinks);
    refresh();
    rebuildLinks();
}

// When id is not among the state's groups (for example 0, meaning none selected), the first group
// is used if there is one. Without a state the id is kept as given.
void InventoryOptionEditor::setGroupId(qint64 id)
{
    m_groupId = id;
    if (m_state) {
        bool known = false;
        for (const InventoryOptionGroup &g : m_state->groups)
            known = known || g.id == id;
        if (!known && !m_state->groups.isEmpty())
            m_groupId = m_state->groups.first().id;
    }
    if (m_groupField)
        refresh();
}

void InventoryOptionEditor::setMode(const QString &mode)
{
    m_mode = mode;
    refresh();
}

// Saving waits for the links to load. While loading, brands is still empty, so linksJson would
// send no links.
bool InventoryOptionEditor::canSave() const
{
    return !m_saving && !m_links->loading;
}

void InventoryOptionEditor::refresh()
{
    QString groupName;
    if (m_state) {
        for (const InventoryOptionGroup &g : m_state->groups) {
            if (g.id == m_groupId) {
                groupName = g.nom;
                break;
            }
        }
    }
    m_groupField->setValue(groupName);
    m_modeField->setValue(editorsModeLabel(m_mode));
    m_errorBox->setText(m_error);
    m_errorBox->setVisible(!m_error.trimmed().isEmpty());
    m_cancel->setEnabled(!m_saving);
    m_submit->setEnabled(canSave());
}

// The rows are rebuilt from scratch: a loading line, the error, a "no brand" line, or one row per
// brand with a picker.
void InventoryOptionEditor::rebuildLinks()
{
    while (QLayoutItem *item = m_linksBox->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_links->loading) {
        m_linksBox->addWidget(new QLabel(u"Chargement..."_s));
    } else if (!m_links->error.trimmed().isEmpty()) {
        auto *label = new QLabel(m_links->error);
        label->setStyleSheet(u"color: #FF6961;"_s);
        m_linksBox->addWidget(label);
    } else if (m_links->brands.isEmpty()) {
        m_linksBox->addWidget(new QLabel(u"Aucune marque Uber trouvée."_s));
    } else {
        for (const InventoryBrand &brand : m_links->brands) {
            const QString uuid = brand.uuid.trimmed();
            auto *row = new QWidget;
            row->setObjectName(u"inventory-link-"_s + uuid);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            line->addWidget(new InventoryUberLogoTile);
            line->addWidget(new QLabel(brand.name.trimmed().isEmpty() ? u"Uber Eats"_s : brand.name));
            QString shown = u"Aucune option"_s;
            const QString chosen = m_links->chosenId.value(uuid);
            // No choice means chosen is "", which matches the first choice, so the picker then
            // reads "Aucune option".
            for (const auto &c : m_links->choicesFor(uuid, u"Aucune option"_s)) {
                if (c.first == chosen) {
                    shown = c.second;
                    break;
                }
            }
            // The picker lambdas hold the model by raw pointer. The model is a child of this
            // editor, and the picker field checks the editor before each tap.
            InventoryUberLinksModel *links = m_links;
            line->addWidget(editorsPickerField(
                                this,
                                [links, uuid] {
                                    QList<QVTModalSelectItem> items;
                                    for (const auto &c : links->choicesFor(uuid, u"Aucune option"_s))
                                        items.append({QVariant(c.first), c.second, {}});
                                    return items;
                                },
                                [links, uuid] { return QVariant(links->chosenId.value(uuid)); },
                                [links, uuid](const QVariant &value) { links->choose(uuid, value.toString()); },
                                "option link picker", shown),
                            1);
            m_linksBox->addWidget(row);
        }
    }
    refresh();
}

// The links load on first show, not in the constructor, so an editor dropped after a failed read
// makes no Uber requests. started keeps later shows from loading again.
void InventoryOptionEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_links->started || !m_state)
        return;
    QPointer<InventoryOptionsTabState> state(m_state);
    QPointer<QVTMobileApiClient> client(m_state->client());
    auto brands = m_state->brandsProvider;
    qvtLaunch(m_links->load(brands,
                            [client](QString uuid) -> QCoro::Task<QList<QJsonObject>> {
                                if (!client)
                                    throw qvtClientClosedFailure();
                                auto pending = fetchUberBrandOptions(*client, uuid);
                                co_return co_await std::move(pending);
                            }),
              "option links");
}

// Returns "" on success or when there is nothing to read (a new option, or no client), and the
// error message otherwise. Each server value falls back to the page's value when it is absent.
QCoro::Task<QString> InventoryOptionEditor::read()
{
    if (!m_option || !m_state || !m_state->client())
        co_return QString();
    QPointer self(this);
    QString failure;
    try {
        auto pending = m_state->client()->adminAjaxGet(u"ajax_option_get.php"_s,
                                                        {{u"id"_s, QString::number(m_option->id)}});
        const QJsonObject reply = co_await std::move(pending);
        if (!self)
            co_return u"Erreur serveur"_s;
        requireAjaxSuccess(reply);
        const QJsonObject o = reply.value("option"_L1).toObject();
        m_optionId = qvtInt(o.value("id"_L1), m_option->id);
        m_uuid = qvtString(o.value("uuid"_L1));
        m_name->setText(qvtString(o.value("nom"_L1), m_option->nom));
        m_priceText = qvtString(o.value("prix"_L1), m_option->prix);
        m_price->setText(m_priceText);
        // setGroupId also replaces a group the state no longer lists.
        setGroupId(qvtInt(o.value("gr_options"_L1), m_option->group_id));
        m_mode = qvtString(o.value("stock_mode"_L1), m_option->stock_mode);
        // Stored links are set before the model loads, which happens on show, after this read;
        // load then turns them into the initial choices.
        for (const QJsonObject &link : qvtMapList(reply.value("links"_L1))) {
            const QString brand = qvtTextForm(link.value("brand_uuid"_L1)).trimmed();
            const QString id = qvtTextForm(link.value("option_id"_L1)).trimmed();
            if (!brand.isEmpty() && !id.isEmpty())
                m_links->setStored(brand, id, qvtTextForm(link.value("option_nom"_L1)).trimmed());
        }
        refresh();
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Erreur serveur"_s;
    }
    co_return failure;
}

// A name and a group id above 0 are required. The form always carries the uuid read from the
// server, and a new option sends an empty id.
QCoro::Task<> InventoryOptionEditor::save()
{
    if (!canSave())
        co_return;
    QPointer self(this);
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_error = u"Le nom de l'option est obligatoire."_s;
        refresh();
        co_return;
    }
    if (m_groupId <= 0) {
        m_error = u"Choisissez un groupe d'options."_s;
        refresh();
        co_return;
    }
    m_saving = true;
    m_error.clear();
    refresh();
    // A compact JSON array of {brand_uuid, option_id, option_nom} objects, or the stored links
    // unchanged when the brand list failed.
    const QJsonArray links = m_links->linksJson(u"option_id"_s, u"option_nom"_s);
    QueryItems form{{u"id"_s, m_optionId >= 1 ? QString::number(m_optionId) : QString()},
                    {u"uuid"_s, m_uuid},
                    {u"nom"_s, name},
                    {u"prix"_s, m_price->text().trimmed()},
                    {u"gr_options"_s, QString::number(m_groupId)},
                    {u"option_dispo_mode"_s, m_mode},
                    {u"virtual_links_json"_s, QString::fromUtf8(QJsonDocument(links).toJson(QJsonDocument::Compact))}};
    auto posted = postInventoryAjax(m_state ? m_state->client() : nullptr, u"ajax_option_save.php"_s, form);
    const std::optional<QString> failure = co_await std::move(posted);
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = *failure;
        refresh();
        co_return;
    }
    refresh();
    // Emitted before the pop, so runInventoryOptionEditor has the group id by the time the sheet's
    // result arrives.
    Q_EMIT saved(m_groupId);
    qvtPopDialog(this, QVariant(true));
}

// When editing, the group is read fresh from the server. On failure or without a client the page's
// copy is used. The state and its context are checked again after the await, since the page may
// have closed. Returns true only when the sheet closed with a boolean true.
QCoro::Task<bool> runInventoryGroupEditor(InventoryOptionsTabState *state, std::optional<InventoryOptionGroup> group)
{
    QPointer<InventoryOptionsTabState> s(state);
    if (!s || !s->context())
        co_return false;
    std::optional<InventoryOptionGroup> read;
    if (group && s->client()) {
        try {
            auto pending = s->client()->adminAjaxGet(u"ajax_option_group_get.php"_s,
                                                     {{u"id"_s, QString::number(group->id)}});
            const QJsonObject reply = co_await std::move(pending);
            read = InventoryOptionGroup::fromMap(reply.value("group"_L1).toObject());
        } catch (...) {
            read.reset(); // the page's values stay
        }
    }
    if (!s || !s->context())
        co_return false;
    auto shown = showInventorySideModal(
        [s, group, read](DialogRoute *) -> QWidget * {
            auto *editor = new InventoryGroupEditor(s, group);
            if (read)
                editor->applyRead(*read);
            return editor;
        },
        s->context());
    const std::optional<QVariant> result = co_await std::move(shown);
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

// Unlike the group editor, the option editor is built and read before the sheet opens, so a failed
// read opens nothing. On those early exits the editor is deleted here, since no sheet took it.
QCoro::Task<bool> runInventoryOptionEditor(InventoryOptionsTabState *state, std::optional<InventoryOption> option,
                                           std::optional<qint64> *savedGroup)
{
    QPointer<InventoryOptionsTabState> s(state);
    if (!s || !s->context())
        co_return false;
    QPointer<InventoryOptionEditor> editor(new InventoryOptionEditor(s, option));
    auto reading = editor->read();
    const QString failure = co_await std::move(reading);
    // The state, its context and the editor can each be gone after the read's await.
    if (!s || !s->context() || !editor) {
        delete editor.data();
        co_return false;
    }
    if (!failure.isEmpty()) {
        // Opening without the stored uuid and links would wipe them on save.
        qvtShowNoticeFromSnackBar(s->context(), failure);
        delete editor.data();
        co_return false;
    }
    InventoryOptionEditor *content = editor.data();
    // The shared slot holds the saved group id until the sheet's await returns, even if the editor
    // is destroyed by then.
    auto savedIn = std::make_shared<std::optional<qint64>>();
    QObject::connect(content, &InventoryOptionEditor::saved, content, [savedIn](qint64 id) { *savedIn = id; });
    auto shown = showInventorySideModal([content](DialogRoute *) -> QWidget * { return content; }, s->context());
    const std::optional<QVariant> result = co_await std::move(shown);
    const bool saved = result && result->typeId() == QMetaType::Bool && result->toBool();
    // savedGroup is written only when the save went through; otherwise it is left untouched.
    if (saved && savedGroup)
        *savedGroup = *savedIn;
    co_return saved;
}
