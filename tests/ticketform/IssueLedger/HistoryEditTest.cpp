// The remembering edit against a real profile file in the test's config folder: completion,
// the drop-down, additions shared between edits of one section and removals that stay.
#include "ticketform/IssueLedger/HistoryEdit.h"
#include "ticketform/IssueLedger/HistoryProfile.h"

#include "platform/Profile.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using issueledger::HistoryProfilePath;

// Drives an edit that remembers what was entered, checking both the widget and the profile file
// behind it. A test stores a section's history, makes an edit for that section, then types, moves
// the focus or presses keys in the drop-down. Losing the focus can add an entry, gaining it brings
// in what other edits added, and Delete in the drop-down removes one. The file keeps entries in
// the order they were added while the drop-down sorts them, so the two orders must not be
// confused.
void Store(const std::string& section, const std::string& history, const char* listSize = nullptr)
{
    std::string text = "[" + section + "]\nHISTORY=" + history + "\n";
    if (listSize) {
        text += std::string("LIST_SIZE=") + listSize + "\n";
    }
    testsupport::WriteFile(HistoryProfilePath(), text);
}

std::vector<std::string> StoredEntries(const std::string& section)
{
    // Drops the cached profile first, so the entries come from the file and not from what this
    // process remembers.
    platform::ResetProfileCacheForTests();
    return issueledger::LoadHistory(section).entries;
}

// Sends the event straight to the edit, so the tests do not depend on the window system really
// moving the focus; the edit has handled it when this returns.
void Focus(QWidget* edit, QEvent::Type type)
{
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(edit, &event);
}

class HistoryEditTest : public testing::Test {
protected:
    CHistoryEdit* MakeEdit(const std::string& section)
    {
        // The dialog owns the edit and deletes it with itself. A test may delete one earlier, as a
        // Qt child then leaves its parent's list.
        auto* edit = new CHistoryEdit(&m_parent);
        edit->setGeometry(10, 10 + 30 * m_edits++, 120, 24);
        edit->SetSection(section);
        m_parent.show();
        return edit;
    }

    QDialog m_parent;
    int m_edits = 0;
};

TEST(HistoryProfile, StoredTextSplitsIntoEntriesOfTwoBytesOrMore)
{
    // Both "|" and a line break separate entries, and the single-byte "C" is dropped.
    EXPECT_EQ(issueledger::SplitHistory("AB|C|DE\nFG|"), (std::vector<std::string>{"AB", "DE", "FG"}));
    EXPECT_EQ(issueledger::JoinHistory({"AB", "CD", "EF"}), "AB|CD|EF|");
    // 998 bytes and the separator make 999, so YY lies wholly beyond the limit.
    EXPECT_EQ(issueledger::SplitHistory(std::string(998, 'X') + "|YY").size(), 1u) << "only the first 999 bytes count";
    EXPECT_EQ(HistoryProfilePath(), testsupport::TempRoot() + "/config/Brimquell/IssueLedger.INI");
}

TEST_F(HistoryEditTest, TypingCompletesFromTheFirstMatchingEntry)
{
    Store("EI", "CA|MU|CZ|");
    CHistoryEdit* edit = MakeEdit("EI");
    QTest::keyClicks(edit, QStringLiteral("m"));
    // The typed "m" takes the capital of the entry, and the added "U" is selected so that further
    // typing replaces it.
    EXPECT_EQ(edit->text(), QStringLiteral("MU"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("U"));

    // Backspace takes the completed part away without completing again.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // The key removes the selected "U". Completing again at this point would bring back MU and
    // make the text impossible to shorten.
    EXPECT_EQ(edit->text(), QStringLiteral("M"));

    // The owner's own text never completes.
    edit->SetSuppression(true);
    // "C" is the start of CA and would be completed if the suppression did not enclose this call.
    edit->setText(QStringLiteral("C"));
    edit->SetSuppression(false);
    EXPECT_EQ(edit->text(), QStringLiteral("C"));
}

TEST_F(HistoryEditTest, DropDownShowsItsLinesAndNeedsTwoMatches)
{
    Store("TC", "CA|MU|CZ|", "0");
    CHistoryEdit* edit = MakeEdit("TC");
    // The stored LIST_SIZE of 0 is raised to two lines.
    EXPECT_EQ(edit->VisibleLines(), 2);
    QTest::keyClick(edit, Qt::Key_Down);
    CHistoryList* list = edit->DropDown();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->height(), 3 * edit->LineHeight()) << "two lines of items plus one";
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("CA")) << "sorted";
    // Opening the list on an empty edit already puts the first item into it.
    EXPECT_EQ(edit->text(), QStringLiteral("CA"));

    // Moving in the list puts the item into the edit; Escape gives the focus back.
    QTest::keyClick(list, Qt::Key_Down);
    // The sorted list runs CA, CZ, MU, so one step down reaches CZ although MU is second in the
    // file.
    EXPECT_EQ(edit->text(), QStringLiteral("CZ"));

    edit->SetTextQuietly(QStringLiteral("M"));
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_FALSE(list->isVisible()) << "one match opens no drop-down";
}

TEST_F(HistoryEditTest, AnAdditionReachesAnotherEditOfTheSectionOnItsFocus)
{
    Store("SellFlag", "MU|");
    CHistoryEdit* first = MakeEdit("SellFlag");
    CHistoryEdit* second = MakeEdit("SellFlag");

    first->SetTextQuietly(QStringLiteral("M"));
    Focus(first, QEvent::FocusOut);
    EXPECT_EQ(StoredEntries("SellFlag"), std::vector<std::string>{"MU"}) << "M begins an entry: nothing added";

    first->SetTextQuietly(QStringLiteral("SITI"));
    Focus(first, QEvent::FocusOut);
    EXPECT_EQ(StoredEntries("SellFlag"), (std::vector<std::string>{"MU", "SITI"}));
    // The second edit keeps the list it loaded until it gets the focus.
    EXPECT_EQ(second->Entries(), std::vector<std::string>{"MU"});
    Focus(second, QEvent::FocusIn);
    EXPECT_EQ(second->Entries(), (std::vector<std::string>{"MU", "SITI"}));

    // An edit whose list is older than the profile writes nothing over it when it goes.
    CHistoryEdit* stale = MakeEdit("SellFlag");
    first->SetTextQuietly(QStringLiteral("XO"));
    Focus(first, QEvent::FocusOut);
    delete stale;
    EXPECT_EQ(StoredEntries("SellFlag"), (std::vector<std::string>{"MU", "SITI", "XO"}));
}

struct RemovalCase {
    const char* name;
    const char* removed;
    // In the order of the file, not of the drop-down.
    std::vector<std::string> left;
};

class HistoryRemoval : public HistoryEditTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(HistoryRemoval, DeleteInTheDropDownStaysAfterReload)
{
    Store("EI", "CA|MU|CZ|");
    CHistoryEdit* edit = MakeEdit("EI");
    QTest::keyClick(edit, Qt::Key_Down);
    CHistoryList* list = edit->DropDown();
    ASSERT_NE(list, nullptr);
    const QString removed = QString::fromLatin1(GetParam().removed);
    const auto items = list->findItems(removed, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    list->setCurrentItem(items[0]);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(list->findItems(removed, Qt::MatchExactly).isEmpty());
    EXPECT_EQ(list->count(), 2);
    // The row that becomes current after the removal also supplies the edit's text, so the deleted
    // entry does not linger there.
    EXPECT_EQ(edit->text(), list->currentItem()->text());
    EXPECT_EQ(edit->Entries(), GetParam().left);
    EXPECT_EQ(StoredEntries("EI"), GetParam().left);
}

// The names give the place in the file. Sorted, CZ is the middle row and MU the last, so a removal
// that used the row number as an index into the stored entries would fail in the last two cases.
INSTANTIATE_TEST_SUITE_P(Ledger, HistoryRemoval,
                         testing::Values(RemovalCase{"First", "CA", {"MU", "CZ"}}, RemovalCase{"Middle", "MU", {"CA", "CZ"}},
                                         RemovalCase{"Last", "CZ", {"CA", "MU"}}),
                         [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

} // namespace
