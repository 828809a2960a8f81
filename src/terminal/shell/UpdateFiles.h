#pragma once
// The update cache's files without a window: where a listed entry lies in the cache, and the
// check that the update service signed what was downloaded. The service lists two files of
// its own beside the others: "UpdateManifest.txt" (per other file one line: its SHA-256 in
// lower-case hex, two blanks, the entry as listed) and "UpdateManifest.sig" (Base64 of the
// Ed25519 signature of the manifest's bytes), checked against the PEM public key
// "KavloUpdate.pub" of the program folder. The terminal checks before it offers an update;
// the upgrade program checks again before it copies. No Qt; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace kavloupdate {

constexpr const char* kManifestName = "UpdateManifest.txt";
constexpr const char* kSignatureName = "UpdateManifest.sig";
constexpr const char* kPublicKeyName = "KavloUpdate.pub";

// The local path of a listed entry: the entry from its first "/" at index 7 or later,
// converted from UTF-8 to GBK, "\" written "/" and doubled "/" folded; it begins with "/".
// Empty when the entry has no such "/".
std::string EntryLocalPath(std::string_view entry);

// True when `relative` stays inside the folder it is taken from: no ".." segment, no NUL, and
// something to name (not only "/" or "."). "\" counts as "/".
bool StaysInside(std::string_view relative);

// `folder` + `relative` ("/" between them once); empty when `relative` does not stay inside.
std::string InsideFolder(const std::string& folder, std::string_view relative);

// Lower-case hex of the SHA-256 digest.
std::string Sha256Hex(std::string_view bytes);

// True when `signatureBase64` (white space allowed) is the Ed25519 signature of `message` by
// the key of `publicKeyPem`. Any other kind of key is refused.
bool VerifySignature(std::string_view publicKeyPem, std::string_view message, std::string_view signatureBase64);

// Checks the cached files listed by their local paths (as [Files] keeps them) in
// `cacheFolder`: the manifest and the signature must be among them and verify against the key
// file, the manifest must name every other file once and no other, and every other file must
// have its digest. Empty when all holds; else the reason, naming the file.
std::string CheckCachedFiles(const std::string& cacheFolder, const std::vector<std::string>& localPaths,
                             const std::string& publicKeyFile);

// The file name of a local path (after its last "/").
std::string_view FileNameOf(std::string_view localPath);

} // namespace kavloupdate
