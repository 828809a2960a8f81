// The host's sign-in questions: the client-version challenge (type 8) with the session key
// it may set, and the verification code (type 10) the user reads off a picture.
#include "KavloApp.h"
#include "MainFrame.h"
#include "OsVersion.h"
#include "VerifyDlg.h"

#include "controls/HyperLink.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "terminal/ciphers/DESHash.h"
#include "terminal/ciphers/HostHandshake.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/core/SessionCipher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <openssl/rand.h>

#include <array>
#include <cstring>

namespace {
// Answers two kinds of question from the host, both with a block of kAnswerBlockSize bytes whose
// computed part starts at kAnswerOffset. HandleVersionChallenge replies at once and, for one
// variant, also sets the session key. For a code, HandleVerificationPacket stores the picture and
// key and sends kMsgVerifyCode; AskVerificationCode then takes the stored picture, asks the user
// and sends the encrypted code. The state from SessionEncryption() decides whether a packet may
// still set a key.
constexpr uint32_t kVersionTooOld = 54;
constexpr uint32_t kLanguageDigit = 47;
constexpr int kTooOldExitCode = -1;
constexpr size_t kChallengePacketSize = kHostPacketHeader + handshake::kChallengeSize;
} // namespace

void CMainFrame::HandleVersionChallenge(const uint8_t* packet, size_t length)
{
    // The size must match exactly, because the challenge is read straight from the packet behind
    // its header.
    if (length != kChallengePacketSize) {
        AddLogLine("Version challenge of " + std::to_string(length) + " bytes dropped: it takes " +
                   std::to_string(kChallengePacketSize));
        return;
    }
    const CKavloHash::Challenge challenge(packet + kHostPacketHeader, handshake::kChallengeSize);
    std::array<uint8_t, handshake::kAnswerBlockSize> block{};
    // A window onto the block, so what VariantAnswer writes is already in its place for sending.
    const CKavloHash::Answer answer(block.data() + handshake::kAnswerOffset, handshake::kChallengeSize);
    const int variant = handshake::ChallengeVariant(challenge);
    if (!handshake::VariantAnswer(variant, challenge, answer)) {
        // This version is too old for the host: the user is sent for a new one.
        AddLogLine("Version challenge of unknown variant " + std::to_string(variant) + ": the program ends");
        m_app.ShowMessageBoxId(kVersionTooOld, platform::MB_OK);
        CHyperLink::OpenLink(std::string(deployment::MakerWebSite()));
        // Queued, so the exit runs from the event loop after this handler has returned.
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
        // RAND_bytes reports success only with 1. The answered flag is set after this test, so a
        // failed draw does not count as an answer.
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
    // At most four version digits open the block. A shorter version leaves the zeros the block was
    // made with: "312" gives three digits and a zero byte.
    std::memcpy(block.data(), digits.data(), std::min<size_t>(digits.size(), 4));
    // A code of 7 goes out as the character '7', which works for codes 0 to 9 only.
    block[4] = static_cast<uint8_t>('0' + GetOsVersionCode());
    const std::string language = platform::LoadString(kLanguageDigit);
    block[5] = language.empty() ? 0 : static_cast<uint8_t>(language[0]);
    block[6] = '0';
    if (m_link.sendHash)
        m_link.sendHash(block.data(), static_cast<int>(block.size()));
}

void CMainFrame::HandleVerificationPacket(const uint8_t* packet, size_t length)
{
    const size_t pictureStart = kHostPacketHeader + handshake::kVerificationMaterialSize;
    // The length is tested first, so the subtraction for the picture's size cannot wrap below
    // zero.
    const std::string fault = length < pictureStart ? std::string("shorter than its key bytes")
                                                    : CheckVerificationPicture(packet + pictureStart, length - pictureStart);
    if (!fault.empty()) {
        AddLogLine("Verification packet of " + std::to_string(length) + " bytes dropped: " + fault);
        return;
    }
    // The first packet of a connection gives the key block; later ones only their pictures.
    SessionEncryptionState& state = SessionEncryption();
    if (state.verificationKeyPending) {
        m_verificationKey = handshake::VerificationKeyBlock(packet + kHostPacketHeader);
        state.verificationKeyPending = false;
    }
    // Kept in a member because AskVerificationCode takes no arguments and finds the picture here.
    m_verificationPicture.assign(packet + pictureStart, packet + length);
    platform::SendMessage(m_target, kMsgVerifyCode, 0, 0);
}

void CMainFrame::AskVerificationCode()
{
    if (m_verificationPicture.empty())
        return;
    // Taken out before the dialog opens: exec() runs an event loop, in which a further packet may
    // store its own picture without disturbing the one on show.
    const std::vector<uint8_t> picture = std::move(m_verificationPicture);
    m_verificationPicture.clear();
    CVerifyDlg dialog(nullptr);
    dialog.SetPicture(picture.data(), picture.size());
    dialog.move(frameGeometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::array<uint8_t, 8> code = handshake::VerificationCodeBlock(dialog.GetCode());
    std::array<uint8_t, handshake::kAnswerBlockSize> block{};
    // Only the encrypted code is written; the bytes before kAnswerOffset stay zero.
    CDESHash().DoubleEncrypt(code.data(), block.data() + handshake::kAnswerOffset, m_verificationKey.data());
    if (m_link.sendImgIdentify)
        m_link.sendImgIdentify(block.data(), static_cast<int>(block.size()));
}
