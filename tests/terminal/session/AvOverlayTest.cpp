// After an availability reply the view shows the reply parsers' copy: page buttons written
// in, regions in the session's link colour.
#include "SessionTestHost.h"

#include "peers/ScreenFixture.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"
#include "terminal/colorscreen/core/AvParseResult.h"
#include "terminal/session/KavloView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <cstring>

using namespace sessiontest;

namespace {

const KavloStringEntry kPageTexts[] = {{255, "\xA1\xBE\xC7\xB0\xD2\xBB\xD2\xB3\xA1\xBF"},   // 【前一页】
                                       {256, "\xA1\xBE\xBA\xF3\xD2\xBB\xD2\xB3\xA1\xBF"}};  // 【后一页】

std::string Fixture(const std::string& name)
{
    return testsupport::DecodeScreenFixture(
        testsupport::ReadFile(testsupport::SourceDir() + "/tests/peers/screens/" + name + ".screen"));
}

void ShowScreen(CKavloDoc& doc, const std::string& cells)
{
    std::memcpy(doc.CurrentSet().text.cells, cells.data(), 1920);
}

TEST(AvOverlayTest, RegionsTakeTheActiveSessionsLinkColour)
{
    platform::InstallLanguageTables("KavloCn", kPageTexts);
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    ShowScreen(*doc, Fixture("av_connection"));

    view.OnReplyPainted("AV:PEKCAN/22JUL25");
    ASSERT_NE(view.AvRegions(), nullptr);
    const colorscreen::AvClickRegion& ya = view.AvRegions()->regions.front();
    EXPECT_EQ(ya.row, 2);
    EXPECT_EQ(ya.col, 50);
    EXPECT_EQ(ya.color.Value(), 0xFF0000u);  // not the active session: the default

    host.active = doc.get();
    view.OnReplyPainted("av:pekcan/22jul25");
    ASSERT_NE(view.AvRegions(), nullptr);
    EXPECT_EQ(view.AvRegions()->regions.front().color.Value(), doc->LinkColor());
    EXPECT_EQ(doc->LinkColor(), 0x100u);  // the host's link colour of session 0

    view.OnReplyPainted("RT HX7K2M");  // no availability entry: nothing parsed
    EXPECT_EQ(view.AvRegions(), nullptr);
}

TEST(AvOverlayTest, APaintedReplyIsParsedAndABookableClassIsSoldByAClick)
{
    platform::InstallLanguageTables("KavloCn", kPageTexts);
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    view.resize(view.ScreenPixels());
    host.active = doc.get();
    doc->CurrentHistory().entries.push_back("AV:PEKCAN/22JUL25");
    // The fixture's rows 1 on, as the host sends them.
    const std::string cells = Fixture("av_connection");
    std::string text;
    for (int row = 1; row < 8; ++row) {
        std::string line = cells.substr(static_cast<size_t>(row) * 80, 80);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\r\n";
    }
    doc->QueueReceived(Reply(text));
    doc->OnReceiveTick();
    ASSERT_NE(view.AvRegions(), nullptr);
    const colorscreen::AvClickRegion ya = view.AvRegions()->regions.front();
    EXPECT_EQ(ya.command, "sd 1Y%d");

    const QPoint point(ya.col * view.CellSize().width() + 2, ya.row * view.CellSize().height() + 2);
    QMouseEvent click(QEvent::MouseButtonPress, point, view.mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &click);
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_NE(host.frames[0].frame.find("SD 1Y1"), std::string::npos);
    // Typing changed the screen: the parsed copy is gone.
    EXPECT_EQ(view.AvRegions(), nullptr);
}

} // namespace
