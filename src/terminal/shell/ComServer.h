#pragma once
// The automation server's presence on the session bus: the bus name "Kavlo3.Application"
// (the objects on it come with the automation issue), and the bus service file that lets
// the bus start this program for a client. UI thread only.

#include <string>
#include <string_view>

enum class RegistrationSwitch { None, Register, Unregister };

// "RegServer" or "UnregServer" as the whole rest of the command line after a "-" or "/",
// in any case.
RegistrationSwitch FindRegistrationSwitch(std::string_view commandLine);

// $XDG_DATA_HOME (else ~/.local/share) + "/dbus-1/services/Kavlo3.Application.service".
std::string ServiceFilePath();
// Writes the service file naming `program` with "-KavloStartOuter -Automation".
bool WriteServiceFile(const std::string& program);
bool RemoveServiceFile();

class ComServer {
public:
    static constexpr const char* kBusName = "Kavlo3.Application";

    ComServer() = default;
    ~ComServer();
    ComServer(const ComServer&) = delete;
    ComServer& operator=(const ComServer&) = delete;

    // Claims the bus name; false (said on stderr) without a session bus or when the name
    // is taken: the program then runs without automation.
    bool Start();
    void Revoke();
    bool IsStarted() const { return m_started; }

private:
    bool m_started = false;
};
