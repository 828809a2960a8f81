// Loads a module with thread-local data, has a thread fill it and stay alive, and exits with
// the leak check at exit. With "leak" it also drops the only pointer to a block of its own.
//   LeakCheckProbe <module> [leak]
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Kept out of the optimiser's sight so the block is really allocated and its pointer lost.
void* volatile g_lost;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: LeakCheckProbe <module> [leak]\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto hold = reinterpret_cast<void (*)()>(dlsym(module, "HoldInThreadLocal"));
    if (!hold) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    // Threads that are still running at exit, each with its own block of the module's
    // thread-local data: the leak check must scan them as they stand.
    std::atomic<int> ready{0};
    constexpr int kThreads = 4;
    for (int i = 0; i < kThreads; ++i) {
        std::thread([&ready, hold] {
            hold();
            ++ready;
            for (;;) {
                pause();
            }
        }).detach();
        while (ready.load() <= i) {
            usleep(1000);
        }
    }
    if (argc > 2 && std::strcmp(argv[2], "leak") == 0) {
        g_lost = std::malloc(77);
        g_lost = nullptr;
    }
    return 0;
}
