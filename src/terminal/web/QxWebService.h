#pragma once
// CQxWebService: the web-terminal service the function bar and the frame ask whether the
// current user signs in through it and which functions that user may open. QxFunctionSwitches
// holds the eleven function switches the service's sign-in grants. UI thread only.

#include <array>
#include <string>

// The eleven function switches (types 1 to 11), as the service's sign-in or a fixed pattern
// sets them.
class QxFunctionSwitches {
public:
    static constexpr int kCount = 11;
    static void Set(const std::array<int, kCount>& values);
    // The switch of `type` (1-11); 0 outside that range.
    static int Get(int type);
};

class CQxWebService {
public:
    static CQxWebService* GetInstance();

    // True only when `userName` is the current account's user and that account signs in
    // through this service.
    bool CheckServerHost(const std::string& userName) const;
    // The stored switch of `type` (1-11); non-zero means allowed.
    int IsFunctionEnabled(int type) const;
    // Whether the current user is signed in through the service; the sign-in road sets it.
    void SetLoggedIn(bool on) { m_loggedIn = on; }
    bool IsLoggedIn() const { return m_loggedIn; }
    // Ready for commands; cleared when the link is dropped.
    void SetReady(bool on) { m_ready = on; }
    bool IsReady() const { return m_ready; }
    // The service signs in again before its next command.
    void SetReLogin(bool on) { m_reLogin = on; }
    bool NeedsReLogin() const { return m_reLogin; }

    // For tests of callers: the user the service takes as its own (empty: none).
    static void SetServiceUserForTests(const std::string& userName);

private:
    bool m_loggedIn = false;
    bool m_ready = false;
    bool m_reLogin = false;
};

// Forgets the test user and sets every switch to 1 again.
void ResetQxWebServiceForTests();
