// The statement around each host command: its key against a reference written apart from
// the program (tests/peers/combrel/statement_key.py), the scrambler, and the host's reading.
#include "combrel/core/Encoder.h"
#include "combrel/core/Statement.h"
#include "support/TestSupport.h"
#include "terminal/ciphers/BuiltInKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

// Checks the statement that carries a host command, from the key to the host's reading of it. The
// first test hands the mixing constants and then the ids to an outside script, and compares its
// output line by line, so the ids must be read back in the order they were passed. The second
// follows one command: key from the id, DES to hex, scrambling, building the statement, then
// parsing and decrypting. The reading side is given the id, not the key, and has to derive the
// same key from it.
TEST(Statement, KeyEqualsTheReferenceAndTellsIdsApart)
{
    const std::vector<std::string> ids = {"2345678901101112", "2345678901101113", "123124235959", "0123456001000000",
                                          "752091422000001",  "0",                "9999999999235959", "1"};
    std::vector<std::string> args = {"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/combrel/statement_key.py"};
    for (uint32_t constant : builtinkeys::NumberMixingConstants()) {
        args.push_back(std::to_string(constant));
    }
    args.insert(args.end(), ids.begin(), ids.end());
    const auto run = testsupport::RunProgram(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::set<std::string> keys;
    for (const std::string& id : ids) {
        std::string expected;
        std::getline(lines, expected);
        const std::string key = combrel::BuildStatementKey(id);
        EXPECT_EQ(key, expected) << id;
        EXPECT_EQ(key.size(), 128u);
        EXPECT_EQ(combrel::BuildStatementKey(id), key) << "always the same for one id";
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), ids.size());
}

TEST(Statement, ScramblesEncryptsAndIsReadBackByTheHost)
{
    // The number of leading characters that scrambling moves to the end. If it were 3, "0123456"
    // would become "3456012".
    const int n = builtinkeys::StatementScramblerCount();
    ASSERT_GT(n, 0);
    const std::string hex = "0123456789ABCDEF0123";
    const std::string scrambled = combrel::ScrambleCommand(hex);
    EXPECT_EQ(scrambled, hex.substr(static_cast<size_t>(n)) + hex.substr(0, static_cast<size_t>(n)));
    EXPECT_EQ(combrel::UnscrambleCommand(scrambled), hex);
    // With exactly n characters nothing is left behind the moved part, so the text must come out
    // unchanged.
    const std::string shortText(static_cast<size_t>(n), 'A');
    EXPECT_EQ(combrel::ScrambleCommand(shortText), shortText);

    const std::string id = "2345678901101112";
    const std::string command = "BRIMQUELL-ITIN:TN/7812345678901,{system=tipB;language=CN;ET=Y}||TIME=101112";
    const std::string key = combrel::BuildStatementKey(id);
    // Scrambling works on the hex text and not on the raw cipher bytes, so it comes after this
    // step and has to be undone before decryption.
    const std::string cipher = Encoder().DesEncryptHex(command, static_cast<int>(command.size()), key);
    const std::string statement = combrel::BuildStatement(id, combrel::ScrambleCommand(cipher));
    // rfind with position 0 tests only the beginning of the text.
    EXPECT_EQ(statement.rfind("<Statement><Info1>2345678901101112</Info1><Info2>", 0), 0u);
    std::string readId, readCommand;
    ASSERT_TRUE(combrel::ParseStatement(statement, readId, readCommand));
    EXPECT_EQ(readId, id);
    EXPECT_EQ(combrel::DecryptStatementCommand(readId, readCommand), command);
    // Another id's key does not read it.
    EXPECT_NE(combrel::DecryptStatementCommand("2345678901101113", readCommand), command);
    EXPECT_FALSE(combrel::ParseStatement("<Statement><Info1>1</Info1>", readId, readCommand));
    // Text that is not hex gives an empty result.
    EXPECT_EQ(combrel::DecryptStatementCommand(id, "XYZ"), "");
}
