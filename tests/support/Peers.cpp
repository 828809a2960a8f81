#include "support/Peers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

Child::Child(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&m_pid, args[0], nullptr, nullptr, args.data(), environ), 0) << argv[0];
}

int Child::Stop()
{
    if (m_pid <= 0) {
        return -1;
    }
    kill(m_pid, SIGTERM);
    // A peer whose signal handler only sets a flag can miss the signal between checking the
    // flag and sleeping in poll; one that has not gone after a while is killed.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done != 0) {
            m_pid = -1;
            return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    return Wait();
}

int Child::Wait()
{
    if (m_pid <= 0) {
        return -1;
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Child::~Child()
{
    Stop();
}

bool WaitListening(uint16_t port)
{
    return WaitUntil([port] {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    });
}

Certificates MakeCertificates(const std::string& folder, const std::vector<std::string>& dnsNames)
{
    Certificates c{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    std::string ext = folder + "/san.cnf";
    std::string names = "IP:127.0.0.1";
    for (const std::string& name : dnsNames) {
        names += ",DNS:" + name;
    }
    WriteFile(ext, "subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\n");
    auto run = [](std::vector<std::string> argv) {
        Child child(std::move(argv));
        EXPECT_EQ(child.Wait(), 0);
    };
    std::string caKey = folder + "/ca.key", csr = folder + "/server.csr";
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         caKey, "-out", c.caFile, "-days", "2", "-subj", "/CN=Kavlo Test CA"});
    run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         c.keyFile, "-out", csr, "-subj", "/CN=127.0.0.1"});
    run({"openssl", "x509", "-req", "-in", csr, "-CA", c.caFile, "-CAkey", caKey, "-CAcreateserial", "-out",
         c.certFile, "-days", "2", "-extfile", ext});
    return c;
}

} // namespace testsupport
