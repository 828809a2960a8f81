/*
 * Calls that ask the document to do something each append one short string to a list, while the
 * queries return fixed or preset values. A test hands the object over as an ITdeDocument, drives
 * the caller and compares the list with what it expects. The list is public, so a test can also
 * clear it between steps.
 */
#pragma once
// A TDE session document for the frame's tests: it records what the frame asks of it as
// readable events, in order.
#include "terminal/colorscreen/core/CommandNode.h"
#include "terminal/session/TdeDocument.h"

#include <string>
#include <vector>

class TdeRecorder : public ITdeDocument {
public:
    explicit TdeRecorder(int id, int session = 0) : m_id(id), m_session(session) {}

    int SessionNumber() const override { return m_session; }
    int DocumentId() const override { return m_id; }
    // Stays false even after StartBatch has been recorded.
    bool IsRunningBatch() const override { return false; }
    const FONT_COLOR& Font() const override { return m_font; }
    void StartBatch(const BatchJob& job) override { events.push_back("batch " + job.name); }
    void SendCommand(const std::string& command, bool functionKey, bool fullScreen) override
    {
        // "RT" with both flags set is recorded as "send RT key full", with neither as "send RT".
        events.push_back("send " + command + (functionKey ? " key" : "") + (fullScreen ? " full" : ""));
    }
    void AppendInput(const std::string& text) override { events.push_back("append " + text); }
    void InputFunctionKey(int code) override { events.push_back("key " + std::to_string(code)); }
    void PassTextToControl(const std::string& text) override { events.push_back("pass " + text); }
    void SetWaitingReply(bool waiting) override { events.push_back(waiting ? "waiting on" : "waiting off"); }
    void LoadSessionSettings() override { events.push_back("settings"); }
    void ApplyControlConfig(const std::string& config) override { events.push_back("config " + config); }
    bool IsControlReceiving() const override { return receiving; }
    void SetPendingFlag(bool pending) override { events.push_back(pending ? "pending on" : "pending off"); }
    void FocusControl() override { events.push_back("focus"); }
    void DeliverAnsweredNode(colorscreen::CommandNode* node) override
    {
        // A null node is recorded as "node none". The node is only read here, neither kept nor
        // deleted.
        events.push_back("node " + (node ? node->GetCommand() : std::string("none")));
    }

    // Set by the test; IsControlReceiving() returns it.
    bool receiving = false;
    std::vector<std::string> events;

private:
    int m_id;
    int m_session;
    FONT_COLOR m_font{};
};
