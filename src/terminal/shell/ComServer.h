#pragma once
// The automation server's presence on the session bus: the bus names "Kavlo3.Application",
// "Kavlo3.Sessions" and "Kavlo3.Session" (one per class a client may ask for; the objects
// on them are the main frame's), and the bus service file that lets the bus start this
// program for a client. UI thread only.

#include "platform/qt/Automation.h"

#include <string>
#include <string_view>

using platform::FindRegistrationSwitch;
using platform::RegistrationSwitch;

// $XDG_DATA_HOME (else ~/.local/share) + "/dbus-1/services/Kavlo3.Application.service".
std::string ServiceFilePath();
// Writes the service file naming `program` with "-KavloStartOuter -Automation".
bool WriteServiceFile(const std::string& program);
bool RemoveServiceFile();

class ComServer {
public:
    static constexpr const char* kBusName = "Kavlo3.Application";
    static constexpr const char* kSessionsName = "Kavlo3.Sessions";
    static constexpr const char* kSessionName = "Kavlo3.Session";

    ComServer() = default;
    ~ComServer();
    ComServer(const ComServer&) = delete;
    ComServer& operator=(const ComServer&) = delete;

    // Claims the bus names; false (said on stderr) without a session bus or when the name
    // is taken: the program then runs without automation.
    bool Start();
    void Revoke();
    bool IsStarted() const { return m_started; }

private:
    bool m_started = false;
};
