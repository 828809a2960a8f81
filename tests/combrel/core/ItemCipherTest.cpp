// Items exchanged with the terminal, against openssl's AES-128-CBC, and the per-user key.
#include "combrel/core/Base64Coder.h"
#include "combrel/core/ItemCipher.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "terminal/ciphers/ItemKey.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

namespace {
// Hex digits without blanks, as openssl's options and the reference script take them.
std::string ToHex(std::string_view bytes)
{
    std::string hex = testsupport::ToHex(bytes);
    // std::remove only moves the kept digits forward and leaves the length as it was; erase then
    // cuts off the tail, or stray characters would follow the digits.
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return hex;
}
} // namespace

namespace {

// Decodes to 32 bytes, which OpensslAes splits in two: bytes 0 to 15 are the AES key, bytes 16 to
// 31 the IV.
const std::string kKeyText = "6Hpp12ZwUeHd4M8hng3444flCjgHMntKdrwl4Apiopg=";

std::string OpensslAes(const std::string& input, bool decrypt)
{
    const std::string key = Base64DecodeString(kKeyText);
    // No padding option is given, so openssl pads by PKCS#7, its default.
    std::vector<std::string> argv = {"openssl", "enc", "-aes-128-cbc", "-K", ToHex(key.substr(0, 16)),
                                     "-iv", ToHex(key.substr(16, 16))};
    if (decrypt) {
        argv.push_back("-d");
    }
    auto run = testsupport::RunProgram(argv, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

} // namespace

TEST(ItemCipher, ItemsMatchOpensslPkcs7)
{
    struct Case {
        const char* name;
        std::string item;
        // Length of the Base64 text of the padded ciphertext. One to fifteen bytes fill one block
        // of 16, hence 24 characters; sixteen bytes need a second block, hence 44; 127 bytes pad
        // to 128, hence 172.
        size_t textLength;
    } cases[] = {
        {"one byte", "7", 24},
        {"fifteen bytes", "781-23456789012", 24},
        {"sixteen bytes: a block of padding", "7812345678901234", 44},
        {"ends in a repeated character", "RCPT1000", 24},
        {"one repeated character", "0000", 24},
        {"longest usual item", std::string(127, 'Q'), 172},
    };
    CItemCipher cipher(kKeyText);
    ASSERT_EQ(Base64DecodeString(kKeyText).size(), 32u);
    for (const Case& c : cases) {
        const std::string text = cipher.EncryptToBase64(c.item, static_cast<int>(c.item.size()));
        EXPECT_EQ(text.size(), c.textLength) << c.name;
        EXPECT_EQ(text.find(';'), std::string::npos);
        EXPECT_EQ(ToHex(Base64DecodeString(text)), ToHex(OpensslAes(c.item, false))) << c.name;
        EXPECT_EQ(cipher.DecryptFromBase64(text, static_cast<int>(text.size())), c.item) << c.name;
        EXPECT_EQ(cipher.EncryptToBase64(c.item, static_cast<int>(c.item.size())), text) << "fixed IV";
    }
    // The length counts: only its first bytes are taken.
    EXPECT_EQ(cipher.DecryptFromBase64(cipher.EncryptToBase64("ABCDEF", 3), 24), "ABC");
}

TEST(ItemCipher, EmptyAndBadItemsGiveNothing)
{
    CItemCipher cipher(kKeyText);
    // Eleven bytes pad to a single block, so the 16 bytes encoded here are the whole ciphertext.
    const std::string good = Base64EncodeBytes(OpensslAes("E7812345678", false).data(), 16);
    ASSERT_EQ(cipher.DecryptFromBase64(good, 24), "E7812345678");
    std::string tampered = Base64DecodeString(good);
    // With a single block, one changed byte garbles the whole decrypted block. Key and text are
    // fixed, so the outcome is the same on each run.
    tampered[15] = static_cast<char>(tampered[15] ^ 0x5A); // the padding no longer checks out
    struct Case {
        const char* name;
        std::string text;
        // Given apart from the text, so the two can disagree: an empty text comes with 10, a good
        // one with 0. Twenty characters decode to 15 bytes, one short of a block.
        int length;
    } cases[] = {
        {"empty", "", 10},
        {"length 0", good, 0},
        {"not whole blocks", good.substr(0, 20), 20},
        {"bad padding", Base64EncodeBytes(tampered.data(), tampered.size()), 24},
        {"not Base64 at all", "!!!!;;;;", 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cipher.DecryptFromBase64(c.text, c.length), "") << c.name;
    }
    EXPECT_EQ(cipher.EncryptToBase64("", 5), "");
    EXPECT_EQ(cipher.EncryptToBase64("abc", 0), "");
    CItemCipher noKey("c2hvcnQ=");
    EXPECT_EQ(noKey.EncryptToBase64("abc", 3), "") << "a key that is not 32 bytes";
}

TEST(ItemKey, MadeOnceKeptPerUserAndNeverReplaced)
{
    const std::string first = ItemKeyText();
    ASSERT_EQ(Base64DecodeString(first).size(), 32u);
    EXPECT_EQ(ItemKeyText(), first);
    EXPECT_EQ(platform::RegGetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Combrel", "ItemKey"),
              first);
    platform::ResetHiveCachesForTests();
    EXPECT_EQ(ItemKeyText(), first) << "read back, not made again";

    // No cache reset follows this write, so ItemKeyText has to look at the stored value again; a
    // copy held since its first call would fail the next check.
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Combrel", "ItemKey",
                                       kKeyText));
    EXPECT_EQ(ItemKeyText(), kKeyText) << "a key set by the user is used as it stands";
}

TEST(ItemKey, ProcessesStartingTogetherAgree)
{
    constexpr int kChildren = 6;
    int pipes[kChildren][2];
    pid_t pids[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        ASSERT_EQ(pipe(pipes[i]), 0);
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        if (pids[i] == 0) {
            // The fork copied the parent's cached hive; without this reset the child would answer
            // from that copy and not from the shared store.
            platform::ResetHiveCachesForTests();
            const std::string key = ItemKeyText();
            ssize_t w = write(pipes[i][1], key.data(), key.size());
            _exit(w == static_cast<ssize_t>(key.size()) ? 0 : 1);
        }
        // The parent must give up its write end, or the read loop below would wait for an end of
        // file that cannot come. Closing it before the next fork also keeps later children from
        // inheriting it.
        close(pipes[i][1]);
    }
    std::string keys[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        char buffer[128];
        ssize_t n;
        while ((n = read(pipes[i][0], buffer, sizeof buffer)) > 0) {
            keys[i].append(buffer, static_cast<size_t>(n));
        }
        close(pipes[i][0]);
        int status = 0;
        waitpid(pids[i], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Checked before the comparison, since six empty keys would agree as well.
    ASSERT_EQ(Base64DecodeString(keys[0]).size(), 32u);
    for (int i = 1; i < kChildren; ++i) {
        EXPECT_EQ(keys[i], keys[0]) << "child " << i;
    }
    platform::ResetHiveCachesForTests();
    EXPECT_EQ(ItemKeyText(), keys[0]);
}
