// Prepares a user's settings for the run command, which starts the terminal against the host
// simulator on this desktop:
//   KavloRunPrep --first-account HOST:PORT   points the first account at the simulator, but
//                                            only while it still holds the built-in defaults
//   KavloRunPrep --is-registered FOLDER      exit 0 when PWD\path records FOLDER, 1 when it
//                                            records another folder, 3 when it records none
//   KavloRunPrep --register FOLDER           records FOLDER as PWD\path (the test run's desktop
//                                            user, so programs load as on a set-up desktop)
#include "platform/Registry.h"
#include "settings/SetupStore.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int FirstAccount(const std::string& hostPort)
{
    size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        std::fprintf(stderr, "KavloRunPrep: expected HOST:PORT, got \"%s\"\n", hostPort.c_str());
        return 2;
    }
    std::string host = hostPort.substr(0, colon);
    int port = std::atoi(hostPort.c_str() + colon + 1);
    if (port <= 0 || port > 65535 || host.size() >= sizeof(MUL_KAVLO_INFO::ServerName[0])) {
        std::fprintf(stderr, "KavloRunPrep: bad host or port in \"%s\"\n", hostPort.c_str());
        return 2;
    }
    setUserIndex(0);
    MUL_KAVLO_INFO account;
    GetMulKavloInfo(&account);
    MUL_KAVLO_INFO defaults;
    SetDefaultMulKavloInfo(&defaults);
    bool untouched = std::strcmp(account.ServerName[0], defaults.ServerName[0]) == 0 &&
                     account.ServerPort == defaults.ServerPort;
    if (!untouched) {
        return 0;   // the user chose a host: keep it
    }
    std::snprintf(account.ServerName[0], sizeof account.ServerName[0], "%s", host.c_str());
    account.ServerPort = port;
    SetKavloInfo(&account);
    return 0;
}

int IsRegistered(const std::string& folder)
{
    auto path = platform::RegGetString(platform::Hive::CurrentUser,
                                       "Software\\Brimquell\\Kavlo3\\PWD", "path");
    if (!path) {
        return 3;
    }
    return *path == folder ? 0 : 1;
}

int Register(const std::string& folder)
{
    if (!platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD", "path", folder)) {
        std::fprintf(stderr, "KavloRunPrep: cannot write %s\n",
                     platform::RegHivePath(platform::Hive::CurrentUser).c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first-account") == 0) {
        return FirstAccount(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--is-registered") == 0) {
        return IsRegistered(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--register") == 0) {
        return Register(argv[2]);
    }
    std::fprintf(stderr, "usage: KavloRunPrep --first-account HOST:PORT | --is-registered FOLDER | --register FOLDER\n");
    return 2;
}
