// The host's client-version challenge against the host simulator: every variant answered
// through the real transport, the session key of variant 5 checked against libcrypto's
// triple DES and used by the host for the entries that follow, and the too-old version.
#include "HostLinkFixture.h"

#include "support/UrlOpenerRecorder.h"
#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/ciphers/HostHandshake.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/core/SessionCipher.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <random>

namespace {

using namespace hostlinktest;

// Bytes 0-6 of an answer block as the simulator records them: four version digits, the
// system code "0", the Chinese tables' language digit "1" and "0".
std::string ExpectedHead(const CKavloApp& app)
{
    std::string head = app.GetVersionDigits().substr(0, 4);
    head.resize(4, '.');
    return head + "010";
}

std::string ChallengeOfVariant(int variant)
{
    std::mt19937 random(7);
    std::string challenge(128, '\0');
    do {
        for (char& c : challenge)
            c = static_cast<char>(random() & 0xFF);
    } while (handshake::ChallengeVariant(CKavloHash::Challenge(reinterpret_cast<const uint8_t*>(challenge.data()),
                                                               128)) != variant);
    return challenge;
}

// The session key and IV of a variant-5 exchange, from the shared values by libcrypto.
void OracleKey(const std::string& challenge, const std::string& answer, uint8_t* key, uint8_t* iv)
{
    const builtinkeys::Handshake& h = builtinkeys::HandshakeValues();
    DES_cblock in, out;
    for (int i = 0; i < 8; ++i)
        in[i] = static_cast<uint8_t>(challenge[h.sessionKeyPositions[i]]);
    DES_key_schedule ks[3];
    for (int i = 0; i < 3; ++i) {
        DES_cblock k;
        std::memcpy(k, h.desKeys[i].data(), 8);
        DES_set_key_unchecked(&k, &ks[i]);
    }
    DES_ecb3_encrypt(&in, &out, &ks[0], &ks[1], &ks[2], DES_DECRYPT);
    const std::string random = answer.substr(128, 16);
    for (const auto& [index, place] : h.sessionKeyRandom)
        out[index] = static_cast<uint8_t>(random[place]);
    std::memcpy(key, out, 8);
    for (int i = 0; i < 8; ++i) {
        const builtinkeys::HandshakeByte b = h.iv[i];
        iv[i] = b.source == builtinkeys::HandshakeByte::kFixed       ? b.value
                : b.source == builtinkeys::HandshakeByte::kChallenge ? static_cast<uint8_t>(challenge[b.value])
                                                                     : static_cast<uint8_t>(random[b.value]);
    }
}

class ChallengeVariant : public HostLinkFrame, public testing::WithParamInterface<int> {};

TEST_P(ChallengeVariant, IsAnsweredWithTheVersionSystemAndLanguageBytes)
{
    const int variant = GetParam();
    StartHost("on open challenge " + std::to_string(variant) + "\n");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitHost("answer " + std::to_string(variant) + " ok " + ExpectedHead(*m_app)))
        << testing::PrintToString(m_host->Events());
    const auto exchanges = m_host->Challenges();
    ASSERT_EQ(exchanges.size(), 1u);
    const std::string& block = exchanges[0].answer;
    ASSERT_EQ(block.size(), 256u);
    // Between the head and the answer only zeros.
    EXPECT_EQ(block.substr(7, 121), std::string(121, '\0'));
    if (variant == 0)
        EXPECT_EQ(block.substr(128), std::string(128, '\0'));
    else
        EXPECT_NE(block.substr(128), std::string(128, '\0'));
    EXPECT_EQ(SessionEncryption().on, variant == 5);
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, ChallengeVariant, testing::Range(0, 6));

TEST_F(HostLinkFrame, VariantFiveSetsTheSessionKeyOnceAndTheHostReadsTheEntriesUnderIt)
{
    StartHost("on open challenge 5\n");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] {
        const auto exchanges = m_host->Challenges();
        return frame.IsLinkUp() && exchanges.size() == 1 && !exchanges[0].answer.empty();
    }));
    const auto exchange = m_host->Challenges()[0];
    uint8_t key[8], iv[8];
    OracleKey(exchange.challenge, exchange.answer, key, iv);
    const SessionEncryptionState& state = SessionEncryption();
    EXPECT_TRUE(state.on);
    EXPECT_TRUE(state.challengeAnswered);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.key), 8), std::string(reinterpret_cast<char*>(key), 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.iv), 8), std::string(reinterpret_cast<char*>(iv), 8));

    // The host has no key of its own: it reads the entry only under the derived one.
    QueueEntry(frame, "\x25\x30" "ABC");
    EXPECT_TRUE(WaitHost("entry ABC")) << testing::PrintToString(m_host->Events());

    // A second variant-5 challenge while connected, and one of the wrong size: no answer,
    // the key stays.
    Receive(HostPacket(8, ChallengeOfVariant(5)));
    Receive(HostPacket(8, ChallengeOfVariant(1).substr(0, 100)));
    EXPECT_TRUE(LogHas(frame, "Version challenge of 103 bytes dropped"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.key), 8), std::string(reinterpret_cast<char*>(key), 8));
    QueueEntry(frame, "\x25\x30" "DEF");
    EXPECT_TRUE(WaitHost("entry DEF"));
    EXPECT_EQ(CountOf(m_host->Events(), "hash 256"), 1u);
}

TEST_F(HostLinkFrame, AnUnknownVariantShowsStringFiftyFourOpensTheMakersSiteAndEndsTheProgram)
{
    testsupport::UrlOpenerRecorder opener({"http", "https"});
    StartHost("on open challenge 6\n");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, [&] { loop.exit(99); });
    EXPECT_EQ(loop.exec(), -1);
    const auto boxes = m_boxes.Shown();
    const auto tooOld = std::find_if(boxes.begin(), boxes.end(),
                                     [](const auto& box) { return box.text == platform::LoadString(54); });
    ASSERT_NE(tooOld, boxes.end());
    EXPECT_EQ(tooOld->caption, "Kavlo 3");
    ASSERT_EQ(opener.Opened().size(), 1u);
    EXPECT_EQ(opener.Opened()[0].toStdString(), std::string(deployment::MakerWebSite()));
    EXPECT_TRUE(WaitUntil([&] { return Contains(m_host->Events(), "challenge 6"); }));
    EXPECT_FALSE(Contains(m_host->Events(), "hash 256"));
    EXPECT_FALSE(SessionEncryption().on);
}

} // namespace
