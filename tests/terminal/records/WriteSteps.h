#pragma once
// The temporary files of atomic writes, and writes made to fail at one of their steps, for
// the record-file tests.

#include "platform/Paths.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace recordtest {

// "<target>.tmp~XXXXXX" files beside a target.
inline std::vector<std::string> TemporariesOf(const std::string& target)
{
    std::vector<std::string> found;
    const std::filesystem::path path(target);
    const std::string prefix = path.filename().string() + ".tmp~";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// While it lives, every atomic write fails at `step`, as on an I/O error there.
class FailingWrites {
public:
    explicit FailingWrites(platform::AtomicStep step)
    {
        Step() = step;
        platform::SetAtomicStepHook([](platform::AtomicStep s, const std::string&) { return s != Step(); });
    }
    ~FailingWrites() { platform::SetAtomicStepHook(nullptr); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    static std::atomic<platform::AtomicStep>& Step()
    {
        static std::atomic<platform::AtomicStep> step{platform::AtomicStep::Created};
        return step;
    }
};

} // namespace recordtest

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace recordtest {

namespace detail {
inline std::string& KillTarget()
{
    static std::string target;
    return target;
}
inline platform::AtomicStep& KillStep()
{
    static platform::AtomicStep step;
    return step;
}
} // namespace detail

// Runs `write` in a child process that kills itself (SIGKILL) when its atomic write of
// `target` reaches `step`. True when the child died of that kill.
template <typename Write>
bool KilledAt(platform::AtomicStep step, const std::string& target, Write&& write)
{
    pid_t child = fork();
    if (child == 0) {
        detail::KillTarget() = target;
        detail::KillStep() = step;
        platform::SetAtomicStepHook([](platform::AtomicStep s, const std::string& t) {
            if (s == detail::KillStep() && t == detail::KillTarget()) {
                raise(SIGKILL);
            }
            return true;
        });
        write();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Every step of an atomic write: a writer killed before its rename leaves the old file.
inline constexpr platform::AtomicStep kStepsBeforeRename[] = {
    platform::AtomicStep::Created, platform::AtomicStep::Written, platform::AtomicStep::Synced};

} // namespace recordtest
