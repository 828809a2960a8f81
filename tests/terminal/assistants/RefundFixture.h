#pragma once
// The refund dialogs over real session documents (with their views) of a session template,
// the refund hooks installed, boxes answered by a script, the simplified-Chinese resources.

#include "terminal/session/SessionTestHost.h"

#include "platform/MessageBox.h"
#include "terminal/session/SessionDocTemplate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CDlgTrfdChoose;
class CDlgTrfdShow;

namespace refundtest {

class RefundFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A document of the template for slot `index`, made the active one.
    CKavloDoc* OpenSession(int index);
    // The host's reply painted in `doc` and handed on as the session hands it.
    void HostReplies(CKavloDoc* doc, const std::string& text);
    // The entry dialog's window in `mode`, with the way, kind, printer and ticket set
    // through its controls (real clicks and keys).
    CDlgTrfdChoose* OpenEntry(int way, int kind, const std::string& printer, const std::string& ticket, int mode = 0);
    void Click(QWidget* dialog, int id);
    // The entries the session transmitted, in order.
    const std::vector<std::string>& Sent(CKavloDoc* doc) { return doc->CurrentHistory().entries; }

    sessiontest::TestHost m_host;
    std::unique_ptr<SessionDocTemplate> m_sessions;
    CKavloDoc* m_doc = nullptr;
    platform::MessageBoxScript m_boxes;
};

// UTF-8 to GBK.
std::string G(const char* utf8);

} // namespace refundtest
