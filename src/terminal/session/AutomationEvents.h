#pragma once
// What the main frame tells an automation client: status changes, the granted sessions and
// the open sessions of the Sessions collection. CApplication implements it; a frame of a
// process without an automation server tells no one. UI thread only.

#include <cstdint>
#include <string>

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

// No automation objects in this process: there is no client to tell.
class NoAutomationClient : public AutomationEvents {
public:
    void StatusChange(uint32_t, const std::string&) override {}
    void ReceiveCurConf(const std::string&) override {}
    void AddOpenSessions() override {}
};
