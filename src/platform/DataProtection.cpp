#include "platform/DataProtection.h"

#include "platform/Paths.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kMarker = "KDP1:";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Key = std::array<unsigned char, kKeySize>;

std::string KeyFolder()
{
    std::string base = AppDataFolder();
    return base.empty() ? std::string() : JoinPath(base, "Brimquell");
}

// Reads a key file that is ours and a regular file; tightens its mode when it was widened.
std::optional<Key> ReadKey(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<Key> key;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
        st.st_size == static_cast<off_t>(kKeySize)) {
        if ((st.st_mode & 077) != 0) {
            fchmod(fd, 0600);
        }
        Key k{};
        if (read(fd, k.data(), k.size()) == static_cast<ssize_t>(k.size())) {
            key = k;
        }
    }
    close(fd);
    return key;
}

// Makes the key once: written to a private temporary file, then linked to its name, so a
// second process racing us either wins and we read its key, or loses to ours.
std::optional<Key> CreateKey(const std::string& folder, const std::string& path)
{
    Key k{};
    if (RAND_bytes(k.data(), static_cast<int>(k.size())) != 1) {
        return std::nullopt;
    }
    std::string temp = JoinPath(folder, ".DataProtection.key.XXXXXX");
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    bool written = fchmod(fd, 0600) == 0 && write(fd, k.data(), k.size()) == static_cast<ssize_t>(k.size()) &&
                   fsync(fd) == 0;
    close(fd);
    bool linked = written && link(temp.c_str(), path.c_str()) == 0;
    unlink(temp.c_str());
    if (linked) {
        return k;
    }
    return ReadKey(path);
}

std::optional<Key> UserKey(bool create)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string folder = KeyFolder();
    if (folder.empty()) {
        return std::nullopt;
    }
    std::string path = JoinPath(folder, "DataProtection.key");
    if (auto key = ReadKey(path)) {
        return key;
    }
    if (!create || !MakeFolders(folder, 0700)) {
        return std::nullopt;
    }
    return CreateKey(folder, path);
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* Bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string EncodeBase64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(bytes), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(text), static_cast<int>(text.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

} // namespace

std::string DataProtectionKeyPath()
{
    std::string folder = KeyFolder();
    return folder.empty() ? std::string() : JoinPath(folder, "DataProtection.key");
}

bool IsProtectedText(std::string_view stored)
{
    return stored.starts_with(kMarker);
}

std::string ProtectText(std::string_view plain)
{
    std::optional<Key> key = UserKey(true);
    if (!key) {
        return {};
    }
    std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (RAND_bytes(out, static_cast<int>(kNonceSize)) != 1) {
        return {};
    }
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), out) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(kMarker), static_cast<int>(kMarker.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &len, Bytes(plain), static_cast<int>(plain.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + total, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                             out + kNonceSize + plain.size()) == 1;
    if (!ok) {
        return {};
    }
    return std::string(kMarker) + EncodeBase64(sealed);
}

bool UnprotectText(std::string_view stored, std::string& plain)
{
    if (!IsProtectedText(stored)) {
        return false;
    }
    std::optional<std::string> sealed = DecodeBase64(stored.substr(kMarker.size()));
    if (!sealed || sealed->size() < kNonceSize + kTagSize) {
        return false;
    }
    std::optional<Key> key = UserKey(false);
    if (!key) {
        return false;
    }
    auto* in = reinterpret_cast<unsigned char*>(sealed->data());
    size_t cipherSize = sealed->size() - kNonceSize - kTagSize;
    std::string out(cipherSize, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), in) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(kMarker), static_cast<int>(kMarker.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in + kNonceSize,
                                static_cast<int>(cipherSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                  in + kNonceSize + cipherSize) == 1;
    unsigned char tail[16];
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), tail, &len) == 1;
    if (!ok) {
        return false;
    }
    plain = std::move(out);
    return true;
}

} // namespace platform
