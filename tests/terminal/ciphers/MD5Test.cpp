#include "terminal/ciphers/MD5.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct DigestCase {
    const char* name;
    std::string text;
    std::string hex;
};

class Md5Suite : public testing::TestWithParam<DigestCase> {};

TEST_P(Md5Suite, HexAndRawDigest)
{
    const DigestCase& c = GetParam();
    EXPECT_EQ(Md5HexString(c.text), c.hex);
    EXPECT_EQ(CMD5().DigestOfBuffer(c.text.data(), c.text.size()), c.hex);

    // The raw digest, written over its own input.
    std::string buffer = c.text;
    buffer.resize(std::max<size_t>(buffer.size(), 16));
    Md5Digest(buffer.data(), c.text.size(), reinterpret_cast<uint8_t*>(buffer.data()));
    EXPECT_EQ(testsupport::ToHex(buffer.substr(0, 16)), testsupport::ToHex(testsupport::Hex(c.hex)));
}

INSTANTIATE_TEST_SUITE_P(MD5, Md5Suite,
    testing::Values(
        DigestCase{"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{"A", "a", "0cc175b9c0f1b6a831c399e269772661"},
        DigestCase{"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        DigestCase{"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        DigestCase{"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                   "d174ab98d277d9f5a5611c2c9f419d9f"},
        DigestCase{"EightyDigits",
                   "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                   "57edf4a22be3c955ac49da2e2107b67a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MD5, UpdateInPiecesEqualsOneCall)
{
    std::string data;
    for (int i = 0; i < 3000; ++i) {
        data.push_back(static_cast<char>(i * 131 + (i >> 3)));
    }
    const std::string whole = Md5HexString(data);
    for (size_t piece = 1; piece <= 130; ++piece) {
        CMD5 md5;
        for (size_t at = 0; at < data.size(); at += piece) {
            md5.Update(data.data() + at, std::min(piece, data.size() - at));
        }
        ASSERT_EQ(md5.FinalHex(), whole) << "pieces of " << piece;
    }
}

TEST(MD5, FileDigestMatchesMd5sum)
{
    const std::string path = testsupport::MakeTempFolder("md5") + "/big.bin";
    std::string content(1024 * 1024 + 1, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    testsupport::WriteFile(path, content);
    auto run = testsupport::RunProgram({"md5sum", path});
    ASSERT_EQ(run.exitCode, 0);
    std::error_code error;
    EXPECT_EQ(CMD5().DigestOfFile(path, error), run.out.substr(0, 32));
    EXPECT_FALSE(error);
}

TEST(MD5, MissingFileErrorReachesCaller)
{
    std::error_code error;
    CMD5 md5;
    EXPECT_EQ(md5.DigestOfFile(testsupport::TempRoot() + "/no-such-file", error), "");
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(md5.DigestOfFile(testsupport::TempRoot(), error), "") << "a folder cannot be read";
    EXPECT_TRUE(error);
}

} // namespace
