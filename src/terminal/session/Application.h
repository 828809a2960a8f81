#pragma once
// CApplication: the Application automation object at /Application ("Kavlo3.IApplication").
// It forwards its methods to the frame through AutomationHost, keeps the advised sinks
// (each client's bus name) under their lock, and fires StatusChange and ReceiveCurConf on
// every sink. While a sink is advised the application counts as held. It owns the Sessions
// collection. Made by the main frame in the process that holds the automation bus names;
// UI thread only.

#include "AutomationEvents.h"
#include "AutomationHost.h"
#include "Sessions.h"

#include "platform/qt/Automation.h"

class CApplication : public AutomationEvents {
public:
    static constexpr const char* kPath = "/Application";
    static constexpr const char* kInterface = "Kavlo3.IApplication";
    static constexpr const char* kNoDetail = "No Detail Infomation";

    explicit CApplication(AutomationHost& host, QDBusConnection bus = QDBusConnection::sessionBus());
    ~CApplication() override;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // Puts /Application and /Sessions on the bus; false when a path is taken.
    bool Register();

    // Every sink gets the status word and the text (GBK; an empty one is "No Detail Infomation").
    void FireStatusChange(uint32_t status, const std::string& text);
    // Every sink gets the entries, five bytes each.
    void FireReceiveCurConf(const std::string& entries);

    void StatusChange(uint32_t status, const std::string& detail) override { FireStatusChange(status, detail); }
    void ReceiveCurConf(const std::string& entries) override { FireReceiveCurConf(entries); }
    void AddOpenSessions() override { m_sessions.AddOpenSessions(); }

    // Waits until every signal sent so far has left for the bus (before the process ends).
    void Flush();

    CSessions& Sessions() { return m_sessions; }
    const platform::AutomationSinks& Sinks() const { return m_sinks; }
    platform::AutomationObject& Object() { return m_object; }

private:
    AutomationHost& m_host;
    platform::AutomationObject m_object;
    platform::AutomationSinks m_sinks;
    CSessions m_sessions;
};
