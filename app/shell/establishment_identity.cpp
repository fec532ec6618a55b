/*
 * Stacks the establishment's name, as a PageTitle, above an optional address label, both built
 * from the backend object. The address label exists only when the trimmed "address" is non-empty.
 * Its 12-point font and muted colour are read from the theme where the widget sits, so they are
 * applied once at build time and again whenever that theme may have changed.
 */
#include "establishment_identity.h"

#include "client/json_coercion.h"
#include "frame/site_buttons.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

EstablishmentIdentity::EstablishmentIdentity(const QJsonObject &establishment, std::optional<TextStyle> titleStyle,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"establishmentIdentity"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    PageTitle::Props props;
    props.text = qvtString(establishment.value("name"_L1));
    props.style = titleStyle.value_or(defaultTitleStyle());
    m_title = new PageTitle(props, this);
    m_title->setObjectName(u"establishmentName"_s);
    layout->addWidget(m_title);

    const QString address = qvtString(establishment.value("address"_L1)).trimmed();
    if (!address.isEmpty()) {
        m_address = new QLabel(address, this);
        m_address->setObjectName(u"establishmentAddress"_s);
        m_address->setWordWrap(true);
        layout->addWidget(m_address);
        applyAddressLook();
    }
}

TextStyle EstablishmentIdentity::defaultTitleStyle()
{
    TextStyle style;
    style.size = 16;
    style.weight = 600;
    return style;
}

void EstablishmentIdentity::changeEvent(QEvent *event)
{
    // A new style sheet or a new parent can put the widget under another theme, so the address
    // look is read again; the base handler still runs afterwards.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        applyAddressLook();
    QWidget::changeEvent(event);
}

void EstablishmentIdentity::applyAddressLook()
{
    if (!m_address)
        return;
    m_address->setFont(qvtFontIn(this, 12));
    m_address->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(this).textMuted.name(QColor::HexArgb)));
}
