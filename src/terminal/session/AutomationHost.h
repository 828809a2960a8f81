#pragma once
// What the automation objects need of the application and its main frame. The frame
// implements it; the objects are thin adaptors that only translate bus calls into these.
// UI thread only.

#include <string>
#include <vector>

class CKavloDoc;

class AutomationHost {
public:
    virtual ~AutomationHost() = default;

    // The host link is up.
    virtual bool IsConnected() const = 0;
    // Stores the server, user, password and certification mode for the automation road,
    // sets its flag and runs it.
    virtual void Connect(int certMode, const std::string& server, const std::string& user,
                         const std::string& password) = 0;
    virtual void Disconnect() = 0;
    // The texts the last sign-in gave the application (GBK).
    virtual std::string UserName() const = 0;
    virtual std::string ServerAddress() const = 0;
    // Closes the program without asking.
    virtual void Quit() = 0;
    virtual void Show() = 0;
    // A client holds the Application object (the frame asks before closing then).
    virtual void SetApplicationHeld(bool held) = 0;
    // The open host-session documents, in their template's order.
    virtual std::vector<CKavloDoc*> OpenSessions() const = 0;
    // Session printing asks for the print relay.
    virtual void SetRelayRequested() = 0;
};

// Error names of the automation objects' replies.
namespace automation {
constexpr const char* kNoSuchSession = "Kavlo3.Error.NoSuchSession";
constexpr const char* kBadArgs = "Kavlo3.Error.BadArgs";
} // namespace automation
