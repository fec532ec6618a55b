/*
 * Lets the home shell be supplied from elsewhere. qvtCreateHomeShell uses the factory kept in one
 * function-local static when it is set, and builds a HomeShellPlaceholder otherwise. Either way,
 * the created page becomes the client's parent.
 */
#include "home_shell_seam.h"

#include "client/mobile_api_client.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

HomeShellFactory &factorySlot()
{
    static HomeShellFactory factory;
    return factory;
}

} // namespace

QWidget *qvtCreateHomeShell(const HomeShellArgs &args)
{
    QWidget *page = factorySlot() ? factorySlot()(args) : new HomeShellPlaceholder(args);
    // Reparenting hands ownership of the client to the page; a null page leaves the client where
    // it was.
    if (page && args.client && args.client->parent() != page)
        args.client->setParent(page);
    return page;
}

void qvtSetHomeShellFactory(HomeShellFactory factory)
{
    factorySlot() = std::move(factory);
}

HomeShellPlaceholder::HomeShellPlaceholder(const HomeShellArgs &args, QWidget *parent)
    : QWidget(parent)
    , m_args(args)
{
    setObjectName(QStringLiteral("homeShell"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("QUORVANTE Admin"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    // The company name wins. The e-mail is shown only when the name is empty, and no line is added
    // when both are empty.
    const QString who = args.session.companyName.isEmpty() ? args.session.email : args.session.companyName;
    if (!who.isEmpty()) {
        auto *line = new QLabel(who, this);
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }
    layout->addStretch();
}
