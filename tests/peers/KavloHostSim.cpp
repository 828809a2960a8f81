// The reservation-host simulator as a program, for the run command and for tests that want
// a separate process:
//   KavloHostSim --listen ADDR:PORT [--ready-file FILE] [--script DIR] [--tls CERT KEY]
// Port 0 takes a free port. Once listening it prints "listening on ADDR:PORT" and writes the
// port to the ready file. Ends on SIGINT, SIGTERM or SIGHUP.
#include "peers/HostSim.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

int Usage(const char* why)
{
    std::fprintf(stderr, "KavloHostSim: %s\n"
                         "usage: KavloHostSim --listen ADDR:PORT [--ready-file FILE] [--script DIR] [--tls CERT KEY]\n",
                 why);
    return 2;
}

bool WriteReady(const std::string& path, uint16_t port)
{
    // Written whole under another name first, so a reader never sees half of it.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << port << "\n";
        if (!out) {
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    hostsim::Options options;
    std::string readyFile;
    bool listenGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--listen") {
            const char* value = next();
            std::string text = value ? value : "";
            size_t colon = text.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                return Usage("--listen takes ADDR:PORT");
            }
            char* end = nullptr;
            unsigned long port = std::strtoul(text.c_str() + colon + 1, &end, 10);
            if (colon + 1 == text.size() || *end || port > 65535) {
                return Usage("--listen takes a port from 0 to 65535");
            }
            options.address = text.substr(0, colon);
            options.port = static_cast<uint16_t>(port);
            listenGiven = true;
        } else if (arg == "--ready-file") {
            const char* value = next();
            if (!value) {
                return Usage("--ready-file takes a file name");
            }
            readyFile = value;
        } else if (arg == "--script") {
            const char* value = next();
            if (!value) {
                return Usage("--script takes a folder");
            }
            options.scriptFolder = value;
        } else if (arg == "--tls") {
            const char* cert = next();
            const char* key = next();
            if (!cert || !key) {
                return Usage("--tls takes a certificate file and a key file");
            }
            options.tlsCert = cert;
            options.tlsKey = key;
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (!listenGiven) {
        return Usage("--listen is required");
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // every thread started below inherits it

    hostsim::HostSim host(options);
    std::string error;
    if (!host.Start(&error)) {
        std::fprintf(stderr, "KavloHostSim: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%u\n", options.address.c_str(), host.Port());
    std::fflush(stdout);
    if (!readyFile.empty() && !WriteReady(readyFile, host.Port())) {
        std::fprintf(stderr, "KavloHostSim: cannot write %s\n", readyFile.c_str());
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    host.Stop();
    return 0;
}
