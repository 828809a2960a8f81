#pragma once
// The application's side of the web-service clients for tests of libraries below the
// application: a connected, signed-in user by default, proxies and the main window as the
// test sets them. Header only; the test links KavloWeb.

#include "terminal/web/WebHost.h"

#include <atomic>
#include <string>

namespace testsupport {

class TestWebHost : public WebHost {
public:
    bool IsConnected() const override { return connected.load(); }
    std::string CurrentUserName() const override { return userName; }
    std::string CurrentUserId() const override { return userId; }
    std::string CurrentOfficeId() const override { return officeId; }
    WebProxy AccountProxy() const override { return accountProxy; }
    WebProxy ApplicationProxy() const override { return applicationProxy; }
    platform::TargetId MainWindow() const override { return mainWindow; }

    std::atomic<bool> connected{true};
    std::string userName = "AGENT1";
    std::string userId = "U1";
    std::string officeId = "O1";
    WebProxy accountProxy;
    WebProxy applicationProxy;
    platform::TargetId mainWindow = platform::kNoTarget;
};

} // namespace testsupport
