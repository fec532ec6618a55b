// The leak check's probe: run under the sanitizer build, it must report the
// program's own lost memory (2,222 bytes) and leave out the web engine's own
// object (4,444 bytes). Memory of ours that only that object points to
// (3,333 bytes) is what the check does not see, as the README says: the
// engine's objects are roots of the check. tests/sanitize/check_leak_report.cmake
// reads the report.
#include <cstdlib>

extern "C" void standInEngineStart();
extern "C" void standInEngineKeep(void *ours);
extern "C" void standInEngineForget();

namespace {

void *volatile g_sink = nullptr;

__attribute__((noinline)) void loseOwnMemory()
{
    g_sink = std::malloc(2222);
    g_sink = nullptr;
}

__attribute__((noinline)) void handMemoryToEngine()
{
    standInEngineKeep(std::malloc(3333));
    standInEngineForget();
}

} // namespace

int main()
{
    standInEngineStart();
    loseOwnMemory();
    handMemoryToEngine();
    return 0;
}
