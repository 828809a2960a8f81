#pragma once
// A scripted update service on the test HTTP server: the version detail and file list under
// "/api/" (by their "action"), each file at its entry's path, and the signed manifest the
// terminal checks: the key pair made with `openssl genpkey -algorithm ed25519`, each line's
// digest by `sha256sum`, the signature by `openssl pkeyutl -sign -rawin`, Base64 by
// `openssl base64`. Replies are UTF-8. Handlers run on the server's threads.

#include "peers/HttpServer.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testpeers {

class UpdateService {
public:
    // How Publish signs the manifest.
    enum class Signing { Good, OtherKey, NoSignature };

    UpdateService();

    // The version detail's four texts (UTF-8).
    void SetVersion(std::string version, std::string force, std::string buildDate, std::string detail);
    // A listed file: its entry (as the list gives it, beginning with "/") and its bytes.
    void AddFile(std::string entry, std::string bytes);
    // A listed entry outside the manifest, served with `bytes` at its path (also as a client
    // that folds "." and ".." segments asks for it).
    void AddBareEntry(std::string entry, std::string bytes);
    // Lists the files, with the manifest and its signature after them under `folder` (an
    // entry prefix such as "/files/3.9.9.0").
    void Publish(const std::string& folder, Signing signing = Signing::Good);
    // Serves other bytes for a published file (the manifest keeps the old digest).
    void ChangeFile(const std::string& entry, std::string bytes);

    // The PEM public key the terminal is to trust.
    const std::string& PublicKeyPem() const { return m_publicKey; }
    // Writes PublicKeyPem() as "KavloUpdate.pub" and "[Server] Host" of "KavloUpdate.ini"
    // into a program folder.
    void InstallInto(const std::string& programFolder) const;
    // "127.0.0.1:PORT": the Host value, without a scheme.
    std::string Host() const;
    HttpServer& Server() { return m_server; }
    // The requests of one action, in arrival order.
    std::vector<HttpRequest> ApiRequests(const std::string& action) const;
    // Holds every version-detail answer until Release (a download then waits in its first request).
    void HoldVersionAnswers() { m_hold = true; }
    void Release() { m_hold = false; }
    // Version-detail requests that have arrived, held or answered.
    int VersionRequestsArrived() const { return m_versionArrivals.load(); }

private:
    std::string Sign(const std::string& keyFile, const std::string& manifestFile) const;
    HttpResponse Answer(const HttpRequest& request);

    HttpServer m_server;
    std::string m_folder;
    std::string m_keyFile, m_otherKeyFile;
    std::string m_publicKey;
    mutable std::mutex m_mutex;
    std::string m_versionReply;
    std::vector<std::string> m_entries;
    std::vector<std::pair<std::string, std::string>> m_files;
    std::atomic<bool> m_hold{false};
    std::atomic<int> m_versionArrivals{0};
};

} // namespace testpeers
