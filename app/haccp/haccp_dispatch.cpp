/*
 * Runs the dialog's task with the module's flag raised; a failure is caught and held until the
 * flag is cleared, then rethrown unchanged to the caller.
 */
#include "haccp/haccp_dispatch.h"

#include <exception>

QCoro::Task<> qvtRunHaccpEntryDialog(QPointer<QObject> owner, bool *open, std::function<QCoro::Task<>()> dialog)
{
    if (!owner || !open)
        co_return;
    *open = true;
    std::exception_ptr failure;
    try {
        if (dialog) {
            auto pending = dialog();
            co_await std::move(pending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (owner)
        *open = false;
    if (failure)
        std::rethrow_exception(failure);
}
