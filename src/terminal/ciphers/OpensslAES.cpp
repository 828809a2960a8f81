#include "terminal/ciphers/OpensslAES.h"

#include "terminal/ciphers/Base64.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

constexpr size_t kBlock = 16;

std::string Pad(std::string_view plain, size_t n)
{
    std::string padded(plain);
    padded.append(n, static_cast<char>(n));
    return padded;
}

} // namespace

OpensslAES::OpensslAES(std::string_view keyText)
    : m_keyText(keyText)
{
}

bool OpensslAES::LoadKey(std::string_view keyText, bool forEncryption)
{
    const std::string decoded = Base64Decode(keyText);
    if (decoded.size() != 2 * kBlock || decoded.find('\0') != std::string::npos) {
        return false;
    }
    return UseKeyBytes(decoded, forEncryption);
}

bool OpensslAES::UseKeyBytes(const std::string& decoded, bool forEncryption)
{
    if (decoded.size() != 2 * kBlock) {
        return false;
    }
    std::memcpy(m_key, decoded.data(), kBlock);
    std::memcpy(m_iv, decoded.data() + kBlock, kBlock);
    m_forEncryption = forEncryption;
    m_keyLoaded = true;
    return true;
}

bool OpensslAES::Cipher(std::string_view in, std::string& out) const
{
    out.clear();
    if (!m_keyLoaded || in.size() % kBlock != 0) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // A copy of the IV per call (EVP copies it), so the object's own IV never moves on.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, m_key, m_iv, m_forEncryption ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    out.resize(in.size() + kBlock);
    int written = 0, last = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + written, &last) != 1) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(written + last));
    return true;
}

std::string OpensslAES::EncryptToBase64(std::string_view plain)
{
    const size_t rest = plain.size() % kBlock;
    const std::string padded = Pad(plain, rest ? kBlock - rest : 0);
    std::string cipher;
    if (!LoadKey(m_keyText, true) || !Cipher(padded, cipher)) {
        return {};
    }
    return Base64EncodeString(cipher);
}

OpensslAesEx::OpensslAesEx(std::string_view keyText)
    : OpensslAES(keyText)
{
}

bool OpensslAesEx::LoadKey(std::string_view keyText, bool forEncryption)
{
    return UseKeyBytes(Base64Decode(keyText), forEncryption);
}

std::string OpensslAesEx::EncryptToBase64(std::string_view plain)
{
    if (plain.empty()) {
        return {};
    }
    const std::string padded = Pad(plain, kBlock - plain.size() % kBlock);
    std::string cipher;
    if (!LoadKey(m_keyText, true) || !Cipher(padded, cipher)) {
        return {};
    }
    return Base64EncodeString(cipher);
}

std::string OpensslAesEx::DecryptFromBase64(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const std::string cipher = Base64Decode(text);
    std::string plain;
    if (cipher.empty() || !LoadKey(m_keyText, false) || !Cipher(cipher, plain)) {
        return {};
    }
    const size_t n = static_cast<unsigned char>(plain.back());
    if (n < 1 || n > kBlock) {
        return {};
    }
    for (size_t i = plain.size() - n; i < plain.size(); ++i) {
        if (static_cast<unsigned char>(plain[i]) != n) {
            return {};
        }
    }
    plain.resize(plain.size() - n);
    return plain;
}
