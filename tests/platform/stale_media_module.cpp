// A media module made for another version of its interface than the
// program's, as an update leaves beside a program still running from before
// it: the loader is to refuse it without calling any of its entries.

#include "platform/media_backend.h"

namespace {

QStringList decodeWithTheOtherInterface(const QImage &)
{
    return {QStringLiteral("module d'une autre version")};
}

const QVTMediaModule staleModule{
    QVTMediaModule::version + 1,
    nullptr,
    nullptr,
    &decodeWithTheOtherInterface,
};

} // namespace

extern "C" Q_DECL_EXPORT const QVTMediaModule *qvtMediaModuleTable()
{
    return &staleModule;
}
