// Member results posted to a session view: pages with their buttons, the prompt, the log line.
#include "SessionTestHost.h"

#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/ViewButtonSet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

using namespace sessiontest;

namespace {

// The entry ids differ from the button codes: the first test finds the text of entry 256 on button
// 502.
const KavloStringEntry kPageTexts[] = {{255, "[Page up]"}, {256, "[Page down]"}};

// A member query of three pages.
struct PagedMember : MemberRequestHooks {
    std::string GetCommand() override { return "ID 123"; }
    // Pages count from 0 inside and from 1 in the text, so page 0 reads "PAGE 1" and the last,
    // page 2, reads "PAGE 3".
    std::string GetResultText() override { return "PAGE " + std::to_string(page + 1); }
    std::string GetUrl() override { return "https://office.example/id"; }
    bool IsResultReady() override { return ready; }
    void SetResultReady() override { ready = true; }
    void ClearResultReady() override { ready = false; }
    int GetDisplayMode() override { return 0; }
    // Row and column count from 1 here. The cursor expected below is cell 2 * 80 + 6 = 166, which
    // is row 2, column 6 counted from 0.
    void GetTextExtent(int& row, int& column) override { row = 3, column = 7; }
    bool IsFirstPage() override { return page == 0; }
    bool IsLastPage() override { return page == 2; }
    // Neither step checks a bound. The page stays within 0 to 2 because the tests click just the
    // buttons that fit the current page.
    void PrevPage() override { --page; }
    void NextPage() override { ++page; }
    int page = 0;
    bool ready = true;
};

// The base constructor installs this object as the session hooks, which is how the view reaches
// the paged member without being given it.
struct MemberHooks : RecordingHooks {
    MemberRequestHooks& Member() override { return paged; }
    PagedMember paged;
};

TEST(MemberPagesTest, APageShowsWithItsButtonsAndTheButtonsPage)
{
    platform::InstallLanguageTables("KavloEn", kPageTexts);
    MemberHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    // Set beforehand so that the check below proves the member message itself ends the waiting
    // state.
    doc->SetWaitingReply(true);
    platform::SendMessage(view.Target(), CKavloView::kMsgMemberId, 0, 1);
    EXPECT_FALSE(doc->IsWaitingReply());
    EXPECT_EQ(Rows(*doc), "00|\n01|<SOE>ID 123\n02|PAGE 1\n");
    EXPECT_EQ(doc->CurrentSet().state.cursor, 2 * 80 + 6);
    // Showing a result uses up the ready flag, so the next result has to raise it again.
    EXPECT_FALSE(hooks.paged.ready);
    // Page 0 has nothing before it, so 501 is missing. The middle page has both codes, and the
    // last page keeps 501 alone.
    EXPECT_EQ(view.Buttons().Codes(), std::vector<int>{502});
    EXPECT_EQ(view.Buttons().Button(502)->text(), "[Page down]");
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_EQ(host.logLines[0], "id cmd-- req:ID 123 url:https://office.example/id res:PAGE 1");

    view.Buttons().Button(502)->click();
    // The new page need not be there when click() returns, so events are pumped until its text
    // shows. The button codes are read after that.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return Rows(*doc).find("PAGE 2") != std::string::npos;
    }));
    EXPECT_EQ(view.Buttons().Codes(), (std::vector<int>{501, 502}));
    view.Buttons().Button(502)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return Rows(*doc).find("PAGE 3") != std::string::npos;
    }));
    EXPECT_EQ(view.Buttons().Codes(), std::vector<int>{501});
}

TEST(MemberPagesTest, ThePromptAndTheResultWithoutPages)
{
    MemberHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    platform::SendMessage(view.Target(), CKavloView::kMsgMemberUls, 0, 2);
    EXPECT_EQ(Rows(*doc), "00|\n01|Enter ULS code please!\n");
    // Page 0 is not the last page and would get a "[Page down]" button if the flag were up. With
    // it down the text still appears, but without buttons.
    hooks.paged.ready = false;
    platform::SendMessage(view.Target(), CKavloView::kMsgMemberCid, 0, 1);  // not ready: the reply alone
    EXPECT_NE(Rows(*doc).find("PAGE 1"), std::string::npos);
    EXPECT_TRUE(view.Buttons().Codes().empty());
}

} // namespace
