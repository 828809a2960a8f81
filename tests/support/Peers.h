#pragma once
// Real peers a test starts: programs run in the background, the wait for their listening
// port, and a test CA with a server certificate made by the openssl program.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A child process (argument vector, PATH searched), ended with SIGTERM when this goes away.
class Child {
public:
    explicit Child(std::vector<std::string> argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t Pid() const { return m_pid; }
    // Sends SIGTERM and returns the exit status (-1 if it did not end normally).
    int Stop();
    // Waits for the child to end by itself; its exit status as for Stop.
    int Wait();

private:
    pid_t m_pid = -1;
};

// True once something accepts TCP connections on 127.0.0.1:port.
bool WaitListening(uint16_t port);

struct Certificates {
    std::string caFile, certFile, keyFile;
};
// A CA and a server certificate for IP 127.0.0.1 and, when given, these host names.
Certificates MakeCertificates(const std::string& folder, const std::vector<std::string>& dnsNames = {});

} // namespace testsupport
