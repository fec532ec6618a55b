/*
 * Builds an on-screen keypad that edits a bound text field, with digits, a decimal point and clear
 * for amounts, or digits, backspace and submit for telephone numbers. Each key click goes to
 * press(), which computes the next text and writes it only when that text matches the draft
 * pattern, while submit calls onSubmit instead. The enabled state lives in the config, and
 * applyEnabled() pushes it to the buttons.
 */
#include "cart_money_keypad.h"

#include "client/money.h"
#include "frame/icons.h"
#include "frame/theme.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

const QRegularExpression &cartMoneyDraft()
{
    return qvtMoneyInputPattern();
}

InputFormatter cartMoneyInputFilter()
{
    return [](const TextEditValue &before, const TextEditValue &proposed) {
        return cartMoneyDraft().match(proposed.text).hasMatch() ? proposed : before;
    };
}

// Accepts empty text, up to 10 digits, or a plus sign followed by up to 11 digits. Partial numbers
// match, so the pattern only bounds what can be typed.
const QRegularExpression &cartPhoneDraft()
{
    static const QRegularExpression pattern(u"^(?:\\d{0,10}|\\+\\d{0,11})$"_s);
    return pattern;
}

// Keys are listed in grid order. Only the last three differ: backspace, 0 and submit for
// telephones, or 0, point and clear for amounts.
QStringList CartMoneyKeypad::keys(bool telephoneKeys)
{
    QStringList out{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s};
    if (telephoneKeys)
        out << u"backspace"_s << u"0"_s << u"submit"_s;
    else
        out << u"0"_s << u"."_s << u"x"_s;
    return out;
}

CartMoneyKeypad::CartMoneyKeypad(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_field(m_config.controller)
{
    setObjectName(u"cartMoneyKeypad"_s);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const bool phone = m_config.telephoneKeys;
    const int perRow = phone ? 3 : 6;
    const ThemePalette &palette = qvtThemeAt(parent ? parent : this);
    const QString fill = phone ? palette.background.name(QColor::HexArgb) : KitColor::paleFill.name(QColor::HexArgb);
    const QString ink = phone ? palette.text.name(QColor::HexArgb) : KitColor::navy.name(QColor::HexArgb);
    const QStringList all = keys(phone);
    for (int i = 0; i < all.size(); ++i) {
        const QString key = all[i];
        auto *button = new QPushButton(this);
        button->setObjectName(u"cartKey_"_s + key);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(phone ? 52 : 40);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                              " font-size: 18px; font-weight: 600; }"
                              " QPushButton:disabled { color: %3; }"_s
                                  .arg(fill, ink, qvtAlpha(QColor(ink), 0.35).name(QColor::HexArgb)));
        QString icon;
        QColor iconColor(ink);
        if (key == u"backspace") {
            icon = u"delete"_s;
            button->setAccessibleName(u"Effacer le dernier caractère"_s);
        } else if (key == u"submit") {
            icon = u"check"_s;
            button->setAccessibleName(u"Valider la recherche"_s);
        } else if (key == u"x") {
            icon = u"x"_s;
            iconColor = KitColor::red;
            button->setAccessibleName(u"Effacer le montant"_s);
        } else {
            button->setText(key);
        }
        if (!icon.isEmpty()) {
            button->setIcon(QIcon(qvtIconPixmap(icon, iconColor, 20, devicePixelRatioF())));
            button->setIconSize(QSize(20, 20));
        }
        // Submit bypasses press, so it is never checked against the pattern.
        connect(button, &QPushButton::clicked, this, [this, key] {
            if (key == u"submit") {
                if (m_config.onSubmit)
                    m_config.onSubmit();
                return;
            }
            press(key);
        });
        grid->addWidget(button, i / perRow, i % perRow);
        m_buttons.append(button);
    }
    applyEnabled();
}

QPushButton *CartMoneyKeypad::keyButton(const QString &key) const
{
    return findChild<QPushButton *>(u"cartKey_"_s + key, Qt::FindDirectChildrenOnly);
}

void CartMoneyKeypad::setKeysEnabled(bool enabled)
{
    m_config.enabled = enabled;
    applyEnabled();
}

void CartMoneyKeypad::applyEnabled()
{
    for (QPushButton *button : std::as_const(m_buttons)) {
        const bool isSubmit = button->objectName() == u"cartKey_submit";
        // Submit stays disabled while there is no onSubmit callback, even when the keys are
        // enabled.
        button->setEnabled(m_config.enabled && (!isSubmit || bool(m_config.onSubmit)));
    }
}

bool CartMoneyKeypad::press(const QString &key)
{
    // Returns false and leaves the field alone when there is no field, when the keys are disabled,
    // or when the resulting text fails the pattern.
    if (!m_field || !m_config.enabled)
        return false;
    const bool phone = m_config.telephoneKeys;
    QString working = m_field->text();
    // Phone text is worked on without spaces and amounts with a dot as the decimal mark, so a text
    // shown with spaces or a comma can still be extended.
    if (phone)
        working.remove(QRegularExpression(u"\\s"_s));
    else
        working.replace(u',', u'.');

    qsizetype start = working.size();
    qsizetype end = working.size();
    // Without a selection to use, the key is appended at the end. A selection is replaced only for
    // amounts, and only when replaceSelection is set.
    if (m_config.replaceSelection && !phone && m_field->hasSelectedText()) {
        start = std::clamp<qsizetype>(m_field->selectionStart(), 0, working.size());
        end = std::clamp<qsizetype>(m_field->selectionEnd(), start, working.size());
    }

    QString inserted = key;
    // A point that would start the whole text becomes 0.; for example, an empty field, or a fully
    // selected 12, turns into 0.
    if (key == u"." && start == 0 && end == working.size())
        inserted = u"0."_s;

    QString next;
    // Clear and backspace ignore the selection: clear empties the field, and backspace drops the
    // last character.
    if (key == u"x")
        next.clear();
    else if (key == u"backspace")
        next = working.isEmpty() ? QString() : working.chopped(1);
    else
        next = working.left(start) + inserted + working.mid(end);

    const QRegularExpression &pattern = phone ? cartPhoneDraft()
                                              : (m_config.pattern ? *m_config.pattern : cartMoneyDraft());
    if (!pattern.match(next).hasMatch())
        return false;
    m_field->setText(next);
    // The cursor lands after the inserted text, clamped to the new length. For example, with 12 in
    // the field and its 1 selected, pressing 5 gives 52 with the cursor at 1.
    m_field->setCursorPosition(int(std::min<qsizetype>(start + inserted.size(), next.size())));
    if (m_config.onChange)
        m_config.onChange();
    return true;
}
