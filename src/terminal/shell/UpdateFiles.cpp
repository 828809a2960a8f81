#include "terminal/shell/UpdateFiles.h"

#include "terminal/ciphers/Base64.h"
#include "terminal/common/AnsiText.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace kavloupdate {
namespace {

constexpr size_t kEntryPathStart = 7;  // the first "/" of the local path is at this index or later
constexpr size_t kDigestLength = 64;
constexpr size_t kSignatureLength = 64;

std::vector<std::string_view> Segments(std::string_view path)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string Slashed(std::string_view path)
{
    std::string out(path);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsLowerHex(std::string_view text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The manifest's lines by the local path of their entries; false on a malformed or repeated line.
bool ParseManifest(std::string_view text, std::map<std::string, std::string>& digests, size_t& badLine)
{
    size_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        badLine = number;
        if (line.size() <= kDigestLength + 2 || line.substr(kDigestLength, 2) != "  " ||
            !IsLowerHex(line.substr(0, kDigestLength)))
            return false;
        const std::string local = EntryLocalPath(line.substr(kDigestLength + 2));
        if (local.empty() || !digests.emplace(local, std::string(line.substr(0, kDigestLength))).second)
            return false;
    }
    return true;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

std::string EntryLocalPath(std::string_view entry)
{
    const size_t slash = entry.find('/', kEntryPathStart);
    if (slash == std::string_view::npos)
        return {};
    std::string path = Slashed(Utf8ToAnsi(entry.substr(slash)));
    for (size_t at = path.find("//"); at != std::string::npos; at = path.find("//", at))
        path.erase(at, 1);
    return path;
}

bool StaysInside(std::string_view relative)
{
    if (relative.find('\0') != std::string_view::npos)
        return false;
    const std::string path = Slashed(relative);
    bool names = false;
    for (std::string_view segment : Segments(path)) {
        if (segment == "..")
            return false;
        if (!segment.empty() && segment != ".")
            names = true;
    }
    return names;
}

std::string InsideFolder(const std::string& folder, std::string_view relative)
{
    if (!StaysInside(relative))
        return {};
    std::string out = folder;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    const std::string path = Slashed(relative);
    for (std::string_view segment : Segments(path)) {
        if (segment.empty() || segment == ".")
            continue;
        out += '/';
        out += segment;
    }
    return out;
}

std::string_view FileNameOf(std::string_view localPath)
{
    const size_t slash = localPath.find_last_of("/\\");
    return slash == std::string_view::npos ? localPath : localPath.substr(slash + 1);
}

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

bool VerifySignature(std::string_view publicKeyPem, std::string_view message, std::string_view signatureBase64)
{
    std::string text;
    for (char c : signatureBase64) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/' || c == '=';
        if (!alphabet)
            return false;
        text += c;
    }
    const std::string signature = Base64Decode(text);
    if (signature.size() != kSignatureLength)
        return false;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::string CheckCachedFiles(const std::string& cacheFolder, const std::vector<std::string>& localPaths,
                             const std::string& publicKeyFile)
{
    const std::string* manifestPath = nullptr;
    const std::string* signaturePath = nullptr;
    for (const std::string& path : localPaths) {
        const std::string_view name = FileNameOf(path);
        const std::string** slot = name == kManifestName ? &manifestPath : name == kSignatureName ? &signaturePath : nullptr;
        if (!slot)
            continue;
        if (*slot)
            return std::string(name) + " is listed twice";
        *slot = &path;
    }
    if (!manifestPath)
        return std::string("the file list lacks ") + kManifestName;
    if (!signaturePath)
        return std::string("the file list lacks ") + kSignatureName;
    const std::optional<std::string> key = ReadWholeFile(publicKeyFile);
    if (!key)
        return "no public key " + publicKeyFile;
    const std::optional<std::string> manifest = ReadWholeFile(InsideFolder(cacheFolder, *manifestPath));
    if (!manifest)
        return *manifestPath + " is missing";
    const std::optional<std::string> signature = ReadWholeFile(InsideFolder(cacheFolder, *signaturePath));
    if (!signature)
        return *signaturePath + " is missing";
    if (!VerifySignature(*key, *manifest, *signature))
        return *manifestPath + ": the signature does not verify with " + publicKeyFile;
    std::map<std::string, std::string> digests;
    size_t badLine = 0;
    if (!ParseManifest(*manifest, digests, badLine))
        return *manifestPath + ": line " + std::to_string(badLine) + " is malformed or repeats a file";
    std::set<std::string> listed;
    for (const std::string& path : localPaths) {
        if (&path == manifestPath || &path == signaturePath)
            continue;
        const auto line = digests.find(path);
        if (line == digests.end())
            return path + ": not in the manifest";
        const std::optional<std::string> bytes = ReadWholeFile(InsideFolder(cacheFolder, path));
        if (!bytes)
            return path + " is missing";
        if (Sha256Hex(*bytes) != line->second)
            return path + ": its digest does not match the manifest";
        listed.insert(path);
    }
    for (const auto& [path, digest] : digests) {
        if (!listed.count(path))
            return path + ": in the manifest but not listed";
    }
    return {};
}

} // namespace kavloupdate
