// Prompt edits: the prompt shown, taken away and restored; the rich field's colours and
// its owner notifications.
#include "ControlsTestSupport.h"

#include "terminal/shell/controls/PromptEdit.h"
#include "terminal/shell/controls/RichEditST.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <gtest/gtest.h>

using namespace controlstest;

namespace {

const std::string kPrompt = "<Enter Text Here>";

// Sends the event straight to the widget and returns once it is handled, so the tests don't depend
// on a window being active or on real keyboard focus.
void FocusIn(QWidget* widget)
{
    QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

void FocusOut(QWidget* widget)
{
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// Each run of the field's text with its colour.
std::vector<std::pair<QString, QColor>> Runs(const QTextEdit& edit)
{
    // Qt keeps neighbouring characters of equal format in one fragment, so text of a single colour
    // gives one entry and a change of colour starts another. An empty field gives no entries.
    std::vector<std::pair<QString, QColor>> runs;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            runs.emplace_back(it.fragment().text(), it.fragment().charFormat().foreground().color());
        }
    }
    return runs;
}

} // namespace

// Follows one field through the whole cycle: prompt shown, removed on focus, restored on leaving,
// then real input read back.
TEST(PromptEdit, PromptGoesOnFocusAndComesBackWhenLeftEmpty)
{
    QWidget dialog;
    auto* item = new QLineEdit(&dialog);
    CPromptEdit edit(kPrompt, true, CPromptEdit::kGrayText, &dialog);
    // The edit takes the place of the plain line edit in the dialog, and the prompt is in it from
    // then on without any focus event.
    edit.SubclassDlgItem(item);
    EXPECT_EQ(edit.text().toStdString(), kPrompt);
    EXPECT_TRUE(edit.IsShowingPrompt());
    EXPECT_FALSE(edit.HasInput());
    EXPECT_EQ(edit.TextColor(), QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    FocusIn(&edit);
    EXPECT_EQ(edit.text(), "");
    Type(&edit, "   ");
    FocusOut(&edit);
    EXPECT_EQ(edit.text().toStdString(), kPrompt);  // blanks only: the prompt again
    // The marker value separates two results that both return 0: an empty field leaves the output
    // string alone, while a field of blanks overwrites it with an empty string.
    std::string out = "untouched";
    edit.clear();
    EXPECT_EQ(edit.GetInputText(out), 0);
    EXPECT_EQ(out, "untouched");
    edit.setText("  ab ");
    // The result is the length after trimming: "  ab " has five characters but gives 2.
    EXPECT_EQ(edit.GetInputText(out), 2);
    EXPECT_EQ(out, "ab");
    EXPECT_TRUE(edit.HasInput());
    edit.setText("   ");
    EXPECT_EQ(edit.GetInputText(out), 0);
    EXPECT_EQ(out, "");
}

// The second constructor argument is false here, so leaving the field does not bring the prompt
// back. The prompt is put in by hand because no dialog item is taken over.
TEST(PromptEdit, WithoutRestoringTheFieldStaysEmpty)
{
    CPromptEdit edit(kPrompt, false, CPromptEdit::kWindowText);
    edit.setText(QString::fromStdString(kPrompt));
    FocusIn(&edit);
    FocusOut(&edit);
    EXPECT_EQ(edit.text(), "");
}

// The comparison with the prompt ignores case, both when the field judges its own text and when
// SetPromptText decides whether to replace it.
TEST(PromptEdit, PromptTypedInAnyCaseCountsAsThePrompt)
{
    CPromptEdit edit(kPrompt, true, CPromptEdit::kHighlight);
    edit.setText("<enter TEXT here>");
    EXPECT_TRUE(edit.IsShowingPrompt());
    EXPECT_FALSE(edit.HasInput());
    FocusIn(&edit);
    EXPECT_EQ(edit.text(), "");
    // Typed text stays when the prompt changes to it; other typed text gives way.
    edit.setText("PEK");
    // "PEK" differs from the new prompt and is replaced by "Name". The next prompt, "NAME",
    // matches that text but for case, so the field keeps its spelling.
    edit.SetPromptText("Name");
    EXPECT_EQ(edit.text(), "Name");
    edit.SetPromptText("NAME");
    EXPECT_EQ(edit.text(), "Name");
    edit.SetPromptColorKind(CPromptEdit::kHotTrack);
    EXPECT_EQ(edit.PromptColor(), QApplication::palette().color(QPalette::Link));
    edit.SetPromptColorKind(9);  // other kinds keep the colour
    EXPECT_EQ(edit.PromptColor(), QApplication::palette().color(QPalette::Link));
}

class Rich : public testing::Test {
protected:
    // The prompt is appended as ordinary text in the prompt's grey; it counts as the prompt
    // because it equals the text given to SetPromptText. Messages caused by this preparation are
    // cleared last, so the tests see just their own.
    void SetUp() override
    {
        m_edit.SetNotifyWindow(m_owner.Target());
        m_edit.SetPromptText("City");
        m_edit.resize(200, 24);
        m_edit.AppendColoredText("City", CRichEditST::kPromptGrey, QStringLiteral("Arial"));
        m_edit.show();
        m_owner.Clear();
    }
    // Declared before m_edit, so the edit is destroyed first and its notification target outlives
    // it.
    RecordingOwner m_owner;
    CRichEditST m_edit;
};

// The field id selects both the message number and lParam: 1225 with 0 by default, 1244 with 3 for
// field 3. The last message is examined because typing several keys may send more than one.
TEST_F(Rich, ChangesAreToldAs1225OrForField3As1244)
{
    EXPECT_EQ(m_edit.Text(), "City");
    EXPECT_EQ(Runs(m_edit), (std::vector<std::pair<QString, QColor>>{{"City", QColor(153, 153, 153)}}));
    m_edit.clear();
    Type(&m_edit, "pek");
    ASSERT_FALSE(m_owner.Messages().empty());
    EXPECT_EQ(m_owner.Messages().back().message, 1225u);
    EXPECT_EQ(m_owner.Messages().back().text, "pek");
    EXPECT_EQ(m_owner.Messages().back().lParam, 0);
    m_edit.SetFieldId(3);
    Type(&m_edit, " ");
    EXPECT_EQ(m_owner.Messages().back().message, 1244u);
    EXPECT_EQ(m_owner.Messages().back().text, "pek");  // trimmed
    EXPECT_EQ(m_owner.Messages().back().lParam, 3);
}

// Recolouring must cover the whole text without moving the caret. Typing x at position 1 of "SHA"
// gives "SxHA" with the caret at 2, just behind the new character, and a single blue run.
TEST_F(Rich, TypedTextTurnsBlueAndTheCaretStays)
{
    m_edit.clear();
    Type(&m_edit, "SHA");
    EXPECT_EQ(Runs(m_edit), (std::vector<std::pair<QString, QColor>>{{"SHA", QColor(0, 0, 255)}}));
    EXPECT_FALSE(m_edit.IsPromptShown());
    QTextCursor cursor = m_edit.textCursor();
    cursor.setPosition(1);
    m_edit.setTextCursor(cursor);
    Type(&m_edit, "x");
    EXPECT_EQ(m_edit.toPlainText(), "SxHA");
    EXPECT_EQ(m_edit.textCursor().position(), 2);
    EXPECT_EQ(Runs(m_edit), (std::vector<std::pair<QString, QColor>>{{"SxHA", QColor(0, 0, 255)}}));
}

TEST_F(Rich, NavigationKeysGoToTheOwnerOnly)
{
    m_edit.clear();
    Type(&m_edit, "AB");
    m_owner.Clear();
    const std::pair<int, int> keys[] = {{Qt::Key_Return, 0x0D}, {Qt::Key_Escape, 0x1B}, {Qt::Key_Up, 0x26},
                                        {Qt::Key_Down, 0x28}, {Qt::Key_Tab, 0x09}};
    for (const auto& [key, vk] : keys) {
        // Tab and Return carry their characters, as real key events do, so the unchanged "AB" at
        // the end proves that the edit did not insert them.
        Key(&m_edit, key, key == Qt::Key_Tab ? QStringLiteral("\t") : key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        ASSERT_FALSE(m_owner.Messages().empty());
        EXPECT_EQ(m_owner.Messages().back().message, 1227u);
        EXPECT_EQ(m_owner.Messages().back().wParam, static_cast<platform::WParam>(vk));
    }
    // Five keys, five messages: one 1227 for each and no change notification among them.
    EXPECT_EQ(m_owner.Messages().size(), 5u);
    EXPECT_EQ(m_edit.toPlainText(), "AB");
}

// Removing the prompt counts as a change of text, so the owner hears of it once, with an empty
// string, before anything is typed.
TEST_F(Rich, ClickOnThePromptEmptiesItAndReportsAnEmptyText)
{
    Click(m_edit.viewport(), QPoint(10, 10));
    EXPECT_EQ(m_edit.toPlainText(), "");
    ASSERT_EQ(m_owner.Numbers(), (std::vector<uint32_t>{1225}));
    EXPECT_EQ(m_owner.Messages()[0].text, "");
    // Left empty: the prompt comes back in grey.
    FocusOut(&m_edit);
    EXPECT_EQ(Runs(m_edit), (std::vector<std::pair<QString, QColor>>{{"City", QColor(153, 153, 153)}}));
    EXPECT_TRUE(m_edit.IsEmptyOrPrompt());
}

// Text set by the program is not reported, unlike typed text. The pair stands in the field as two
// runs, black and dark grey, and is reported as one string after the next key.
TEST_F(Rich, TextPairIsToldToNobodyAndTheNextChangeClearsFilled)
{
    m_edit.SetTextPair("PEK", " Beijing");
    m_edit.SetFilledFlag(true);
    EXPECT_TRUE(m_owner.Messages().empty());
    EXPECT_EQ(Runs(m_edit), (std::vector<std::pair<QString, QColor>>{{"PEK", QColor(0, 0, 0)}, {" Beijing", QColor(49, 49, 49)}}));
    // Moves the caret to the end explicitly, so the typed x lands behind both parts wherever
    // SetTextPair left the caret.
    QTextCursor end = m_edit.textCursor();
    end.movePosition(QTextCursor::End);
    m_edit.setTextCursor(end);
    Type(&m_edit, "x");
    EXPECT_FALSE(m_edit.IsFilled());
    EXPECT_EQ(m_owner.Messages().back().text, "PEK Beijingx");
}
