// A stand-in for the web engine's core library, under the engine's file name,
// for the leak check's own test: it starts a thread (as the engine does before
// anything else), then keeps an object of its own that points to memory the
// program handed it, and forgets it.
#include <cstddef>
#include <pthread.h>

namespace {

struct EngineObject {
    void *held;
    char rest[4444 - sizeof(void *)];
};

EngineObject *g_kept = nullptr;

void *idle(void *) { return nullptr; }

} // namespace

extern "C" __attribute__((visibility("default"))) void standInEngineStart()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, idle, nullptr) == 0)
        pthread_join(thread, nullptr);
}

extern "C" __attribute__((visibility("default"), noinline)) void standInEngineKeep(void *ours)
{
    g_kept = new EngineObject{ours, {}};
}

extern "C" __attribute__((visibility("default"), noinline)) void standInEngineForget()
{
    g_kept = nullptr;
}
