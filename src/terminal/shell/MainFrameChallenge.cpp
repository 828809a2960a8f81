// The host's sign-in questions: the client-version challenge (type 8) with the session key
// it may set.
#include "KavloApp.h"
#include "MainFrame.h"
#include "OsVersion.h"

#include "controls/HyperLink.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "terminal/ciphers/HostHandshake.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/core/SessionCipher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <openssl/rand.h>

#include <array>
#include <cstring>

namespace {
constexpr uint32_t kVersionTooOld = 54;
constexpr uint32_t kLanguageDigit = 47;
constexpr int kTooOldExitCode = -1;
constexpr size_t kChallengePacketSize = kHostPacketHeader + handshake::kChallengeSize;
} // namespace

void CMainFrame::HandleVersionChallenge(const uint8_t* packet, size_t length)
{
    if (length != kChallengePacketSize) {
        AddLogLine("Version challenge of " + std::to_string(length) + " bytes dropped: it takes " +
                   std::to_string(kChallengePacketSize));
        return;
    }
    const CKavloHash::Challenge challenge(packet + kHostPacketHeader, handshake::kChallengeSize);
    std::array<uint8_t, handshake::kAnswerBlockSize> block{};
    const CKavloHash::Answer answer(block.data() + handshake::kAnswerOffset, handshake::kChallengeSize);
    const int variant = handshake::ChallengeVariant(challenge);
    if (!handshake::VariantAnswer(variant, challenge, answer)) {
        // This version is too old for the host: the user is sent for a new one.
        AddLogLine("Version challenge of unknown variant " + std::to_string(variant) + ": the program ends");
        m_app.ShowMessageBoxId(kVersionTooOld, platform::MB_OK);
        CHyperLink::OpenLink(std::string(deployment::MakerWebSite()));
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(kTooOldExitCode); }, Qt::QueuedConnection);
        return;
    }
    if (variant == handshake::kSessionKeyVariant) {
        SessionEncryptionState& state = SessionEncryption();
        state.on = true;
        // One session key per connection: a repeated challenge changes nothing.
        if (state.challengeAnswered && IsLinkUp())
            return;
        std::array<uint8_t, handshake::kRandomSize> random{};
        if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
            AddLogLine("Version challenge not answered: no random bytes for the session key");
            return;
        }
        state.challengeAnswered = true;
        handshake::DeriveSessionKey(challenge, random.data(), state.key, state.iv);
        // The host derives the same key and IV from these.
        std::memcpy(answer.data(), random.data(), random.size());
    }
    const std::string digits = m_app.GetVersionDigits();
    std::memcpy(block.data(), digits.data(), std::min<size_t>(digits.size(), 4));
    block[4] = static_cast<uint8_t>('0' + GetOsVersionCode());
    const std::string language = platform::LoadString(kLanguageDigit);
    block[5] = language.empty() ? 0 : static_cast<uint8_t>(language[0]);
    block[6] = '0';
    if (m_link.sendHash)
        m_link.sendHash(block.data(), static_cast<int>(block.size()));
}
