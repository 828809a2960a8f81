// One download of the terminal's update thread in a process of its own, for the test of two
// processes starting at once: "ran" (exit 0) when it downloaded, "busy" (exit 3) when another
// held the update lock.
#include "terminal/shell/UpdateManager.h"

#include <cstdio>

int main()
{
    if (!RunUpdateDownload({platform::kNoTarget, "GUEST"})) {
        std::puts("busy");
        return 3;
    }
    std::puts("ran");
    return 0;
}
