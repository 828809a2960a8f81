#pragma once
// How the main frame, the settings command and the assistants see a TDE session document:
// its number, id, batch flag and font record, its sending and typing services, and the
// terminal-control services of its current view. The TDE session document implements it;
// the frame lists TDE documents like host-session ones. UI thread only.

#include "settings/SetupStore.h"
#include "terminal/session/core/BatchJob.h"

#include <string>

namespace colorscreen {
class CommandNode;
}

class ITdeDocument {
public:
    virtual ~ITdeDocument() = default;

    virtual int SessionNumber() const = 0;
    // The document's id among the open documents of its template.
    virtual int DocumentId() const = 0;
    virtual bool IsRunningBatch() const = 0;
    virtual const FONT_COLOR& Font() const = 0;

    virtual void StartBatch(const BatchJob& job) = 0;
    virtual void SendCommand(const std::string& command, bool functionKey, bool fullScreen) = 0;
    virtual void AppendInput(const std::string& text) = 0;
    virtual void InputFunctionKey(int code) = 0;
    virtual void PassTextToControl(const std::string& text) = 0;
    virtual void SetWaitingReply(bool waiting) = 0;
    virtual void LoadSessionSettings() = 0;

    // --- the current view's terminal control ---
    virtual void ApplyControlConfig(const std::string& config) = 0;
    virtual bool IsControlReceiving() const = 0;
    virtual void SetPendingFlag(bool pending) = 0;
    virtual void FocusControl() = 0;
    // An answered command node reached the current view (message 2024).
    virtual void DeliverAnsweredNode(colorscreen::CommandNode* node) = 0;
};
