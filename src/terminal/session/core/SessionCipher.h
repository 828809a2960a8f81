#pragma once
// Session encryption: the one process-wide state the sign-in sets and the send pump and the
// session documents read, the check byte, and the decryption of an encrypted host frame.
// UI thread only; no Qt.

#include <cstdint>
#include <string>

struct SessionEncryptionState {
    bool on = false;
    uint8_t key[8] = {};
    uint8_t iv[8] = {};
    bool challengeAnswered = false;     // an answer to the version challenge was sent
    bool verificationKeyPending = true; // the next verification packet gives the key block
};

// The state of this process; ResetSessionEncryption puts it back to its start values.
SessionEncryptionState& SessionEncryption();
void ResetSessionEncryption();

// Exclusive-or of `length` bytes; 0 for none.
uint8_t ComputeXorCheck(const uint8_t* data, uint32_t length);

enum class FrameDecryption {
    kPlain,      // not an encrypted frame: left as it is
    kDecrypted,  // `data` now holds STX, the text and ETX
    kBadLength,  // not whole cipher blocks, no ETX, or a length that does not fit
    kBadCheck,   // the check byte does not match the text
};

// With encryption on, header byte A 0 and data[0] STX (2), the bytes between the STX and the
// closing ETX are DES-CBC under the session key and IV of a plain block
// [N big-endian][N - 3 text bytes][XOR of the text], padded with zeros to whole blocks.
// Such a frame becomes STX, the text, ETX. A frame that fails a check is left unchanged.
FrameDecryption DecryptHostFrame(uint16_t headerA, std::string& data,
                                 const SessionEncryptionState& state = SessionEncryption());
