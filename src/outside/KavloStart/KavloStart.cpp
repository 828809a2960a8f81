// The launcher: starts the terminal from the program folder with "-KavloStartOuter" put in
// front of the arguments it was given, as the terminal expects of a start through it. It
// replaces itself with the terminal, so the terminal's exit code is its own.
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    const std::string folder = platform::ProgramFolder();
    const std::string program = platform::JoinPath(folder, "Kavlo3");
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "KavloStart: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
        return 127;
    }
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.c_str()));
    args.push_back(const_cast<char*>("-KavloStartOuter"));
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    std::fprintf(stderr, "KavloStart: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
