#include "terminal/ciphers/KavloHash.h"

#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/ciphers/StoredPassword.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using Block = std::array<uint8_t, 128>;
using Variant = void (CKavloHash::*)(CKavloHash::Challenge, CKavloHash::Answer) const;

std::string AsHex(const Block& b)
{
    return BytesToHex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

Block RandomChallenge(std::mt19937& random)
{
    Block c;
    for (uint8_t& b : c) {
        b = static_cast<uint8_t>(random());
    }
    return c;
}

Block Answer(Variant variant, const Block& challenge)
{
    Block answer;
    answer.fill(0xCC);
    (CKavloHash().*variant)(challenge, answer);
    return answer;
}

TEST(KavloHash, Md5DesAnswerIsDesAnswer2AndClearAnswerIsZero)
{
    std::mt19937 random(128);
    const Block zero{};
    for (int i = 0; i < 50; ++i) {
        const Block challenge = RandomChallenge(random);
        EXPECT_EQ(Answer(&CKavloHash::Md5DesAnswer, challenge), Answer(&CKavloHash::DesAnswer2, challenge));
        EXPECT_EQ(Answer(&CKavloHash::ClearAnswer, challenge), zero);
    }
}

TEST(KavloHash, KeyedHashPiecesAllDependOnEveryChallengeByte)
{
    std::mt19937 random(16);
    for (int round = 0; round < 4; ++round) {
        const Block challenge = RandomChallenge(random);
        const Block answer = Answer(&CKavloHash::Md5Answer, challenge);
        for (int position = 0; position < 128; ++position) {
            Block changed = challenge;
            changed[position] ^= static_cast<uint8_t>(1 + random() % 255);
            const Block other = Answer(&CKavloHash::Md5Answer, changed);
            for (int piece = 0; piece < 8; ++piece) {
                EXPECT_FALSE(std::equal(answer.begin() + 16 * piece, answer.begin() + 16 * piece + 16,
                                        other.begin() + 16 * piece))
                    << "byte " << position << " piece " << piece;
            }
        }
    }
}

TEST(KavloHash, KeyedHashMatchesPythonReference)
{
    const auto& start = builtinkeys::KeyedHashStart();
    const std::string startHex = BytesToHex(std::string_view(reinterpret_cast<const char*>(start.data()), 16));
    std::mt19937 random(3);
    for (int i = 0; i < 3; ++i) {
        const Block challenge = RandomChallenge(random);
        auto run = testsupport::RunProgram(
            {"python3", testsupport::SourceDir() + "/tests/peers/keyed_hash.py"},
            startHex + "\n" + AsHex(challenge) + "\n");
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(AsHex(Answer(&CKavloHash::Md5Answer, challenge)), run.out);
    }
}

TEST(KavloHash, AnswerMayOverwriteTheChallenge)
{
    std::mt19937 random(7);
    const Block challenge = RandomChallenge(random);
    for (Variant variant : {&CKavloHash::DesAnswer1, &CKavloHash::Md5Answer, &CKavloHash::DesAnswer3}) {
        Block buffer = challenge;
        (CKavloHash().*variant)(buffer, buffer);
        EXPECT_EQ(buffer, Answer(variant, challenge));
    }
}

TEST(KavloHash, ScramblesDifferAndFollowTheChallenge)
{
    std::mt19937 random(11);
    const Block challenge = RandomChallenge(random);
    Block changed = challenge;
    changed[13] ^= 0x40;
    const Variant scrambles[] = {&CKavloHash::DesAnswer1, &CKavloHash::DesAnswer2, &CKavloHash::DesAnswer3,
                                 &CKavloHash::DesAnswer4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(Answer(scrambles[i], challenge), Answer(scrambles[i], changed)) << "scramble " << i + 1;
        for (size_t j = i + 1; j < 4; ++j) {
            EXPECT_NE(Answer(scrambles[i], challenge), Answer(scrambles[j], challenge));
        }
    }
}

// The host checks these exact bytes: a change here breaks every deployed host.
constexpr int kZeroReference = 0;   // the answer is all zero
constexpr int kKeyedReference = -1; // keyed_hash.py
// 1-4: des_scramble.py with the values of that scramble

struct GoldenCase {
    const char* name;
    Variant variant;
    const char* answer;
    int reference;
};

Block FixedChallenge()
{
    Block challenge;
    for (int i = 0; i < 128; ++i) {
        challenge[i] = static_cast<uint8_t>(i * 73 + 41);
    }
    return challenge;
}

template <size_t N>
std::string JsonBytes(const std::array<uint8_t, N>& bytes)
{
    std::string out = "[";
    for (uint8_t b : bytes) {
        out += (out.size() > 1 ? "," : "") + std::to_string(b);
    }
    return out + "]";
}

template <size_t N>
std::string JsonPairs(const std::array<builtinkeys::BytePair, N>& pairs)
{
    std::string out = "[";
    for (auto [a, b] : pairs) {
        out += (out.size() > 1 ? ",[" : "[") + std::to_string(a) + "," + std::to_string(b) + "]";
    }
    return out + "]";
}

// The scramble's built-in values for the reference, under the names of builtinkeys::Scramble.
std::string JsonValues(const builtinkeys::Scramble& v)
{
    std::string seed = "[";
    for (auto [fromChallenge, value] : v.seed) {
        seed += (seed.size() > 1 ? ",[" : "[") + std::string(fromChallenge ? "true" : "false") + "," +
                std::to_string(value) + "]";
    }
    seed += "]";
    auto field = [](const char* name, const std::string& value) { return "\"" + std::string(name) + "\":" + value; };
    auto number = [&](const char* name, uint32_t value) { return field(name, std::to_string(value)); };
    auto flag = [&](const char* name, bool value) { return field(name, value ? "true" : "false"); };
    return "{" + field("patches", JsonPairs(v.patches)) + "," + flag("fixedFirstKey", v.fixedFirstKey) + "," +
           field("firstKeyText", JsonBytes(v.firstKeyText)) + "," + field("seed", seed) + "," +
           field("seedKey", JsonBytes(v.seedKey)) + "," + field("keyPatches", JsonPairs(v.keyPatches)) + "," +
           number("step", v.step) + "," + number("blockIndex", v.blockIndex) + "," +
           number("blockOffset", v.blockOffset) + "," + number("outputIndex", v.outputIndex) + "," +
           number("outputOffset", v.outputOffset) + "," + field("swaps", JsonPairs(v.swaps)) + "," +
           number("checkStart", v.checkStart) + "," + number("checkModulus", v.checkModulus) + "," +
           field("secondKeyText", JsonBytes(v.secondKeyText)) + "," + field("digitPlaces", JsonPairs(v.digitPlaces)) +
           "," + flag("secondPassChangesKey", v.secondPassChangesKey) + "," + number("secondIndex", v.secondIndex) +
           "," + number("secondOffset", v.secondOffset) + "}";
}

// The answer worked out outside the code under test.
std::string ReferenceAnswer(int reference, const Block& challenge)
{
    if (reference == kZeroReference) {
        return std::string(256, '0');
    }
    testsupport::ProgramRun run;
    if (reference == kKeyedReference) {
        const auto& start = builtinkeys::KeyedHashStart();
        run = testsupport::RunProgram({"python3", testsupport::SourceDir() + "/tests/peers/keyed_hash.py"},
                                      BytesToHex(std::string_view(reinterpret_cast<const char*>(start.data()), 16)) +
                                          "\n" + AsHex(challenge) + "\n");
    } else {
        run = testsupport::RunProgram(
            {"python3", testsupport::SourceDir() + "/tests/peers/des_scramble.py"},
            "{\"challenge\":\"" + AsHex(challenge) + "\",\"values\":" +
                JsonValues(builtinkeys::ScrambleValues(reference)) + "}");
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

class GoldenAnswers : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenAnswers, FixedChallenge)
{
    EXPECT_EQ(AsHex(Answer(GetParam().variant, FixedChallenge())), GetParam().answer);
}

// The golden rows came from the code under test, which the simulator links too: a reference
// written from the steps alone is what shows a misreading of them.
TEST_P(GoldenAnswers, RowMatchesTheOutsideReference)
{
    EXPECT_EQ(ReferenceAnswer(GetParam().reference, FixedChallenge()), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(KavloHash, GoldenAnswers,
    testing::Values(
        GoldenCase{"Clear", &CKavloHash::ClearAnswer,
            "0000000000000000000000000000000000000000000000000000000000000000"
            "0000000000000000000000000000000000000000000000000000000000000000"
            "0000000000000000000000000000000000000000000000000000000000000000"
            "0000000000000000000000000000000000000000000000000000000000000000", kZeroReference},
        GoldenCase{"Des1", &CKavloHash::DesAnswer1,
            "7DE9DF5F336B385E9741E8C810BADE665553D43DA5B715FC209C86427EF6858D"
            "AA45420F1B42DAFFB571E4FDFC7E54EDD75B6A9F46B71E82FE52693FD9057F9C"
            "2C9C7B02702AF9A110DF41632052AC5E3272699E9678B286369DDE2B5D5D2A18"
            "8016C7F9CCF7DDE4DFA7B6F5ED80497338B7876C9CD2E11C5B1034E852876BA5", 1},
        GoldenCase{"Des2", &CKavloHash::DesAnswer2,
            "9690FF08DA7423E80F240876236F8B7BB6465E692A9AC9F6CB0C5B3A61C6DF66"
            "FC4E9BF06166CA49683DAEA692B3DE16B2C7BAFA73D651D41552D3599FF25674"
            "09285D00853E52738F77A4B03E27325E442E03194DFFE372A57EE632D67575E4"
            "D8F27D1BA3B1647677ACD4D50D497175E1FC8D1243B461A3BC3E6F648E657C5C", 2},
        GoldenCase{"Md5Des", &CKavloHash::Md5DesAnswer,
            "9690FF08DA7423E80F240876236F8B7BB6465E692A9AC9F6CB0C5B3A61C6DF66"
            "FC4E9BF06166CA49683DAEA692B3DE16B2C7BAFA73D651D41552D3599FF25674"
            "09285D00853E52738F77A4B03E27325E442E03194DFFE372A57EE632D67575E4"
            "D8F27D1BA3B1647677ACD4D50D497175E1FC8D1243B461A3BC3E6F648E657C5C", 2},
        GoldenCase{"Md5", &CKavloHash::Md5Answer,
            "EA08DF207F634259E4579F9BCC03A85E4EDCFDC466B77E63D7F9EADE52B55E21"
            "9BF9E944704E58F8F05E050E7202D7948E4511DDE3401E8237FA1859FE0C7D43"
            "7D4EA96A050FEF006F407EFD9173EFFFEA69BD9E68BF2FD86D8A683231D02362"
            "7C261676692776F9732508C3D07A32F6DB90BAC57191DDE891E89792793296F4", kKeyedReference},
        GoldenCase{"Des3", &CKavloHash::DesAnswer3,
            "E493DC3C36D96071CCB3957181F7F8BFE348BC27C8BD9A6381D4D57A79D50065"
            "DB33B7E9C7D06F5B86936DC47E2EE0FF128B645E4F4B5D4527FA3B86459C791E"
            "D7FAC25FC21586ABD07CE005FD2B07B1A4328DDF5CAEB8342538CCEF33F3A7C5"
            "063FAFB9B59B1DD59490087F19597F413EC3AA2610860A425E54FF8F8D84BB31", 3},
        GoldenCase{"Des4", &CKavloHash::DesAnswer4,
            "9E54C037CA552D6A349FA7D97C9720BC4315F90425B6357BF7D5958F3263C03C"
            "1A325AE224459D3C83E8876EAE889D06878E548FA893E2C227FA68DF6A93E3ED"
            "2B86588556A5DB23716C09EDD5422D71D64B543EA3FF000285488F8DA8878714"
            "E819D3E13457F0A9BCE2A0499E8B4CF6302F583A9D34DEC0977C708F28FC642F", 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
