// Session views and the session template offscreen, on real documents.
#include "SessionTestHost.h"

#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/KeyIndexMap.h"
#include "terminal/session/SessionDocTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMdiArea>

#include <cstring>

using namespace sessiontest;

namespace {

// The event is delivered straight to the widget and handled before the call returns, so the view
// needs neither focus nor a visible window. The text is what a letter key types; function keys
// leave it empty.
void Press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
}

// Giving a text also sets the action kind that makes the key type it. The text must fit into
// item.Text with its closing zero, because strcpy does not check the room.
void Bind(KEY_MAP_ITEM& item, int32_t code, const char* text = nullptr)
{
    item.FunctionCode = code;
    if (text) {
        item.ActionKind = 403;
        std::strcpy(item.Text, text);
    }
}

TEST(KavloViewTest, FunctionKeysReachTheirKeyMapEntries)
{
    TestHost host;
    BuildKeyIndexMap(host);  // a fresh home: the default key map
    KEY_MAP_ITEM* keys = host.KeyMap();
    // The test writes to entries by number, so it first makes sure that 3 really is F1. The plain,
    // Ctrl and Shift forms of a key follow each other: 3, 4 and 5.
    ASSERT_STREQ(keys[3].Name, "F1");
    Bind(keys[3], 0, "ONE");
    Bind(keys[4], 0, "TWO");
    Bind(keys[5], 0, "THREE");
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    Press(view, Qt::Key_F1);
    EXPECT_EQ(view.LastKeyMapEntry(), 3);
    Press(view, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(view.LastKeyMapEntry(), 4);
    Press(view, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(view.LastKeyMapEntry(), 5);
    EXPECT_EQ(Rows(*doc), "00|ONETWOTHREE\n");
    // Esc is the start-of-entry key and F12 transmits in the default map.
    Press(view, Qt::Key_Escape);
    Press(view, Qt::Key_R, Qt::NoModifier, "R");
    Press(view, Qt::Key_T, Qt::NoModifier, "T");
    Press(view, Qt::Key_F12);
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_NE(host.frames[0].frame.find("RT"), std::string::npos);
}

TEST(KavloViewTest, CtrlKeysWithABatchPlayIt)
{
    TestHost host;
    BuildKeyIndexMap(host);
    host.batches.resize(20);
    host.batches[0].commands = {"<SOE>QT<XMIT>"};
    // Entry 4 is Ctrl+F1, and the batch it plays is number 0. Nothing is bound as text here, so
    // the frame can come from the batch alone.
    KEY_MAP_ITEM& ctrlF1 = host.KeyMap()[4];
    ctrlF1.ActionKind = 403;
    ctrlF1.HasText = 1;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    Press(view, Qt::Key_F1, Qt::ControlModifier);
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_NE(host.frames[0].frame.find("QT"), std::string::npos);
}

TEST(KavloViewTest, ClickNearScreenEndPutsTheCaretOnTheLiveScreen)
{
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    // At exactly the size of the screen, pixels correspond to cells and the clicks near the
    // corners land inside the grid.
    view.resize(view.ScreenPixels());
    inputengine::ScreenSet& set = doc->CurrentSet();
    // One old screen is planted by hand: the cells are blanked first, then the counter and the
    // next free place are both set to 1. The page keys reach no further back than this count.
    std::memset(set.history.screens[0], ' ', 1920);
    std::memcpy(set.history.screens[0], "OLD PAGE", 8);
    set.state.historyCount = 1;
    set.state.historyNext = 1;
    view.OnFunctionCode(319);  // prior page
    EXPECT_EQ(view.ShownPage(), 1);
    EXPECT_EQ(view.RowText(1, 0).substr(0, 8), "OLD PAGE");
    // One pixel inside column 3 of the top row. While the old page is shown, the press puts the
    // caret there and not on the live screen.
    const QPoint inHistory(3 * view.CellSize().width() + 1, 1);
    QMouseEvent press(QEvent::MouseButtonPress, inHistory, view.mapToGlobal(inHistory), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    EXPECT_TRUE(view.CaretInHistory());
    view.ClickNearScreenEnd(false);
    EXPECT_EQ(view.ShownPage(), 0);
    EXPECT_FALSE(view.CaretInHistory());
    EXPECT_EQ(doc->CurrentSet().state.cursor / 80, 23);
    // The click lies a few pixels in from the corner, so the font's cell width decides whether it
    // hits column 78 or 79; both are accepted.
    EXPECT_GE(doc->CurrentSet().state.cursor % 80, 78);
    view.ClickNearScreenEnd(true);  // 10 pixels in: the first or second cell of row 0
    EXPECT_LT(doc->CurrentSet().state.cursor, 2);
    view.OnFunctionCode(319);
    view.OnFunctionCode(319);  // no older page than the history holds
    EXPECT_EQ(view.ShownPage(), 1);
    view.OnFunctionCode(320);
    EXPECT_EQ(view.ShownPage(), 0);
}

TEST(KavloViewTest, AGbkLineSurvivesCopyAndPaste)
{
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    const std::string line = "\xD6\xD0\xB9\xFA\xB9\xFA\xBA\xBD CA1501 \xB1\xB1\xBE\xA9";  // 中国国航 CA1501 北京
    doc->InputText(line);
    // The selection covers the whole row of 80 cells, but the copied text must end at the last
    // character typed, without the blanks after it.
    view.Select({0, 0, 0}, {0, 0, 80});
    EXPECT_EQ(view.SelectedText(), line);
    view.OnFunctionCode(334);  // copy
    // The screen holds GBK bytes and the clipboard Unicode, so copying converts one way and
    // pasting the other. The row must come back byte for byte.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("中国国航 CA1501 北京"));
    doc->ClearScreen();
    view.OnFunctionCode(335);  // paste
    EXPECT_EQ(Rows(*doc), "00|" + line + "\n");
}

TEST(KavloViewTest, FindSelectAndRecall)
{
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    doc->InputText("AV PEKSHA\nRT HX7K2M");
    EXPECT_TRUE(view.FindText("HX7K2M"));
    EXPECT_EQ(view.SelectedText(), "HX7K2M");
    EXPECT_FALSE(view.FindText("NOWHERE"));
    view.OnFunctionCode(318);  // select all
    // Rows are joined with CR LF after their trailing blanks are cut: 9 characters of "AV PEKSHA"
    // and 2 for the line end make the 11 compared.
    EXPECT_EQ(view.SelectedText().substr(0, 11), "AV PEKSHA\r\n");

    // Recall starts at the newest entry and goes one back with each call, putting the text on the
    // screen as the current entry.
    doc->CurrentHistory().entries = {"AV PEKSHA", "RT HX7K2M"};
    view.OnFunctionCode(310);  // previous entry
    std::string entry;
    doc->GetEntryText(entry);
    EXPECT_EQ(entry, "RT HX7K2M");
    view.OnFunctionCode(310);
    doc->GetEntryText(entry);
    EXPECT_EQ(entry, "AV PEKSHA");
}

TEST(KavloViewTest, UndoAndRedoKeysDriveTheUndoLibrary)
{
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    // Each key press is an undo step of its own, so two undos empty the screen and one redo
    // returns the A alone.
    Press(view, Qt::Key_A, Qt::NoModifier, "A");
    Press(view, Qt::Key_B, Qt::NoModifier, "B");
    view.OnFunctionCode(338);
    view.OnFunctionCode(338);
    EXPECT_EQ(Rows(*doc), "");
    view.OnFunctionCode(339);
    EXPECT_EQ(Rows(*doc), "00|A\n");
}

TEST(SessionDocTemplateTest, DocumentsInCreationOrderAndClosingMovesUndoKeys)
{
    TestHost host;
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    SessionDocTemplate sessions(host);
    sessions.SetMdiArea(&area);
    std::vector<CKavloDoc*> docs;
    for (int i = 0; i < 3; ++i) {
        SessionSlot slot;
        slot.sid = static_cast<uint16_t>(i + 1);
        // The slot has to be set before OpenDocument, which takes the number and ids of the new
        // session from it.
        host.SessionSlots().SetSlotBeingOpened(i, slot);
        docs.push_back(sessions.OpenDocument());
        docs.back()->InputText(std::string(1, char('A' + i)));
    }
    EXPECT_EQ(sessions.Documents(), docs);
    EXPECT_TRUE(sessions.IsSessionSlotOpen(2));
    EXPECT_FALSE(sessions.IsSessionSlotOpen(3));
    EXPECT_EQ(area.subWindowList().size(), 3);
    EXPECT_EQ(sessions.FirstShownFrame(), sessions.Frame(docs[0]));

    // Closing the window makes the template move the remaining sessions down by itself, with no
    // SetPosition call here: docs[2] goes from position 2 to 1, so its first undo key becomes 4.
    // The entry it typed before must still undo and redo.
    sessions.Frame(docs[0])->close();
    EXPECT_EQ(sessions.Documents(), (std::vector<CKavloDoc*>{docs[1], docs[2]}));
    EXPECT_EQ(docs[1]->UndoKey(0), 0);
    EXPECT_EQ(docs[2]->UndoKey(0), 4);
    EXPECT_TRUE(docs[2]->UndoScreen());
    EXPECT_EQ(Rows(*docs[2]), "");
    EXPECT_TRUE(docs[2]->RedoScreen());
    EXPECT_EQ(Rows(*docs[2]), "00|C\n");
    // The slot is free although another document now has position 0; the slot number and the place
    // in the list are separate things.
    EXPECT_FALSE(sessions.IsSessionSlotOpen(0));
}

TEST(SessionDocTemplateTest, TheRememberedScreenOfASessionComesBackInItsNewWindow)
{
    TestHost host;
    // The saved session is matched with the slot number, so the text belongs to slot 1, the second
    // window, and the first stays empty. The text is played with its start-of-entry mark and line
    // break.
    host.savedSession = 1;
    host.savedText = "\x10RT HX7K2M\n 1.ZHANG/SAN";
    SessionDocTemplate sessions(host);
    SessionSlot slot;
    host.SessionSlots().SetSlotBeingOpened(0, slot);
    CKavloDoc* first = sessions.OpenDocument();
    host.SessionSlots().SetSlotBeingOpened(1, slot);
    CKavloDoc* second = sessions.OpenDocument();
    EXPECT_EQ(Rows(*first), "");
    EXPECT_EQ(Rows(*second), "00|<SOE>RT HX7K2M\n01| 1.ZHANG/SAN\n");
}

// A hidden kind still gets a document and a frame; the frame is just not shown. The host's showAll
// setting overrides this, as the last window of kind 7 proves.
TEST(SessionDocTemplateTest, HiddenKindsStayHidden)
{
    TestHost host;
    QMdiArea area;
    area.show();
    SessionDocTemplate sessions(host);
    sessions.SetMdiArea(&area);
    SessionSlot slot;
    slot.kind = 7;
    host.SessionSlots().SetSlotBeingOpened(0, slot);
    CKavloDoc* hidden = sessions.OpenDocument();
    EXPECT_TRUE(sessions.Frame(hidden)->IsHiddenKind());
    EXPECT_FALSE(sessions.Frame(hidden)->isVisible());
    EXPECT_TRUE(hidden->IsAuxiliary());
    slot.kind = 31;
    host.SessionSlots().SetSlotBeingOpened(1, slot);
    CKavloDoc* shown = sessions.OpenDocument();
    EXPECT_TRUE(sessions.Frame(shown)->isVisible());
    host.showAll = true;
    slot.kind = 7;
    host.SessionSlots().SetSlotBeingOpened(2, slot);
    EXPECT_TRUE(sessions.Frame(sessions.OpenDocument())->isVisible());
}

} // namespace
