#pragma once

// Running an entry dialog that owns its state: the body (built on the state)
// is shown in a white dialog over the context's window, and the state's
// closeWithNotice closes it and passes the notice on. Completes once the
// dialog has closed and any save it started has ended: the state outlives the
// dialog until then, so a late save still runs what follows it.

#include "client/wait_latch.h"
#include "frame/white_site_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

template<typename Body, typename State>
QCoro::Task<> qvtRunHygieneStateDialog(QWidget *context, std::unique_ptr<State> state, WhiteSiteDialog::Props props,
                                       std::function<void(const QString &)> notify)
{
    QPointer<QWidget> where(context);
    if (!where || !state)
        co_return;
    auto shown = std::make_shared<QPointer<QWidget>>();
    state->closeWithNotice = [shown, notify](const QString &message) {
        if (*shown)
            qvtPopDialog(*shown);
        if (notify)
            notify(message);
    };
    State *raw = state.get();
    auto dialog = qvtShowBlurDialog(where, [raw, shown, props](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props framed = props;
        auto *body = new Body(raw);
        *shown = body;
        framed.child = body;
        return new WhiteSiteDialog(framed, route);
    });
    co_await std::move(dialog);
    if (state->saving()) {
        QVTLatch ended;
        ended.releaseOn(state.get(), &State::saveEnded);
        co_await qvtWaitFor(ended);
    }
}
