// The phone-number rules of the order editor and the cart's phone field.

#include "pos/cart_phone_field.h"

#include "frame/icons.h"
#include "frame/theme.h"
#include "pos/cart_money_keypad.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Compiled once on first use and shared by phoneNational, format and the typing filter; it matches
// a single whitespace character, so QString::remove with it strips every blank.
const QRegularExpression &phoneWhitespace()
{
    static const QRegularExpression pattern(u"\\s"_s);
    return pattern;
}

// Whitespace removed and the French country code read as the national "0".
QString phoneNational(const QString &text)
{
    QString compact = text;
    compact.remove(phoneWhitespace());
    // The "+33" rule needs the whole compact text to be "+33" and nine digits, the first 1–9: "+33
    // 6 12 34 56 78" compacts to "+33612345678", mid(3) keeps "612345678" and the result is
    // "0612345678"; "+330612345678" or "+3361234" keep their "+".
    static const QRegularExpression french(u"^\\+33[1-9]\\d{8}$"_s);
    if (compact.startsWith(u'+') && french.match(compact).hasMatch())
        compact = u"0"_s + compact.mid(3);
    return compact;
}

// Counts ASCII digits only; blanks, "+" and every other character are skipped.
int phoneDigitCount(const QString &text)
{
    int count = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++count;
    }
    return count;
}

// The same cap serves the customer dialog's edit filter and the cart field's maxLength.
const int kOrderPhoneFieldLimit = 14;

} // namespace

QString phoneDigits(const QString &text)
{
    return qvtDigitsOnly(text, 10);
}

QString formatPhone(const QString &text)
{
    const QString national = phoneNational(text);
    // A text still starting with "+" is not French: its own size is passed as the digit cap, so no
    // digit is cut, e.g. "+44 1 2" gives "+4412".
    if (national.startsWith(u'+'))
        return u"+"_s + qvtDigitsOnly(national, int(national.size()));
    return qvtFormatFrenchPhone(national);
}

bool validPhone(const QString &text)
{
    const QString national = phoneNational(text);
    // "+33612345678" reads as "0612345678", ten digits, so true; "06 12 34 56 7" has nine, so
    // false; a remaining "+" is false whatever its digit count.
    return !national.startsWith(u'+') && phoneDigitCount(national) == 10;
}

QString cartPhoneForSearch(const QString &text, const PhoneFormat &format)
{
    const QString national = phoneNational(text);
    if (national.startsWith(u'+'))
        return national;
    // A "+" text is returned compact and unformatted; a null format returns the national text as
    // it is.
    return format ? format(national) : national;
}

TextEditValue orderPhoneFieldEdit(const TextEditValue &before, const TextEditValue &proposed)
{
    static const QRegularExpression allowed(u"^\\+?[0-9 ]*$"_s);
    // A proposal over the limit still passes when it is shorter than the text before, so deleting
    // from an over-long text always works.
    const bool fits = proposed.text.size() <= kOrderPhoneFieldLimit || proposed.text.size() < before.text.size();
    // The empty text matches the pattern, so clearing the field is accepted.
    if (!fits || !allowed.match(proposed.text).hasMatch())
        return before;
    // The cursor goes to the end of the formatted text wherever the edit was made.
    const QString shown = formatPhone(proposed.text);
    return {shown, int(shown.size())};
}

// ---- the cart's phone field -------------------------------------------------

CartPhoneField::CartPhoneField(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(u"cartPhoneField"_s);
    // The palette comes from the parent when there is one, else from this widget.
    const ThemePalette &palette = qvtThemeAt(parent ? parent : this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 0);
    auto *box = new QFrame(this);
    box->setObjectName(u"cartPhoneBox"_s);
    box->setFixedHeight(38);
    box->setStyleSheet(u"QFrame#cartPhoneBox { background: %1; border-radius: 10px; }"_s.arg(
        palette.background.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 3, 4, 3);
    row->setSpacing(4);
    m_edit = new QLineEdit(box);
    m_edit->setObjectName(u"cartPhoneEdit"_s);
    m_edit->setPlaceholderText(u"Numéro de téléphone"_s);
    m_edit->setFrame(false);
    m_edit->setStyleSheet(u"QLineEdit { background: transparent; border: none; color: %1; }"_s.arg(
        palette.text.name(QColor::HexArgb)));
    // The keypad stands for the on-screen keyboard.
    m_edit->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText);
    m_edit->setMaxLength(kOrderPhoneFieldLimit);
    // The configured text goes in as given, before the typing filter is attached below.
    m_edit->setText(m_config.text);
    row->addWidget(m_edit, 1);
    m_searchButton = new QToolButton(box);
    m_searchButton->setObjectName(u"cartPhoneSearch"_s);
    m_searchButton->setAutoRaise(true);
    // With NoFocus, tapping the search button does not take the focus from the edit.
    m_searchButton->setFocusPolicy(Qt::NoFocus);
    m_searchButton->setFixedSize(32, 32);
    m_searchButton->setIcon(QIcon(qvtIconPixmap(u"search"_s, palette.text, 18, devicePixelRatioF())));
    m_searchButton->setIconSize(QSize(18, 18));
    m_searchButton->setAccessibleName(u"Rechercher un client"_s);
    row->addWidget(m_searchButton);
    outer->addWidget(box);

    // The typing filter: once without whitespace the text must stay a phone draft.
    qvtAttachFormatters(m_edit, {[](const TextEditValue &before, const TextEditValue &proposed) {
                            // Only the whitespace-free text is checked, but the proposal goes
                            // through with its blanks: "06 12" is checked as "0612", and "+33 6 12
                            // 34 56 78" as "+" and eleven digits.
                            QString compact = proposed.text;
                            compact.remove(phoneWhitespace());
                            return cartPhoneDraft().match(compact).hasMatch() ? proposed : before;
                        }});
    // textEdited fires only for user edits, so the setText inside format does not bring the
    // handler back; the callback then gets the reformatted text.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        format(m_edit->text());
        textChangedByUser();
    });
    // Return runs search even without an action: the keypad still hides and the focus still goes.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(m_searchButton, &QToolButton::clicked, this, [this] {
        if (m_config.search)
            search();
    });
    m_searchButton->setEnabled(bool(m_config.search));
    // A press on the edit reaches eventFilter, which opens the keypad.
    m_edit->installEventFilter(this);
}

CartPhoneField::~CartPhoneField()
{
    // The application-wide filter that showKeypad installed must not outlive this object.
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
    // The panel is a child of the window, not of this widget, so it is deleted here; data() is
    // null when the panel is already gone.
    delete m_panel.data();
}

bool CartPhoneField::keypadShown() const
{
    return m_panel && m_panel->isVisible();
}

void CartPhoneField::setText(const QString &text)
{
    // Skipped when equal, because QLineEdit::setText would move the cursor and clear the
    // selection.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void CartPhoneField::setSearchAction(std::function<void()> search)
{
    const bool had = bool(m_config.search);
    m_config.search = std::move(search);
    m_searchButton->setEnabled(bool(m_config.search));
    // Only a switch between an action and none rebuilds the keypad, since its submit key is wired
    // only when an action exists; a replaced action is read when search runs.
    if (had != bool(m_config.search) && m_panel)
        rebuildKeypad();
}

void CartPhoneField::format(const QString &text)
{
    QString result;
    if (text.startsWith(u'+')) {
        result = text;
        result.remove(phoneWhitespace());
    } else {
        result = m_config.format ? m_config.format(text) : text;
    }
    // An unchanged result leaves the text and the cursor alone, e.g. "+336" stays, while "+33 6"
    // becomes "+336".
    if (result != text) {
        m_edit->setText(result);
        m_edit->setCursorPosition(int(result.size()));
    }
}

void CartPhoneField::textChangedByUser()
{
    if (m_config.onTextChanged)
        m_config.onTextChanged(m_edit->text());
}

void CartPhoneField::search()
{
    // The keypad and the focus go before the action runs, so both happen even when the action
    // tears this field down.
    hideKeypad();
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    if (m_config.search) {
        // The action may rebuild what holds this field: run it on a copy.
        const std::function<void()> action = m_config.search;
        action();
    }
}

void CartPhoneField::rebuildKeypad()
{
    if (!m_panel)
        return;
    // The keypad is recreated, not patched, so that its submit key matches the current action.
    delete m_keypad;
    CartMoneyKeypad::Config config;
    config.controller = m_edit;
    config.enabled = true;
    config.replaceSelection = false;
    config.telephoneKeys = true;
    config.onChange = [this] {
        format(m_edit->text());
        textChangedByUser();
    };
    // With no action, onSubmit stays empty.
    if (m_config.search)
        config.onSubmit = [this] { search(); };
    m_keypad = new CartMoneyKeypad(std::move(config), m_panel);
    m_panel->layout()->addWidget(m_keypad);
}

void CartPhoneField::showKeypad()
{
    QWidget *host = window();
    // A top-level field has no window to hold a panel.
    if (!host || host == this)
        return;
    // The panel is rebuilt when it is missing or the field now sits in another window; deleting
    // the old panel deletes its keypad, so m_keypad is nulled before rebuildKeypad deletes it
    // again.
    if (!m_panel || m_panel->parentWidget() != host) {
        delete m_panel.data();
        auto *panel = new QFrame(host);
        panel->setObjectName(u"cartPhoneKeypadPanel"_s);
        const ThemePalette &palette = qvtThemeAt(this);
        panel->setStyleSheet(u"QFrame#cartPhoneKeypadPanel { background: %1; border-radius: 14px; }"_s.arg(
            palette.surface.name(QColor::HexArgb)));
        auto *shadow = new QGraphicsDropShadowEffect(panel);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 60));
        panel->setGraphicsEffect(shadow);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(10, 10, 10, 10);
        m_panel = panel;
        m_keypad = nullptr;
        rebuildKeypad();
    }
    placeKeypad();
    m_panel->show();
    // raise keeps the panel above the window's other children.
    m_panel->raise();
    // The filter goes on once, so outside presses can hide the keypad.
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
}

void CartPhoneField::hideKeypad()
{
    if (m_panel)
        m_panel->hide();
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
}

void CartPhoneField::placeKeypad()
{
    if (!m_panel)
        return;
    QWidget *box = m_edit->parentWidget();
    const QPoint topLeft = box->mapTo(m_panel->parentWidget(), QPoint(0, 0));
    const int width = box->width();
    // heightForWidth returns -1 when the layout has no width-dependent height, and then the size
    // hint serves.
    const int height = m_panel->layout()->heightForWidth(width) > 0 ? m_panel->layout()->heightForWidth(width)
                                                                     : m_panel->sizeHint().height();
    // The panel sits 6 px above the box, clamped at the window top: with the box at y 400 and a
    // height of 260 it goes to y 134; with the box at y 100 it goes to 0 and covers the field.
    m_panel->setGeometry(topLeft.x(), std::max(0, topLeft.y() - 6 - height), width, height);
}

bool CartPhoneField::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse presses matter; everything else takes the usual path.
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    if (watched == m_edit) {
        showKeypad();
        // The press is not consumed, so the edit still takes the focus and places its cursor.
        return false;
    }
    // Presses to objects that are not widgets are ignored.
    if (!keypadShown() || !qobject_cast<QWidget *>(watched))
        return false;
    // A press anywhere but over the field or the keypad hides the keypad.
    const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    // The whole field counts, margins and search button included.
    const bool overField = rect().contains(mapFromGlobal(global));
    const bool overPanel = m_panel->rect().contains(m_panel->mapFromGlobal(global));
    if (!overField && !overPanel)
        hideKeypad();
    return false;
}
