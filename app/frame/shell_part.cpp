#include "shell_part.h"

void ShellPart::launch(QCoro::Task<> task, const char *what)
{
    // Nobody awaits these: every failure ends here, in the debug output.
    [](QCoro::Task<> t, const char *name) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qDebug("%s : %s", name, e.what());
        } catch (...) {
            qDebug("%s : échec", name);
        }
    }(std::move(task), what);
}
