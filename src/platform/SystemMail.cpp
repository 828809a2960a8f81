#include "platform/SystemMail.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

SystemMailResult SendSystemMail(const SystemMailMessage& message, std::string* error, int* exitCode)
{
    const std::string program = FindProgramOnPath("xdg-email");
    if (program.empty())
        return SystemMailResult::NotAvailable;
    std::vector<std::string> args = {program};
    if (!message.subject.empty() || !message.body.empty()) {
        args.insert(args.end(), {"--utf8", "--subject", message.subject});
    }
    if (!message.body.empty()) {
        args.push_back("--body");
        args.push_back(message.body);
    }
    for (const std::string& file : message.attachments) {
        args.push_back("--attach");
        args.push_back(file);
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (started != 0) {
        if (error)
            *error = "xdg-email cannot start: " + std::string(std::strerror(started));
        return SystemMailResult::Failed;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exitCode)
        *exitCode = code;
    if (code != 0) {
        if (error)
            *error = "xdg-email failed with status " + std::to_string(code);
        return SystemMailResult::Failed;
    }
    return SystemMailResult::Handed;
}

} // namespace platform
