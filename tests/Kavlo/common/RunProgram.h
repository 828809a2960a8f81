#pragma once
// Runs a real program from a cipher test: an argument vector (no shell), standard input
// from the given bytes, standard output captured.

#include "support/TestSupport.h"

#include <atomic>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ciphertest {

struct ProgramResult {
    int exitCode = -1; // -1 when it could not run or did not exit normally
    std::string out;
};

inline ProgramResult RunProgram(const std::vector<std::string>& argv, std::string_view input = {})
{
    static std::atomic<int> serial{0};
    // Input through a file, so a large input and a large output cannot block each other.
    const std::string inputPath = testsupport::TempRoot() + "/stdin-" + std::to_string(serial++);
    testsupport::WriteFile(inputPath, input);

    ProgramResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        int in = open(inputPath.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(pipeFds[1], 1) < 0) {
            _exit(127);
        }
        close(pipeFds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return result;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace ciphertest
