#pragma once
// What the main frame tells an automation client: status changes, the granted sessions and
// the open sessions of the Sessions collection. The automation objects implement it; until
// they exist the frame's stand-in records each call. UI thread only.

#include <cstdint>
#include <string>

class CMainFrame;

class AutomationEvents {
public:
    virtual ~AutomationEvents() = default;
    // Event StatusChange: the status word and the detail text (GBK).
    virtual void StatusChange(uint32_t status, const std::string& detail) = 0;
    // Event ReceiveCurConf: the granted session entries, five bytes each.
    virtual void ReceiveCurConf(const std::string& entries) = 0;
    // CSessions::AddOpenSessions: every open session joins the Sessions collection.
    virtual void AddOpenSessions() = 0;
};

// TODO(K17): replaced by the automation objects' own events.
class AutomationEventsStandIn : public AutomationEvents {
public:
    explicit AutomationEventsStandIn(CMainFrame& frame) : m_frame(frame) {}
    void StatusChange(uint32_t status, const std::string& detail) override;
    void ReceiveCurConf(const std::string& entries) override;
    void AddOpenSessions() override;

private:
    CMainFrame& m_frame;
};
