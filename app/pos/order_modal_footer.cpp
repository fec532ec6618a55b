/*
 * Builds the footer row for the order editor's dialogs: a row with no margins holding one
 * SolidSiteBtn that gets the label and tap action, added with stretch 1 so it fills the row.
 */
#include "order_modal_footer.h"

#include "frame/site_buttons.h"

#include <QHBoxLayout>
#include <QWidget>

QWidget *orderModalPrimaryFooter(const QString &label, std::function<void()> action,
                                 QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("orderModalPrimaryFooter"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    SolidSiteBtn::Props props;
    props.label = label;
    props.onTap = std::move(action);
    layout->addWidget(new SolidSiteBtn(std::move(props), row), 1);
    return row;
}
