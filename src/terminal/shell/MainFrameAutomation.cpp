// The automation objects over this frame: what they ask of the frame and the application,
// and their life, which is the frame's.
#include "KavloApp.h"
#include "MainFrame.h"

#include "terminal/session/Application.h"
#include "terminal/session/AutomationHost.h"
#include "terminal/session/SessionDocTemplate.h"

#include <QCoreApplication>

namespace {

// Passes the automation objects' requests on to the frame and the application, and ties the life
// of those objects to the frame. The host holds plain references, so both must outlive it.
// StartAutomationObjects builds the host and the application object together and gives them to the
// frame only once registration has succeeded; until then Application() returns null and
// FlushAutomation does nothing.
class FrameAutomationHost : public AutomationHost {
public:
    FrameAutomationHost(CMainFrame& frame, CKavloApp& app) : m_frame(frame), m_app(app) {}

    bool IsConnected() const override { return m_frame.IsLinkUp(); }
    void Connect(int certMode, const std::string& server, const std::string& user,
                 const std::string& password) override
    {
        // Connect() takes no arguments, so the sign-in values travel in the frame's request record
        // and must all be in place before it is called.
        CMainFrame::AutomationConnect& request = m_frame.AutomationConnectRequest();
        request.certiMode = certMode;
        request.server = server;
        request.user = user;
        request.password = password;
        request.flag = 1;
        m_frame.Connect();
    }
    void Disconnect() override { m_frame.Disconnect(); }
    std::string UserName() const override { return m_app.SignInUserText(); }
    std::string ServerAddress() const override { return m_app.ServerAddressText(); }
    void Quit() override
    {
        // Set before close(), because OnClose asks the user for confirmation while the application
        // is held and this flag is not set.
        m_frame.SetQuitRequested(true);
        // The frame of an automation start was never shown, so its close alone would not
        // end the program.
        if (m_frame.close())
            QCoreApplication::quit();
    }
    void Show() override
    {
        m_frame.showNormal();
        m_frame.raise();
        m_frame.activateWindow();
    }
    void SetApplicationHeld(bool held) override { m_app.SetApplicationHeld(held); }
    std::vector<CKavloDoc*> OpenSessions() const override { return m_frame.SessionTemplate().Documents(); }
    void SetRelayRequested() override { m_frame.SetRelayRequested(true); }

private:
    CMainFrame& m_frame;
    CKavloApp& m_app;
};

} // namespace

struct CMainFrame::AutomationParts {
    // Must stay declared before application: members are built in declaration order, and
    // application's constructor takes host.
    FrameAutomationHost host;
    CApplication application;

    AutomationParts(CMainFrame& frame, CKavloApp& app) : host(frame, app), application(host) {}
};

void CMainFrame::AutomationPartsDeleter::operator()(AutomationParts* parts) const { delete parts; }

bool CMainFrame::StartAutomationObjects()
{
    // A second call keeps the running objects and reports success.
    if (m_automationParts) {
        return true;
    }
    auto parts = std::unique_ptr<AutomationParts, AutomationPartsDeleter>(new AutomationParts(*this, m_app));
    // On refusal the local pointer destroys both objects, and the frame's members are left as they
    // were.
    if (!parts->application.Register()) {
        return false;
    }
    RegisterFrameObject();
    m_automationParts = std::move(parts);
    // A plain pointer into the parts that m_automationParts owns, valid only as long as they are.
    m_automation = &m_automationParts->application;
    return true;
}

CApplication* CMainFrame::Application() const
{
    return m_automationParts ? &m_automationParts->application : nullptr;
}

void CMainFrame::FlushAutomation()
{
    if (m_automationParts) {
        m_automationParts->application.Flush();
    }
}
