#pragma once
// The MD5 message digest (RFC 1321): signs of web requests (Md5HexString), file digests and
// the keyed hash of the challenge answers (Md5Digest). Objects belong to one thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

class CMD5 {
public:
    CMD5();
    virtual ~CMD5() = default;

    void Update(const void* data, size_t len);
    // The digest of everything added so far as 32 lower-case hex digits; the object then
    // starts over.
    std::string FinalHex();
    // The same as raw bytes.
    void Final(uint8_t digest16[16]);

    // The digest of one block, whatever was added before.
    std::string DigestOfBuffer(const void* data, size_t len);
    // The digest of a file's contents; on failure to open or read, "" and error says why.
    std::string DigestOfFile(const std::string& path, std::error_code& error);

private:
    void Reset();
    void Transform(const uint8_t block[64]);

    uint32_t m_state[4];
    uint32_t m_count[2]; // bits processed, low word first
    uint8_t m_buffer[64];
};

// Lower-case hex digest of the text's bytes.
std::string Md5HexString(std::string_view text);

// The 16-byte digest; out16 may be the input buffer itself.
void Md5Digest(const void* data, size_t len, uint8_t* out16);
