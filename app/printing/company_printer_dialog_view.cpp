// The printer directory dialog's screen.

#include "printing/company_printer_dialog.h"

#include "frame/white_site_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers the question behind the state's confirmDelete. A null context answers false. Otherwise
// the answer is the value popped by one of the two buttons, so only the red "Supprimer" button
// gives true.
QCoro::Task<bool> printerDialogConfirmDelete(QWidget *context)
{
    // The form hands over its QPointer, which is null once the form is gone, so a delete request
    // that outlives the form is never confirmed.
    if (!context)
        co_return false;
    auto sent = qvtShowBlurDialog(context, [](DialogRoute *route) {
        auto *body = new QWidget;
        auto *layout = new QHBoxLayout(body);
        auto *cancel = new QPushButton(u"Annuler"_s, body);
        auto *remove = new QPushButton(u"Supprimer"_s, body);
        remove->setStyleSheet(u"QPushButton{background:#FF6961;color:white;border-radius:8px;padding:8px 16px}"_s);
        QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->pop(false); });
        QObject::connect(remove, &QPushButton::clicked, route, [route] { route->pop(true); });
        layout->addWidget(cancel);
        layout->addWidget(remove);
        return new WhiteSiteDialog({.title = u"Supprimer cette imprimante ?"_s, .child = body, .maxWidth = 420,
                                    .maxHeight = 240});
    });
    // The optional is empty when the dialog is closed without pressing either button; that case,
    // like "Annuler", counts as no.
    const std::optional<QVariant> answer = co_await std::move(sent);
    co_return answer && answer->toBool();
}

// The dialog's body and footer, rebuilt from the state as it changes.
class CompanyPrinterForm : public QWidget
{
public:
    // Builds the parts that stay for the dialog's whole life: the m_form container, the message
    // label and the button row. The rows inside m_form are rebuilt whenever the state's shape
    // changes. The Delete button exists only for an existing entry, which is why m_delete may stay
    // null.
    CompanyPrinterForm(CompanyPrinterDialogState *state, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_state(state)
    {
        setObjectName(u"companyPrinterForm"_s);
        // The state arrives without a parent; making it a child of the form ties its lifetime to
        // the form, so it is deleted with the dialog.
        state->setParent(this);
        auto *layout = new QVBoxLayout(this);
        m_form = new QWidget(this);
        layout->addWidget(m_form);
        layout->addStretch(1);
        m_message = new QLabel(this);
        m_message->setObjectName(u"companyPrinterMessage"_s);
        m_message->setWordWrap(true);
        m_message->setAccessibleName(u"Message"_s);
        layout->addWidget(m_message);
        auto *buttons = new QHBoxLayout;
        if (state->isExisting()) {
            m_delete = new QPushButton(u"Supprimer"_s, this);
            m_delete->setStyleSheet(u"QPushButton{background:#FF6961;color:white;border-radius:8px;padding:8px}"_s);
            // The task is started without being awaited. The empty callback only lets
            // QCoro::connect tie the task's completion to this form as its context.
            connect(m_delete, &QPushButton::clicked, this,
                    [this] { QCoro::connect(m_state->submit(true), this, [] {}); });
            buttons->addWidget(m_delete);
        }
        m_test = new QPushButton(u"Impression de test"_s, this);
        m_test->setStyleSheet(u"QPushButton{background:#58D141;color:white;border-radius:8px;padding:8px}"_s);
        connect(m_test, &QPushButton::clicked, this, [this] { QCoro::connect(m_state->testIp(), this, [] {}); });
        buttons->addWidget(m_test);
        m_save = new QPushButton(state->isExisting() ? u"Modifier"_s : u"Ajouter"_s, this);
        m_save->setStyleSheet(u"QPushButton{background:#111929;color:white;border-radius:8px;padding:8px}"_s);
        connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(m_state->submit(false), this, [] {}); });
        buttons->addWidget(m_save);
        layout->addLayout(buttons);
        QPointer<QWidget> self(this);
        // The lambda captures a QPointer rather than this, so a confirmation asked after the form
        // is destroyed gets a null context and answers false.
        state->confirmDelete = [self] { return printerDialogConfirmDelete(self.data()); };
        // Every state change ends in refresh, which rebuilds the rows only when shapeKey differs
        // and otherwise just updates the buttons and the message.
        connect(state, &CompanyPrinterDialogState::changed, this, &CompanyPrinterForm::refresh);
        connect(state, &CompanyPrinterDialogState::finished, this, [this] {
            // finished is emitted once result() holds a value. The result travels as a QVariant,
            // which needs the Q_DECLARE_METATYPE in the header.
            qvtPopDialog(this, QVariant::fromValue(*m_state->result()));
        });
        // rebuild stores m_shape before refresh runs, so this first refresh does not build the
        // rows a second time.
        rebuild();
        refresh();
        // An entry that opens in agent mode fetches the installed printers at once, so the picker
        // can offer them without a tap on reload.
        if (state->mode() == "agent"_L1)
            QCoro::connect(state->loadRelayPrinters(), this, [] {});
    }
    // Running tasks stop their later steps once the state is dismissed. The state is a child of
    // the form, so it is still alive here: QObject deletes children only after this destructor
    // body.
    ~CompanyPrinterForm() override { m_state->dismiss(); }

private:
    // The edit starts with the stored text. textEdited fires only for user typing, not for
    // programmatic text, so filling the field never writes back. m_rebuilding is raised around the
    // write so that a refresh it triggers does not rebuild and destroy the edit being typed in.
    QLineEdit *addField(QFormLayout *form, const QString &name, const QString &label, const QString &hint = {})
    {
        auto *edit = new QLineEdit(m_state->field(name), m_form);
        edit->setObjectName(u"printerField_"_s + name);
        edit->setPlaceholderText(hint);
        connect(edit, &QLineEdit::textEdited, this, [this, name](const QString &text) {
            m_rebuilding = true;
            m_state->setField(name, text);
            m_rebuilding = false;
        });
        form->addRow(label, edit);
        return edit;
    }

    QComboBox *addSelect(QFormLayout *form, const QString &name, const QString &label,
                         const QList<QPair<QString, QString>> &items, const QString &current,
                         std::function<void(const QString &)> onChoose)
    {
        auto *select = new QComboBox(m_form);
        select->setObjectName(u"printerSelect_"_s + name);
        for (const auto &[value, text] : items)
            select->addItem(text, value);
        // findData gives -1 for a value that is not in the list, and the max turns that into the
        // first item. An empty dpi therefore shows "203 dpi" while the state's value stays empty
        // until the user picks.
        select->setCurrentIndex(std::max(0, select->findData(current)));
        // activated fires only on a user choice, so setting the initial index above never calls
        // onChoose.
        connect(select, &QComboBox::activated, this,
                [select, onChoose = std::move(onChoose)](int index) { onChoose(select->itemData(index).toString()); });
        form->addRow(label, select);
        return select;
    }

    void rebuild()
    {
        // A widget can hold only one layout, so the old one must go before the new QFormLayout can
        // be installed on m_form.
        delete m_form->layout();
        // Later: the row whose tap led here may still be in its signal.
        for (QWidget *old : m_form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Detaching takes the old row out of view and out of the next findChildren at once,
            // while the deletion itself waits.
            old->setParent(nullptr);
            old->deleteLater();
        }
        auto *form = new QFormLayout(m_form);
        // While saving or testing, the mode rows and the relay picker are disabled, so the entry
        // cannot change shape under a running request.
        const bool busy = m_state->busy();
        addField(form, u"name"_s, u"Nom de l’imprimante"_s);
        auto *modes = new QWidget(m_form);
        auto *modesLayout = new QVBoxLayout(modes);
        modesLayout->setContentsMargins(0, 0, 0, 0);
        const QList<QPair<QString, QString>> modeRows{{u"default"_s, u"Impression par défaut (navigateur)"_s},
                                                      {u"expedy"_s, u"Impression via Expedy"_s},
                                                      {u"agent"_s, u"Impression via le logiciel QUORVANTE"_s},
                                                      {u"ip"_s, u"Impression via adresse IP"_s}};
        for (const auto &[mode, label] : modeRows) {
            auto *row = new QCheckBox(label, modes);
            row->setObjectName(u"printerMode_"_s + mode);
            row->setChecked(m_state->mode() == mode);
            row->setEnabled(!busy);
            // The checkboxes behave as radio buttons. A click toggles the box, so it is first
            // reset to match the state. A click on the current mode would otherwise leave it
            // unchecked; a new mode is checked by the rebuild that the mode change brings.
            connect(row, &QCheckBox::clicked, this, [this, mode, row] {
                row->setChecked(m_state->mode() == mode);
                m_state->chooseMode(mode);
            });
            modesLayout->addWidget(row);
        }
        form->addRow(u"Mode d’impression"_s, modes);
        const QString mode = m_state->mode();
        if (mode == "expedy"_L1) {
            // Only an entry that is already an Expedy printer shows this hint, since blank fields
            // there keep the stored credentials.
            const QString keep = m_state->keepsExpedyCredentials() ? u"Conserver la valeur actuelle"_s : QString();
            addField(form, u"uid"_s, u"UUID de l’imprimante"_s, keep);
            addField(form, u"sid"_s, u"API SID Expedy"_s, keep);
            addField(form, u"token"_s, u"API TOKEN Expedy"_s, keep)->setEchoMode(QLineEdit::Password);
        } else if (mode == "agent"_L1) {
            auto *picker = new QWidget(m_form);
            auto *pickerLayout = new QHBoxLayout(picker);
            pickerLayout->setContentsMargins(0, 0, 0, 0);
            auto *select = new QComboBox(picker);
            select->setObjectName(u"printerRelayPicker"_s);
            // The first item carries an empty key, the same value relayKey gives without an agent,
            // so such entries select it.
            select->addItem(m_state->isLegacyAgentEntry() ? u"Conserver le canal existant"_s
                                                          : u"Sélectionner une imprimante"_s,
                            QString());
            for (const CompanyPrinterRelayOption &option : m_state->relayOptions())
                select->addItem(option.label, option.key);
            // A key that matches none of the listed printers falls back to the empty first item.
            select->setCurrentIndex(std::max(0, select->findData(m_state->relayKey())));
            select->setEnabled(!busy);
            connect(select, &QComboBox::activated, this,
                    [this, select](int index) { m_state->chooseRelayOption(select->itemData(index).toString()); });
            pickerLayout->addWidget(select, 1);
            auto *reload = new QToolButton(picker);
            reload->setText(u"↻"_s);
            reload->setToolTip(u"Actualiser les imprimantes"_s);
            reload->setAccessibleName(u"Actualiser les imprimantes"_s);
            // Reload is disabled while a load is running, so two loads never overlap.
            reload->setEnabled(!busy && !m_state->loadingRelayPrinters());
            connect(reload, &QToolButton::clicked, this,
                    [this] { QCoro::connect(m_state->loadRelayPrinters(), this, [] {}); });
            pickerLayout->addWidget(reload);
            form->addRow(u"Imprimante installée"_s, picker);
            if (!m_state->relayNotice().isEmpty()) {
                auto *notice = new QLabel(m_state->relayNotice(), m_form);
                notice->setObjectName(u"printerRelayNotice"_s);
                notice->setWordWrap(true);
                form->addRow(notice);
            }
            // The channel and system name rows appear only for an older agent entry that has no
            // desktop agent chosen.
            if (m_state->showsLegacyFields()) {
                addSelect(form, u"channel"_s, u"Canal d’impression"_s,
                          {{u"1"_s, u"Canal 1"_s}, {u"2"_s, u"Canal 2"_s}, {u"3"_s, u"Canal 3"_s}},
                          m_state->channel(), [this](const QString &v) { m_state->setChannel(v); });
                addField(form, u"device"_s, u"Nom système de l’imprimante"_s, u"Imprimante configurée sur ce canal"_s);
            }
        } else if (mode == "ip"_L1) {
            addField(form, u"host"_s, u"Adresse IP"_s, u"192.168.1.100"_s);
            addField(form, u"port"_s, u"Port"_s);
        }
        if (m_state->showsProtocolFields()) {
            addSelect(form, u"protocol"_s, u"Protocole d’impression"_s,
                      {{u"escpos"_s, u"ESC/POS"_s}, {u"tspl"_s, u"TSPL"_s}}, m_state->protocol(),
                      [this](const QString &v) { m_state->setProtocol(v); });
            addField(form, u"paper_width"_s, u"Largeur du papier (58mm, 80mm...)"_s);
            // Label height, gap and resolution belong only to TSPL. Switching protocol changes
            // shapeKey, which rebuilds the rows.
            if (m_state->protocol() == "tspl"_L1) {
                addField(form, u"label_height"_s, u"Hauteur de l’étiquette (mm)"_s);
                addField(form, u"label_gap"_s, u"Espacement des étiquettes (mm)"_s);
                addSelect(form, u"dpi"_s, u"Résolution de l’imprimante"_s,
                          {{u"203"_s, u"203 dpi"_s}, {u"300"_s, u"300 dpi"_s}}, m_state->dpi(),
                          [this](const QString &v) { m_state->setDpi(v); });
            }
        }
        // The zone picker appears only when the establishment has zones. The value "0" stands for
        // "Sans zone" and is read back through toLongLong.
        if (!m_state->zones().isEmpty()) {
            QList<QPair<QString, QString>> zones{{u"0"_s, u"Sans zone"_s}};
            for (const PreparationZone &zone : m_state->zones())
                zones.append({QString::number(zone.id), zone.name});
            addSelect(form, u"zone"_s, u"Zone de préparation"_s, zones, QString::number(m_state->preparationZone()),
                      [this](const QString &v) { m_state->setPreparationZone(v.toLongLong()); });
        }
        auto *documents = new QWidget(m_form);
        auto *documentsLayout = new QVBoxLayout(documents);
        documentsLayout->setContentsMargins(0, 0, 0, 0);
        const QList<QPair<QString, QString>> typeRows{{u"receipt"_s, u"Ticket de caisse"_s},
                                                      {u"preparation"_s, u"Ticket de préparation"_s},
                                                      {u"haccp"_s, u"Étiquette HACCP"_s}};
        for (const auto &[type, label] : typeRows) {
            auto *row = new QCheckBox(label, documents);
            row->setObjectName(u"printerType_"_s + type);
            row->setChecked(m_state->types().contains(type));
            // The box toggles itself. The state's list of types is part of shapeKey, so the change
            // also rebuilds the rows from the state.
            connect(row, &QCheckBox::clicked, this, [this, type] { m_state->toggleType(type); });
            documentsLayout->addWidget(row);
        }
        form->addRow(u"Documents à imprimer"_s, documents);
        // Remembers the shape just built, so refresh can tell a real change of rows from a mere
        // change of text.
        m_shape = shapeKey();
    }

    // Collects every value that decides which rows exist or how they are enabled. Text, channel,
    // dpi and zone are left out because their widgets already show the user's own choice. For
    // example, agent mode with ESC/POS, no key, no notice, two options, idle, and receipt plus
    // haccp gives "agent|escpos|||2|0|0|receipt,haccp".
    QString shapeKey() const
    {
        QStringList parts{m_state->mode(), m_state->protocol(), m_state->relayKey(), m_state->relayNotice(),
                          QString::number(m_state->relayOptions().size()), QString::number(m_state->busy()),
                          QString::number(m_state->loadingRelayPrinters()), m_state->types().join(u',')};
        return parts.join(u'|');
    }

    void refresh()
    {
        // Typing keeps its field; a change of shape rebuilds the form.
        if (!m_rebuilding && shapeKey() != m_shape)
            rebuild();
        const bool busy = m_state->busy();
        if (m_delete)
            m_delete->setEnabled(!busy);
        // The test print is offered only for a printer reached by network address.
        m_test->setVisible(m_state->mode() == "ip"_L1);
        m_test->setEnabled(!busy);
        m_test->setText(m_state->testing() ? u"Impression de test…"_s : u"Impression de test"_s);
        m_save->setEnabled(!busy);
        m_message->setVisible(!m_state->message().isEmpty());
        m_message->setText(m_state->message());
        m_message->setStyleSheet(m_state->messageIsError()
                                     ? u"QLabel{color:#FF6961;background:rgba(255,105,97,0.12);padding:8px;border-radius:8px}"_s
                                     : u"QLabel{color:#58D141;background:rgba(88,209,65,0.12);padding:8px;border-radius:8px}"_s);
    }

    // This is a child of the form (see the constructor), so it lives exactly as long as the form.
    CompanyPrinterDialogState *m_state;
    QWidget *m_form = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_save = nullptr;
    // The shapeKey of the rows currently built.
    QString m_shape;
    // Raised only while typed text is written to the state, so refresh skips rebuilding during
    // that write.
    bool m_rebuilding = false;
};

} // namespace

QCoro::Task<std::optional<CompanyPrinterDialogResult>>
showCompanyPrinterDialog(QWidget *context, QVTMobileApiClient *client, std::optional<QJsonObject> printer,
                         bool skipLegacyIp, QList<PreparationZone> zones)
{
    // Read before printer is moved into the state, after which it would be empty.
    const bool existing = printer.has_value();
    // The state has no parent yet; the form built below adopts it.
    auto *state = new CompanyPrinterDialogState(client, std::move(printer), skipLegacyIp, std::move(zones));
    co_return co_await qvtShowBlurDialogFor<CompanyPrinterDialogResult>(
        context, [state, existing](DialogRoute *) {
            return new WhiteSiteDialog({.title = existing ? u"Modifier l’imprimante"_s : u"Ajouter une imprimante"_s,
                                        .child = new CompanyPrinterForm(state),
                                        .maxWidth = 540,
                                        .maxHeight = 680});
        });
}
