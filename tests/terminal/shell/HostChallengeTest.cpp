// The host's sign-in questions against the host simulator: every variant of the
// client-version challenge answered through the real transport, the session key of variant 5
// checked against libcrypto's triple DES and used by the host for the entries that follow, the
// too-old version; verification pictures written by Qt, their dialog and the enciphered codes
// checked against libcrypto's DES.
#include "HostLinkFixture.h"

#include "platform/qt/ResourcesQt.h"
#include "support/UrlOpenerRecorder.h"
#include "terminal/ciphers/DESHash.h"
#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/ciphers/HostHandshake.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/shell/VerifyDlg.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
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
    // Version digits short of four are filled up with dots: "31" would give "31..010". The result
    // is always seven characters, one for each byte of the head.
    std::string head = app.GetVersionDigits().substr(0, 4);
    head.resize(4, '.');
    return head + "010";
}

std::string ChallengeOfVariant(int variant)
{
    // The seed is fixed and the generator starts anew at each call, so a variant gets the same
    // challenge in every run.
    std::mt19937 random(7);
    std::string challenge(128, '\0');
    // Draws whole blocks until the program's own hash of one selects the wanted variant. A variant
    // the hash can never select would keep this loop running for ever.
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
    // Positions, keys and IV sources come from the same table the program uses. What this function
    // works out separately is how they are combined.
    const builtinkeys::Handshake& h = builtinkeys::HandshakeValues();
    DES_cblock in, out;
    for (int i = 0; i < 8; ++i)
        in[i] = static_cast<uint8_t>(challenge[h.sessionKeyPositions[i]]);
    // Three separate DES keys. The unchecked setter takes them as they are, where the checking one
    // could refuse a key for its parity or as a weak key.
    DES_key_schedule ks[3];
    for (int i = 0; i < 3; ++i) {
        DES_cblock k;
        std::memcpy(k, h.desKeys[i].data(), 8);
        DES_set_key_unchecked(&k, &ks[i]);
    }
    // Decrypting with three keys runs decrypt, encrypt, decrypt, starting from the third key. The
    // block put in is eight challenge bytes picked by position.
    DES_ecb3_encrypt(&in, &out, &ks[0], &ks[1], &ks[2], DES_DECRYPT);
    // Bytes 128-143 of the answer are the client's random part. Some of them replace bytes of the
    // decrypted block, so the key depends on both sides. An answer shorter than 128 bytes would
    // make substr throw.
    const std::string random = answer.substr(128, 16);
    for (const auto& [index, place] : h.sessionKeyRandom)
        out[index] = static_cast<uint8_t>(random[place]);
    std::memcpy(key, out, 8);
    // Each IV byte names its source. For a fixed byte the value is used itself, otherwise it is an
    // index into the challenge or into the 16 random bytes.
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
    // One challenge must give exactly one exchange, so an answer sent twice fails here.
    const auto exchanges = m_host->Challenges();
    ASSERT_EQ(exchanges.size(), 1u);
    const std::string& block = exchanges[0].answer;
    ASSERT_EQ(block.size(), 256u);
    // Between the head and the answer only zeros.
    EXPECT_EQ(block.substr(7, 121), std::string(121, '\0'));
    // Variant 0 is answered by the head alone, so the second half of the block stays zero. The
    // other variants must put something there.
    if (variant == 0)
        EXPECT_EQ(block.substr(128), std::string(128, '\0'));
    else
        EXPECT_NE(block.substr(128), std::string(128, '\0'));
    // Variant 5 is the one that agrees a session key, so encryption may be on after it and after
    // no other.
    EXPECT_EQ(SessionEncryption().on, variant == 5);
}

// The upper end of Range is left out, so this runs variants 0 to 5. Variant 6 is the unknown one,
// tested further down.
INSTANTIATE_TEST_SUITE_P(EveryVariant, ChallengeVariant, testing::Range(0, 6));

TEST_F(HostLinkFrame, VariantFiveSetsTheSessionKeyOnceAndTheHostReadsTheEntriesUnderIt)
{
    StartHost("on open challenge 5\n");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    // The host may list the exchange before the answer has come in. OracleKey cuts bytes out of
    // the answer, so an empty one must not reach it.
    ASSERT_TRUE(WaitUntil([&] {
        const auto exchanges = m_host->Challenges();
        return frame.IsLinkUp() && exchanges.size() == 1 && !exchanges[0].answer.empty();
    }));
    const auto exchange = m_host->Challenges()[0];
    uint8_t key[8], iv[8];
    OracleKey(exchange.challenge, exchange.answer, key, iv);
    // A reference to the live state, so the key comparison after the later challenges sees any
    // change they made.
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
    // Cut to 100 bytes, the block is no longer a full challenge of 128.
    Receive(HostPacket(8, ChallengeOfVariant(1).substr(0, 100)));
    // The count in the log is three more than the 100 bytes handed to HostPacket, so it includes
    // the packet's own leading bytes.
    EXPECT_TRUE(LogHas(frame, "Version challenge of 103 bytes dropped"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.key), 8), std::string(reinterpret_cast<char*>(key), 8));
    // The literal is split because a hex escape takes in every hex digit that follows: "\x30DEF"
    // would be read as one oversized character.
    QueueEntry(frame, "\x25\x30" "DEF");
    EXPECT_TRUE(WaitHost("entry DEF"));
    // Still one answer in all, so neither of the two later challenges was replied to.
    EXPECT_EQ(CountOf(m_host->Events(), "hash 256"), 1u);
}

TEST_F(HostLinkFrame, AnUnknownVariantShowsStringFiftyFourOpensTheMakersSiteAndEndsTheProgram)
{
    // Set up before the frame connects, because the site is opened while the loop below is
    // running.
    testsupport::UrlOpenerRecorder opener({"http", "https"});
    StartHost("on open challenge 6\n");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    // The application's own loop: it ends with the program's exit code and leaves the
    // thread able to run the next case's loops.
    QTimer fallback;
    // If the program never ends its loop, this ends it after 20 seconds with 99, so the case fails
    // on the exit code instead of hanging.
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    fallback.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), -1);
    fallback.stop();
    const auto boxes = m_boxes.Shown();
    // Searched for by its text, since the order and number of boxes shown are not what is tested.
    const auto tooOld = std::find_if(boxes.begin(), boxes.end(),
                                     [](const auto& box) { return box.text == platform::LoadString(54); });
    ASSERT_NE(tooOld, boxes.end());
    EXPECT_EQ(tooOld->caption, "Kavlo 3");
    ASSERT_EQ(opener.Opened().size(), 1u);
    EXPECT_EQ(opener.Opened()[0].toStdString(), std::string(deployment::MakerWebSite()));
    // The host did send its challenge, so the missing "hash 256" below means that it went
    // unanswered and not that it was never asked.
    EXPECT_TRUE(WaitUntil([&] { return Contains(m_host->Events(), "challenge 6"); }));
    EXPECT_FALSE(Contains(m_host->Events(), "hash 256"));
    EXPECT_FALSE(SessionEncryption().on);
}

// A bitmap file of a picture `width` x `height` as Qt writes it.
std::string BitmapFile(int width, int height)
{
    // A single colour is enough: the tests use the picture's size and the file's layout, not what
    // it shows.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    return bytes.toStdString();
}

// The enciphered code libcrypto gives for `code` under the key block of `material`.
std::string OracleCode(const std::string& material, const std::string& code)
{
    const builtinkeys::Handshake& h = builtinkeys::HandshakeValues();
    // Two DES keys of 7 bytes each. A byte is either fixed or taken from the key material at the
    // position the table gives.
    uint8_t keys[14];
    for (int i = 0; i < 14; ++i) {
        const builtinkeys::HandshakeByte b = h.verificationKey[i];
        keys[i] = b.source == builtinkeys::HandshakeByte::kChallenge ? static_cast<uint8_t>(material[b.value]) : b.value;
    }
    // At most eight characters count. "ABC" becomes "ABC", a zero and the first four pad bytes,
    // "ABCDEFG" gets just the zero, and "ABCDEFGHIJ" is cut to "ABCDEFGH" with no zero.
    std::string plain = code.substr(0, 8);
    if (plain.size() < 8)
        plain += '\0';
    plain += std::string(reinterpret_cast<const char*>(h.verificationPad.data()), 8);
    DES_cblock text;
    std::memcpy(text, plain.data(), 8);
    // The block is enciphered in place twice, so the second key works on the first one's result.
    // SpreadKey is the program's own routine that turns 7 key bytes into the 8 DES takes;
    // libcrypto supplies the cipher.
    for (int half = 0; half < 2; ++half) {
        DES_cblock key;
        CDESHash::SpreadKey(keys + 7 * half, key);
        DES_key_schedule schedule;
        DES_set_key_unchecked(&key, &schedule);
        DES_ecb_encrypt(&text, &text, &schedule, DES_ENCRYPT);
    }
    return std::string(reinterpret_cast<const char*>(text), 8);
}

// Answers the verification dialogs as they come, with the codes in order.
class DialogAnswers {
public:
    // A modal dialog holds up the code that opened it, so the test cannot type into it directly.
    // The timer keeps firing in the dialog's own event loop and does the typing there.
    explicit DialogAnswers(std::vector<std::string> codes) : m_codes(std::move(codes))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Tick(); });
        m_timer.start(10);
    }

private:
    // Does nothing until a verification dialog is visible, or once the codes are used up. A dialog
    // beyond the last code stays open.
    void Tick()
    {
        auto* dialog = dynamic_cast<CVerifyDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || m_next >= m_codes.size())
            return;
        auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(dialog, CVerifyDlg::kCodeId));
        auto* ok = qobject_cast<QPushButton*>(platform::GetDlgItem(dialog, 1));
        ASSERT_TRUE(edit && ok);
        // The index moves on before the click, so a tick that comes while the click is being
        // handled cannot give the same code again.
        edit->setText(QString::fromStdString(m_codes[m_next++]));
        ok->click();
    }

    std::vector<std::string> m_codes;
    size_t m_next = 0;
    // Declared last and so destroyed first, which stops the ticks before the codes they read are
    // gone.
    QTimer m_timer;
};

TEST_F(HostLinkFrame, TypedCodesGoBackEncipheredUnderTheKeyOfTheConnectionsFirstPicture)
{
    // The first picture comes with the connection. After that each entry "P2" makes the host send
    // the other one, so the test decides when a dialog appears.
    StartHost("on open picture first.bmp\non entry:P2 picture next.bmp\n",
              {{"first.bmp", BitmapFile(60, 20)}, {"next.bmp", BitmapFile(80, 30)}});
    CMainFrame& frame = Create();
    // 3, 7 and 10 characters.
    const std::vector<std::string> codes = {"ABC", "ABCDEFG", "ABCDEFGHIJ"};
    // Has to exist before the frame connects, since the first picture comes at once. "XYZ" is kept
    // for the packet fed in at the end.
    DialogAnswers answers({codes[0], codes[1], codes[2], "XYZ"});
    ConnectFrame(frame);
    ASSERT_TRUE(WaitHost("code ABC")) << testing::PrintToString(m_host->Events());
    QueueEntry(frame, "P2");
    ASSERT_TRUE(WaitHost("code ABCDEFG"));
    QueueEntry(frame, "P2");
    // The ten characters typed arrive as eight, the length of one cipher block.
    ASSERT_TRUE(WaitHost("code ABCDEFGH"));

    const auto exchanges = m_host->Verifications();
    ASSERT_EQ(exchanges.size(), 3u);
    // A picture packet begins with 32 bytes of key material. The first packet's bytes are used to
    // check all three codes.
    const std::string firstMaterial = exchanges[0].challenge.substr(0, 32);
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string& block = exchanges[i].answer;
        ASSERT_EQ(block.size(), 256u) << codes[i];
        // The enciphered code fills bytes 128-135. The other 248 of the 256 bytes, 128 before it
        // and 120 after, must be zero.
        EXPECT_EQ(block.substr(128, 8), OracleCode(firstMaterial, codes[i])) << codes[i];
        EXPECT_EQ(block.substr(0, 128) + block.substr(136), std::string(248, '\0')) << codes[i];
    }
    // The later pictures came with key bytes of their own, not used.
    EXPECT_NE(exchanges[1].challenge.substr(0, 32), firstMaterial);

    // After "not connected" the next packet gives the key block.
    Receive(HostPacket(3, std::string(1, '\0')));
    // Known material in place of the host's. The expected code is worked out from it, so an answer
    // still made with the first key would not match.
    const std::string material(32, 'K');
    Receive(HostPacket(10, material + BitmapFile(10, 10)));
    ASSERT_TRUE(WaitUntil([&] { return m_host->Verifications().size() == 4; }));
    EXPECT_EQ(m_host->Verifications()[3].answer.substr(128, 8), OracleCode(material, "XYZ"));
}

TEST_F(HostLinkFrame, VerificationPicturesThatCannotBeReadAreDroppedAndKeepTheKeyPending)
{
    // The host sends no picture by itself. The damaged ones are handed to the frame through
    // Receive.
    StartHost("");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.IsLinkUp(); }));
    const std::string good = BitmapFile(10, 10);
    std::string farBits = good;
    // Offset 10 of a bitmap file holds the position of the pixel data. Here it is made to point 4
    // bytes beyond the end of the file.
    const uint32_t past = static_cast<uint32_t>(good.size()) + 4;
    std::memcpy(farBits.data() + 10, &past, 4);
    // The headers stay whole and only the last 20 bytes of pixels are missing, so the fault shows
    // only when the needed size is compared with what is there.
    std::string shortBits = good.substr(0, good.size() - 20);
    // A bitmap's two headers take 54 bytes, so 53 is the longest piece that is still too short to
    // read them.
    for (const std::string& picture : {good.substr(0, 53), farBits, shortBits}) {
        Receive(HostPacket(10, std::string(32, 'K') + picture));
        // A picture that was dropped must not use up the key: the flag stays set, and the next
        // readable picture can still supply it.
        EXPECT_TRUE(SessionEncryption().verificationKeyPending);
    }
    // 88 is the 32 bytes of material, the 53 of the picture and the packet's three leading bytes.
    EXPECT_TRUE(LogHas(frame, "Verification packet of 88 bytes dropped"));
    EXPECT_TRUE(LogHas(frame, "lie outside the picture"));
    EXPECT_TRUE(LogHas(frame, "run past the end"));
    EXPECT_EQ(CountOf(m_host->Events(), "image 256"), 0u);
}

TEST(VerifyDialog, GrowsBelowAndBesideItsPictureAndEndsOnlyThroughOk)
{
    // The dialog's texts and layout come from the language module, so it is loaded before the
    // first dialog is made.
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    CVerifyDlg plain(nullptr);
    QWidget* edit = platform::GetDlgItem(&plain, CVerifyDlg::kCodeId);
    QWidget* ok = platform::GetDlgItem(&plain, 1);
    QWidget* cancel = platform::GetDlgItem(&plain, 2);
    ASSERT_TRUE(edit && ok && cancel);
    // Measured before SetPicture, which moves and resizes the controls. The second dialog is
    // checked against these figures too.
    const QSize before = plain.size();
    const QRect editBefore = edit->geometry(), okBefore = ok->geometry(), cancelBefore = cancel->geometry();
    // QRect's right() is the last pixel inside, so 1 is added to get the width from the left edge
    // of OK to the right edge of Cancel.
    const int row = cancelBefore.right() - okBefore.left() + 1;

    // Narrower than the button row: only taller.
    const std::string narrow = BitmapFile(row - 5, 24);
    plain.SetPicture(reinterpret_cast<const uint8_t*>(narrow.data()), narrow.size());
    // The dialog grows by the picture's height and 10 more: 24 gives 34 here, and 16 gives 26 for
    // the wide picture.
    EXPECT_EQ(plain.size(), QSize(before.width(), before.height() + 34));
    EXPECT_EQ(edit->geometry(), editBefore.translated(0, 34));
    EXPECT_EQ(ok->geometry(), okBefore.translated(0, 34));
    // The picture takes the place the edit field had, which is why the field and the buttons move
    // down.
    EXPECT_EQ(plain.PictureTopLeft(), editBefore.topLeft());
    EXPECT_TRUE(cancel->isHidden());

    CVerifyDlg wide(nullptr);
    // 40 pixels wider than the button row, so the dialog and the edit field must both grow by 40.
    const std::string picture = BitmapFile(row + 40, 16);
    wide.SetPicture(reinterpret_cast<const uint8_t*>(picture.data()), picture.size());
    EXPECT_EQ(wide.size(), QSize(before.width() + 40, before.height() + 26));
    QWidget* wideEdit = platform::GetDlgItem(&wide, CVerifyDlg::kCodeId);
    EXPECT_EQ(wideEdit->width(), editBefore.width() + 40);
    // The Cancel button moves right by the same 40 and down by 26, keeping its place in the row.
    EXPECT_EQ(platform::GetDlgItem(&wide, 2)->geometry(), cancelBefore.translated(40, 26));

    // Escape does not end it; OK does, with the typed text.
    wide.show();
    // QDialog closes on Escape by default, so the dialog has to hold the key back. sendEvent
    // delivers it before returning, and the result can be checked at once.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&wide, &escape);
    EXPECT_TRUE(wide.isVisible());
    qobject_cast<QLineEdit*>(wideEdit)->setText("A7K");
    qobject_cast<QPushButton*>(platform::GetDlgItem(&wide, 1))->click();
    EXPECT_EQ(wide.result(), QDialog::Accepted);
    EXPECT_EQ(wide.GetCode(), "A7K");
}

} // namespace
