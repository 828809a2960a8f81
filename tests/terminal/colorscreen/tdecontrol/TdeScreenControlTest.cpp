/*
 * Tests the screen control through its wrapper: messages are displayed or appended as rows of
 * cells, simulated keys and clicks act on those cells, and the resulting messages and key names
 * are collected from the wrapper's signals. Outgoing messages are parsed again and checked by
 * content, and painting is checked by looking for a colour among the grabbed pixels. Rows and
 * columns of objects and form fields count from 1, while the control's cell, cursor and row text
 * calls count from 0. After a transmit the keyboard stays locked until it is explicitly unlocked.
 */
#include "terminal/colorscreen/tdecontrol/PexmoCtl2.h"
#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"

#include "terminal/colorscreen/core/FullScreenForm.h"
#include "terminal/colorscreen/core/ScreenObjects.h"
#include "terminal/colorscreen/core/TdeConfig.h"
#include "terminal/colorscreen/core/TdeMessage.h"
#include "terminal/colorscreen/core/TdeText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace colorscreen {
namespace {

// The control made by its wrapper inside a host window, as a host makes it.
struct Screen {
    // Declared before the wrapper, so the wrapper is destroyed first, while the window it was
    // created in still exists.
    QWidget host;
    CPexmoCtl2 wrapper;
    std::vector<std::string> sent;
    std::vector<std::string> keys;
    TdeScreenControl* control = nullptr;

    Screen()
    {
        EXPECT_TRUE(wrapper.Create(&host));
        control = wrapper.Control();
        // The lambdas keep this object's address, so it has to stay where it was built.
        QObject::connect(&wrapper, &CPexmoCtl2::tdeMessage, [this](const std::string& text) { sent.push_back(text); });
        QObject::connect(&wrapper, &CPexmoCtl2::keyName, [this](const std::string& name) { keys.push_back(name); });
        host.resize(control->sizeHint());
        wrapper.MoveControl(0, 0, control->sizeHint().width(), control->sizeHint().height());
        host.show();
        control->setFocus();
    }

    void Type(const char* text) { QTest::keyClicks(control, QString::fromLatin1(text)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(control, key, mods); }
    void ClickCell(int row, int col)
    {
        // Aims at the middle of the cell, so that rounding at its edges cannot put the click into
        // a neighbour.
        const QPoint at = control->CellOrigin(row, col) + QPoint(control->CellSize().width() / 2, control->CellSize().height() / 2);
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, at);
    }

    // The last message sent, read by the program's own reader.
    std::unique_ptr<CTdeMessage> LastSent()
    {
        auto message = std::make_unique<CTdeMessage>();
        EXPECT_FALSE(sent.empty());
        // EXPECT does not stop the function, so the empty check is repeated to keep back() from
        // being called on an empty vector. After a failure the caller still gets a message object,
        // but one that was not filled.
        EXPECT_TRUE(!sent.empty() && message->Parse(sent.back())) << (sent.empty() ? "" : sent.back());
        return message;
    }

    // Whether any pixel of the cells [col, col + width) of a row has this colour.
    bool CellsHold(int row, int col, int width, const QColor& colour)
    {
        const QImage image = control->grab().toImage();
        const QPoint origin = control->CellOrigin(row, col);
        const QSize cell = control->CellSize();
        for (int y = origin.y(); y < origin.y() + cell.height(); ++y) {
            for (int x = origin.x(); x < origin.x() + cell.width() * width; ++x) {
                // Only an exact match counts, so one pixel in the full colour is enough and
                // blended edge pixels are passed over.
                if (QColor(image.pixel(x, y)) == colour) {
                    return true;
                }
            }
        }
        return false;
    }
};

// A text of blanks only becomes empty, since npos + 1 wraps to 0 and erase then starts at the
// first character.
std::string Trimmed(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(TdeScreenControlTest, TypedEntryIsTransmittedAfterTheMarkAndLocksTheKeyboard)
{
    Screen screen;
    ASSERT_TRUE(screen.control->DisplayMessage(MakeTdeRawDataMessage("WELCOME\r\n")));
    screen.wrapper.AppendMessage(MakeTdeRawDataMessage("\x10"));
    screen.Type("av pek");
    EXPECT_EQ(screen.wrapper.GetInputText(), "av pek");
    // The literal is split after the mark because the a of "av" is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(screen.wrapper.GetScreenText(), "WELCOME\n\x10" "av pek");
    // The cursor steps back from the end onto the k, so Backspace removes the e before it and the
    // E typed next goes in at the same place.
    screen.Key(Qt::Key_Left);
    screen.Key(Qt::Key_Backspace); // the "e" goes
    screen.Type("E");
    EXPECT_EQ(screen.wrapper.GetInputText(), "av pEk");

    screen.Key(Qt::Key_F12);
    ASSERT_EQ(screen.sent.size(), 1u);
    const auto message = screen.LastSent();
    EXPECT_EQ(message->GetDirection(), kTdeDirectionOut);
    ASSERT_EQ(message->GetKind(), kTdeKindCommand);
    ASSERT_NE(message->GetCommand(), nullptr);
    // The control sends the entry in the case it was typed and without the mark.
    EXPECT_EQ(message->GetCommand()->GetRawData(), "av pEk");
    EXPECT_EQ(message->GetCommand()->GetFunctionKey(), "");

    // Locked until the reply: typing, the transmit key and clicks do nothing.
    EXPECT_TRUE(screen.wrapper.GetKeyboardLocked());
    screen.Type("xyz");
    screen.Key(Qt::Key_F12);
    EXPECT_EQ(screen.sent.size(), 1u);
    // Row 2 is where typing goes on after the transmit, as the x typed after unlocking shows, so
    // text that slipped past the lock would appear here.
    EXPECT_EQ(Trimmed(screen.control->RowText(2)), "");
    screen.Key(Qt::Key_F12, Qt::ControlModifier); // the unlock key of the defaults
    EXPECT_FALSE(screen.wrapper.GetKeyboardLocked());
    screen.Type("x");
    EXPECT_EQ(Trimmed(screen.control->RowText(2)), "x");
}

TEST(TdeScreenControlTest, ObjectsArePaintedInTheirColoursAndClicksReportTheirPayload)
{
    Screen screen;
    const ColorText red = ColorText::FromColorRef(ColorRef::FromRgb(0xFF, 0, 0));
    const ColorText blue = ColorText::FromColorRef(ColorRef::FromRgb(0x20, 0x40, 0xFF));
    // The positions count from 1: the object at row 2, column 5 fills cells 4 to 9 of row 1, and
    // the one at row 3, column 10 starts in cell 9 of row 2.
    std::string message = WrapTdeXmlData(MakePlainObject(1, 1, "AV PEKSHA") +
                                         MakeSelectableClickObject(2, 5, red, "CA1501", "SD1Y&CA1501") +
                                         MakeSelectableClickObject(3, 10, blue, "\xD6\xD0\xB9\xFA", "CHINA") +
                                         MakeRedObject(3, 1, "\x1CW\x1D"));
    // XML 1.0 does not allow the characters 0x1C and 0x1D, so they have to be escaped before the
    // message is parsed.
    EscapeTdeControlChars(message);
    ASSERT_TRUE(screen.control->DisplayMessage(message));
    EXPECT_EQ(Trimmed(screen.control->RowText(1)), "    CA1501");
    EXPECT_TRUE(screen.CellsHold(1, 4, 6, QColor(0xFF, 0, 0)));
    EXPECT_FALSE(screen.CellsHold(1, 11, 6, QColor(0xFF, 0, 0)));
    // Four cells for two characters, since each takes two bytes in GBK and two columns on the
    // screen.
    EXPECT_TRUE(screen.CellsHold(2, 9, 4, QColor(0x20, 0x40, 0xFF))); // the Chinese characters drawn
    EXPECT_TRUE(screen.CellsHold(0, 0, 9, screen.control->TextColour()));

    screen.ClickCell(1, 7);
    auto event = screen.LastSent();
    ASSERT_EQ(event->GetKind(), kTdeKindEvent);
    EXPECT_EQ(event->GetEvent()->GetObjectId(), "2");
    EXPECT_EQ(event->GetEvent()->GetEventType(), "Click");
    EXPECT_EQ(event->GetEvent()->GetContent(), "SD1Y&CA1501");
    // Column 10 is the right half of the first Chinese character, so a click on either half of a
    // character has to find its object.
    screen.ClickCell(2, 10);
    EXPECT_EQ(screen.LastSent()->GetEvent()->GetContent(), "CHINA");

    // Plain objects, blanks and a locked screen send nothing.
    const size_t count = screen.sent.size();
    screen.ClickCell(0, 2);
    screen.ClickCell(5, 5);
    screen.wrapper.SetKeyboardLocked(true);
    screen.ClickCell(1, 7);
    EXPECT_EQ(screen.sent.size(), count);
}

TEST(TdeScreenControlTest, AppendContinuesBelowAndRowsPastTheScreenGoToHistory)
{
    Screen screen;
    ASSERT_TRUE(screen.control->DisplayMessage(MakeTdeRawDataMessage("FIRST\rSECOND\r")));
    // The object asks for row 1, but an appended message counts its rows from where the screen
    // text ended. FIRST and SECOND fill rows 0 and 1, so THIRD lands on row 2.
    ASSERT_TRUE(screen.control->AppendMessage(WrapTdeXmlData(MakePlainObject(1, 3, "THIRD"))));
    EXPECT_EQ(Trimmed(screen.control->RowText(2)), "  THIRD");

    std::string lines;
    for (int i = 1; i <= 30; ++i) {
        lines += "LINE" + std::to_string(i) + "\r\n";
    }
    ASSERT_TRUE(screen.control->DisplayMessage(MakeTdeRawDataMessage(lines)));
    // The earlier screen's three rows, then the six lines the new one pushed up.
    ASSERT_EQ(screen.control->HistoryRows(), 3 + 7);
    EXPECT_EQ(Trimmed(screen.control->HistoryRowText(0)), "FIRST");
    EXPECT_EQ(Trimmed(screen.control->HistoryRowText(3)), "LINE1");
    EXPECT_EQ(Trimmed(screen.control->RowText(0)), "LINE8");
    EXPECT_EQ(Trimmed(screen.control->RowText(22)), "LINE30");

    screen.Key(Qt::Key_PageUp);
    // Ten is the whole history, so the oldest row is now at the top and the screen's own rows
    // start at row 10.
    EXPECT_EQ(screen.control->HistoryOffset(), 10);
    // History rows are drawn on the history background; the last screen row is a screen row.
    EXPECT_TRUE(screen.CellsHold(0, 70, 10, QColor(0x50, 0x50, 0x50)));
    EXPECT_FALSE(screen.CellsHold(23, 70, 10, QColor(0x50, 0x50, 0x50)));
    screen.Key(Qt::Key_PageDown);
    EXPECT_EQ(screen.control->HistoryOffset(), 0);
    EXPECT_FALSE(screen.CellsHold(0, 70, 10, QColor(0x50, 0x50, 0x50)));
}

TEST(TdeScreenControlTest, FormTakesInputOnlyInItsFieldsAndTransmitsThem)
{
    Screen screen;
    FullScreenForm form;
    form.FullScreen = "1";
    form.EraseScreen = "1";
    form.XmitRow = "24";
    form.XmitCol = "80";
    form.Fields.push_back({"1", "1", "", "", "", "", "VFJGVTo=", "1"}); // "TRFU:", read only
    form.Fields.push_back({"1", "20", "", "1", "", "", "", ""});        // input 1
    form.Fields.push_back({"2", "1", "", "2", "", "1", "", ""});        // password input 2
    screen.control->DisplayMessage(BuildFullScreenXml(form));
    ASSERT_TRUE(screen.control->IsFullScreen());
    // The cursor skips the read-only label and starts in the first input field, given as row 1,
    // column 20.
    EXPECT_EQ(screen.control->CursorRow(), 0);
    EXPECT_EQ(screen.control->CursorColumn(), 19);

    screen.Type("ab&c");
    screen.Key(Qt::Key_Tab);
    screen.Type("pw");
    // A click into the read-only field moves nothing, so typing goes on in the password field.
    screen.ClickCell(0, 1);
    screen.Type("9");
    EXPECT_EQ(Trimmed(screen.control->RowText(0)).substr(0, 5), "TRFU:");
    // The row text gives the password field's characters as typed.
    EXPECT_EQ(Trimmed(screen.control->RowText(1)), "pw9");

    screen.Key(Qt::Key_F12);
    const auto message = screen.LastSent();
    ASSERT_EQ(message->GetKind(), kTdeKindData);
    // A reference into the parsed message, which must stay alive while the fields are read.
    const std::vector<TdeEditField>& fields = message->GetData()->GetEditFields();
    // Only the two input fields are transmitted. The read-only label is left out, and each field
    // carries its position counted from 1 and its number.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].Row, 1);
    EXPECT_EQ(fields[0].Col, 20);
    EXPECT_EQ(fields[0].EditNo, 1);
    EXPECT_EQ(fields[0].Text, "ab&c");
    EXPECT_EQ(fields[1].Row, 2);
    EXPECT_EQ(fields[1].Col, 1);
    EXPECT_EQ(fields[1].EditNo, 2);
    EXPECT_EQ(fields[1].Text, "pw9");

    screen.wrapper.EndFullScreen();
    // The transmit locked the keyboard, and it is unlocked here as a step of its own, so that the
    // click and the typing below take effect.
    screen.wrapper.SetKeyboardLocked(false);
    EXPECT_FALSE(screen.control->IsFullScreen());
    screen.ClickCell(5, 0);
    screen.Type("free");
    EXPECT_EQ(Trimmed(screen.control->RowText(5)), "free");
}

TEST(TdeScreenControlTest, HotKeysRunFunctionsAndOtherKeysAreNamed)
{
    Screen screen;
    TdeConfigDocument config;
    ApplyHotKeyText("XMIT=F12;KEYBOARD_UNLOCK=CtrlF12;sd1y=F5;CLEAR_SCREEN=F9;GO_SCREEN_HOME=CtrlH", config);
    ASSERT_TRUE(screen.control->SetConfiguration(config.Print()));
    // A text that cannot be parsed is refused and leaves the earlier configuration in force, as
    // the F5 press below shows.
    EXPECT_FALSE(screen.control->SetConfiguration("not xml"));

    screen.Key(Qt::Key_F5);
    auto message = screen.LastSent();
    ASSERT_EQ(message->GetKind(), kTdeKindCommand);
    // The control reports the number of the extra function, not the key pressed or its text: sd1y
    // is the first one, so pressing F5 gives "F1". Turning that into text is left to the host.
    EXPECT_EQ(message->GetCommand()->GetFunctionKey(), "F1");
    EXPECT_EQ(message->GetCommand()->GetRawData(), "");

    screen.Key(Qt::Key_F3);
    screen.Key(Qt::Key_F1, Qt::ControlModifier);
    screen.Key(Qt::Key_Escape);
    // Keys without a function in the configuration are passed on by name, with the modifier in
    // front.
    EXPECT_EQ(screen.keys, (std::vector<std::string>{"F3", "CtrlF1", "Esc"}));

    screen.Type("abc");
    screen.Key(Qt::Key_F9);
    EXPECT_EQ(Trimmed(screen.control->RowText(0)), "");
    screen.Type("xy");
    screen.Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(screen.control->CursorColumn(), 0);
    screen.Key(Qt::Key_Insert); // overwrite
    // After Ctrl+H the cursor is on the x. In overwrite mode Z replaces it, where inserting would
    // have given "Zxy".
    screen.Type("Z");
    EXPECT_EQ(Trimmed(screen.control->RowText(0)), "Zy");
    // Still the three names from before: typing, bound keys and Insert are dealt with in the
    // control and not reported.
    EXPECT_EQ(screen.keys.size(), 3u);

    // A colour and size from the configuration reach the painting.
    config.SetText("Color/BackGround", "0x102030");
    ASSERT_TRUE(screen.control->SetConfiguration(config.Print()));
    EXPECT_EQ(screen.control->BackgroundColour(), QColor(0x10, 0x20, 0x30));
    EXPECT_TRUE(screen.CellsHold(10, 10, 1, QColor(0x10, 0x20, 0x30)));
}

TEST(TdeScreenControlTest, GbkTextIsTypedAndWrappedWhole)
{
    Screen screen;
    // The mark and 77 letters fill columns 0 to 77, which leaves exactly two columns, room for one
    // Chinese character.
    screen.control->InputText("\x10" + std::string(77, 'A'));
    // Two Chinese characters as an input method delivers them, in one key event.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xE4\xB8\xAD\xE5\x9B\xBD"));
    QApplication::sendEvent(screen.control, &typed);
    // The first fills the row to column 80, the second starts the next row.
    EXPECT_EQ(screen.control->RowText(0).substr(78), "\xD6\xD0");
    EXPECT_EQ(screen.control->RowText(1).substr(0, 2), "\xB9\xFA");
    // The wrap is not part of the input: the entry is read across both rows as one text, with no
    // line break in it.
    EXPECT_EQ(screen.wrapper.GetInputText(), std::string(77, 'A') + "\xD6\xD0\xB9\xFA");
}

} // namespace
} // namespace colorscreen
