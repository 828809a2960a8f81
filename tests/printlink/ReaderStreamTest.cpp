// ReaderStream: frames and reply checks by the protocol block, and its settings dialog
// (offscreen), with boxes recorded.
#include "printlink/ReaderStream.h"

#include "platform/Notice.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using testsupport::Hex;
using testsupport::ToHex;

IERSettings Block(int lrc, bool start = true, bool end = true)
{
    IERSettings s{};
    s.SendStartUsed = start;
    s.SendStart = 0x02;
    s.SendEndUsed = end;
    s.SendEnd = 0x03;
    s.SendLrcType = lrc;
    return s;
}

std::string Compose(const IERSettings& s, const std::string& data, int part = kIERFirstPiece, int more = 0)
{
    std::string out(data.size() + 3, '\xEE');
    size_t written = 0;
    EXPECT_EQ(ComposeIERData(s, data, out.data(), out.size(), &written, part, more), 0);
    return out.substr(0, written);
}

struct ComposeCase {
    const char* name;
    IERSettings settings;
    std::string data;
    int part, more;
    const char* frame;
};

IERSettings Pieces(int lrc)
{
    IERSettings s = Block(lrc);
    s.SendNextStartUsed = 1;
    s.SendNextStart = 0x1C;
    s.SendNextEndUsed = 1;
    s.SendNextEnd = 0x1D;
    return s;
}

TEST(ComposeIERData, FramesEachPieceByItsCharactersAndCheckByte)
{
    const ComposeCase cases[] = {
        {"StxDataEtx covers all", Block(kLrcStxDataEtx), "AB", kIERFirstPiece, 0, "02 41 42 03 02"},
        {"Data covers the data", Block(kLrcData), "AB", kIERFirstPiece, 0, "02 41 42 03 03"},
        {"StxData", Block(kLrcStxData), "AB", kIERFirstPiece, 0, "02 41 42 03 01"},
        {"DataEtx", Block(kLrcDataEtx), "AB", kIERFirstPiece, 0, "02 41 42 03 00"},
        {"no protocol at all", Block(kLrcNone, false, false), "AB", kIERFirstPiece, 0, "41 42"},
        {"a check byte of 0 is sent", Block(kLrcData, false, false), "AA", kIERFirstPiece, 0, "41 41 00"},
        {"unsent characters are not covered", Block(kLrcStxDataEtx, false, false), "AB", kIERFirstPiece, 0, "41 42 03"},
        {"empty data", Block(kLrcStxDataEtx), "", kIERFirstPiece, 0, "02 03 01"},
        {"first of several", Pieces(kLrcStxDataEtx), "AB", kIERFirstPiece, 1, "02 41 42 1D 1C"},
        {"middle piece", Pieces(kLrcStxDataEtx), "AB", kIERMiddlePiece, 1, "1C 41 42 1D 02"},
        {"last piece", Pieces(kLrcStxDataEtx), "AB", kIERLastPiece, 1, "1C 41 42 03 1C"},
        {"one piece of several-piece settings", Pieces(kLrcNone), "AB", kIERFirstPiece, 0, "02 41 42 03"},
    };
    for (const ComposeCase& c : cases) {
        EXPECT_EQ(ToHex(Compose(c.settings, c.data, c.part, c.more)), c.frame) << c.name;
    }
}

TEST(ComposeIERData, WritesNoMoreThanTheFrameAndRefusesAShortBuffer)
{
    IERSettings s = Block(kLrcStxDataEtx);
    char out[8];
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(ComposeIERData(s, "AB", out, 0, 0), 0);
    EXPECT_EQ(ToHex(std::string(out, 6)), "02 41 42 03 02 55");
    EXPECT_EQ(ComposeIERData(s, "AB", nullptr, 0, 0), 1);
    size_t written = 9;
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(ComposeIERData(s, "AB", out, 4, &written, 0, 0), 2);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(ToHex(std::string(out, 4)), "55 55 55 55");
}

IERSettings Reply(int lrc, bool start, bool end)
{
    IERSettings s{};
    s.ReplyStartExpected = start;
    s.ReplyStart = 0x02;
    s.ReplyEndExpected = end;
    s.ReplyEnd = 0x03;
    s.ReplyLrcType = lrc;
    return s;
}

struct DecodeCase {
    const char* name;
    IERSettings settings;
    const char* reply;
    int result;
    const char* data;
};

TEST(DecodeIERData, ChecksAndStripsInOrder)
{
    const DecodeCase cases[] = {
        {"StxDataEtx", Reply(kLrcStxDataEtx, true, true), "02 4F 4B 03 05", 0, "4F 4B"},
        {"DataEtx", Reply(kLrcDataEtx, true, true), "02 4F 4B 03 07", 0, "4F 4B"},
        {"Data", Reply(kLrcData, true, true), "02 4F 4B 03 04", 0, "4F 4B"},
        {"StxData", Reply(kLrcStxData, true, true), "02 4F 4B 03 06", 0, "4F 4B"},
        {"nothing expected", Reply(kLrcNone, false, false), "02 4F 00 03", 0, "02 4F 00 03"},
        {"wrong start after a good check", Reply(kLrcStxDataEtx, true, true), "01 4F 4B 03 06", 3, ""},
        {"wrong end", Reply(kLrcNone, true, true), "02 4F 4B 04", 4, ""},
        {"wrong check byte", Reply(kLrcStxDataEtx, true, true), "02 4F 4B 03 00", 5, ""},
        {"empty, start expected", Reply(kLrcNone, true, false), "", 3, ""},
        {"empty, end expected", Reply(kLrcNone, false, true), "", 4, ""},
        {"start only, end expected", Reply(kLrcNone, true, true), "02", 4, ""},
        {"empty, check byte expected", Reply(kLrcStxDataEtx, false, false), "", 5, ""},
        {"two bytes for Data", Reply(kLrcData, false, false), "02 03", 5, ""},
        {"one byte for StxData", Reply(kLrcStxData, false, false), "00", 5, ""},
        {"one byte for DataEtx", Reply(kLrcDataEtx, false, false), "00", 5, ""},
        {"only the check byte", Reply(kLrcStxDataEtx, false, false), "00", 0, ""},
        {"check byte, then no room for start", Reply(kLrcStxDataEtx, true, true), "00", 3, ""},
        {"check byte and start, no room for end", Reply(kLrcStxData, true, true), "02 00", 4, ""},
    };
    for (const DecodeCase& c : cases) {
        std::string reply = Hex(c.reply);
        // Exactly the reply's bytes on the heap, so a read past them is caught by ASan.
        std::unique_ptr<char[]> exact(new char[reply.size() + 1]);
        std::memcpy(exact.get(), reply.data(), reply.size());
        char out[kIERMaxReplyData];
        size_t length = 99;
        EXPECT_EQ(DecodeIERData(c.settings, out, std::string_view(exact.get(), reply.size()), &length), c.result)
            << c.name;
        if (c.result == 0) {
            EXPECT_EQ(ToHex(std::string(out, length)), c.data) << c.name;
        } else {
            EXPECT_EQ(length, 0u) << c.name;
        }
    }
}

TEST(DecodeIERData, RefusesALongReplyANullBufferAndAnUnknownType)
{
    std::vector<std::string> notices;
    platform::SetNoticeSink([&](std::string_view text, std::string_view) { notices.emplace_back(text); });
    char out[kIERMaxReplyData];
    IERSettings s = Reply(kLrcNone, true, true);
    std::string reply = "\x02" + std::string(2050, 'D') + "\x03";
    EXPECT_EQ(DecodeIERData(s, out, reply, 0, 0), 2);
    std::string fits = "\x02" + std::string(kIERMaxReplyData, 'D') + "\x03";
    EXPECT_EQ(DecodeIERData(s, out, fits, 0, 0), 0);
    EXPECT_EQ(std::string(out, kIERMaxReplyData), std::string(kIERMaxReplyData, 'D'));
    EXPECT_EQ(DecodeIERData(s, nullptr, fits, 0, 0), 1);
    EXPECT_TRUE(notices.empty());
    s.ReplyLrcType = 7;
    EXPECT_EQ(DecodeIERData(s, out, fits, 0, 0), 5);
    s.ReplyLrcType = -1;
    EXPECT_EQ(DecodeIERData(s, out, fits, 0, 0), 5);
    EXPECT_EQ(notices, (std::vector<std::string>{"Ilegal LRC type!", "Ilegal LRC type!"}));
    platform::SetNoticeSink({});
}

// ---- the settings dialog ----

class SetupIERDialog : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { m_notices.emplace_back(text); });
    }
    void TearDown() override { platform::SetNoticeSink({}); }

    // Opens the dialog on `block`, runs `act` on it once it shows, and returns SetupIER's result.
    int Run(IERSettings* block, const std::function<void(QDialog&)>& act)
    {
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
        });
        int result = SetupIER(block);
        EXPECT_TRUE(acted);
        return result;
    }

    static QLineEdit* Edit(QDialog& d, int id) { return qobject_cast<QLineEdit*>(platform::GetDlgItem(&d, id)); }
    static QComboBox* Combo(QDialog& d, int id) { return qobject_cast<QComboBox*>(platform::GetDlgItem(&d, id)); }
    static void Click(QDialog& d, int id) { qobject_cast<QPushButton*>(platform::GetDlgItem(&d, id))->click(); }
    static void Type(QLineEdit* edit, const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }

    std::vector<std::string> m_notices;
};

TEST_F(SetupIERDialog, ANullBlockIsRefused)
{
    EXPECT_EQ(SetupIER(nullptr), 1);
}

TEST_F(SetupIERDialog, ShowsTheBlockAndResetsOutOfRangeLists)
{
    IERSettings block = Reply(kLrcStxData, true, false);
    block.SendStartUsed = 1;
    block.SendStart = 0x1AB; // the low byte is the character
    block.SendLrcType = 9;
    block.PrintMode = 4;
    block.PrintDelay = 250;
    EXPECT_EQ(Run(&block,
                  [](QDialog& d) {
                      EXPECT_EQ(platform::QStringToGbk(d.windowTitle()), platform::Utf8ToGbk("IER协议设置"));
                      EXPECT_EQ(Edit(d, 11000)->text(), "AB");
                      EXPECT_EQ(Edit(d, 11001)->text(), "");
                      EXPECT_EQ(Combo(d, 11002)->currentIndex(), 0);
                      EXPECT_EQ(Combo(d, 11002)->itemText(4), "StxDataEtx");
                      EXPECT_EQ(Edit(d, 11003)->text(), "02");
                      EXPECT_EQ(Edit(d, 11004)->text(), "");
                      EXPECT_EQ(Combo(d, 11005)->currentIndex(), 2);
                      EXPECT_EQ(Edit(d, 11007)->text(), "250");
                      EXPECT_EQ(Combo(d, 11008)->currentIndex(), 0);
                      EXPECT_EQ(Combo(d, 11008)->itemText(3), QString::fromUtf8("ATB2打票机"));
                      Click(d, 1);
                  }),
              0);
    EXPECT_EQ(block.SendLrcType, 0);
    EXPECT_EQ(block.PrintMode, 0);
    EXPECT_EQ(block.SendStart, 0xAB);
    EXPECT_EQ(block.PrintDelay, 250);
}

TEST_F(SetupIERDialog, CharacterEditsKeepTwoHexDigits)
{
    IERSettings block{};
    Run(&block, [this](QDialog& d) {
        QLineEdit* stx = Edit(d, 11000);
        Type(stx, "0G");
        EXPECT_EQ(stx->text(), "0");
        EXPECT_EQ(m_notices, std::vector<std::string>{"Not Hex"});
        Type(stx, "a7");
        EXPECT_EQ(stx->text(), "0a");
        EXPECT_EQ(m_notices.size(), 1u);
        Type(Edit(d, 11004), "F3");
        Type(Edit(d, 11003), "1");
        Edit(d, 11001)->setText("Z1"); // not typed: read at OK
        Combo(d, 11005)->setCurrentIndex(4);
        Combo(d, 11008)->setCurrentIndex(3);
        Edit(d, 11007)->setText("1500");
        Click(d, 1);
    });
    EXPECT_EQ(m_notices, (std::vector<std::string>{"Not Hex", "Ilegal Char!"}));
    EXPECT_EQ(block.SendStartUsed, 1);
    EXPECT_EQ(block.SendStart, 0x0A);
    EXPECT_EQ(block.SendEndUsed, 1);
    EXPECT_EQ(block.SendEnd, 0x01);
    EXPECT_EQ(block.ReplyStartExpected, 1);
    EXPECT_EQ(block.ReplyStart, 0x01);
    EXPECT_EQ(block.ReplyEndExpected, 1);
    EXPECT_EQ(block.ReplyEnd, 0xF3);
    EXPECT_EQ(block.ReplyLrcType, 4);
    EXPECT_EQ(block.PrintMode, 3);
    EXPECT_EQ(block.PrintDelay, 1500);
}

TEST_F(SetupIERDialog, AnEmptiedEditClearsItsCharacterAndCancelKeepsTheBlock)
{
    IERSettings block = Reply(9, true, true);
    block.PrintMode = 7;
    block.SendNextStartUsed = 1;
    block.Reserved0[3] = 0x5A;
    const IERSettings before = block;
    Run(&block, [](QDialog& d) {
        Edit(d, 11003)->clear();
        Click(d, 2);
    });
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);

    Run(&block, [](QDialog& d) {
        Edit(d, 11003)->clear();
        Click(d, 1);
    });
    EXPECT_EQ(block.ReplyStartExpected, 0);
    EXPECT_EQ(block.ReplyEndExpected, 1);
    EXPECT_EQ(block.ReplyLrcType, 0);
    EXPECT_EQ(block.SendNextStartUsed, 1); // no place in the dialog: kept
    EXPECT_EQ(block.Reserved0[3], 0x5A);
}

} // namespace
