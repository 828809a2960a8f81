#include "peers/UpdateService.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace testpeers {
namespace {

std::string Run(const std::vector<std::string>& argv)
{
    const testsupport::ProgramRun run = testsupport::RunProgram(argv);
    EXPECT_EQ(run.exitCode, 0) << argv[0] << " " << argv[1] << ": " << run.err;
    return run.out;
}

std::string MakeKey(const std::string& file)
{
    Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", file});
    return Run({"openssl", "pkey", "-in", file, "-pubout"});
}

} // namespace

UpdateService::UpdateService() : m_folder(testsupport::MakeTempFolder("update-service"))
{
    m_keyFile = m_folder + "/key.pem";
    m_otherKeyFile = m_folder + "/other-key.pem";
    m_publicKey = MakeKey(m_keyFile);
    MakeKey(m_otherKeyFile);
    m_server.Route("GET", "/api/", [this](const HttpRequest& request) { return Answer(request); });
}

void UpdateService::SetVersion(std::string version, std::string force, std::string buildDate, std::string detail)
{
    std::lock_guard lock(m_mutex);
    m_versionReply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result><version-desc><ver>" + version +
                     "</ver><force-update>" + force + "</force-update><build-date>" + buildDate +
                     "</build-date><detail>" + detail + "</detail></version-desc></result>";
}

void UpdateService::AddFile(std::string entry, std::string bytes)
{
    std::lock_guard lock(m_mutex);
    m_files.emplace_back(std::move(entry), std::move(bytes));
}

void UpdateService::AddBareEntry(std::string entry, std::string bytes)
{
    m_server.Route("GET", entry, HttpResponse{200, "application/octet-stream", bytes, {}});
    const std::string folded = std::filesystem::path(entry).lexically_normal().string();
    m_server.Route("GET", folded, HttpResponse{200, "application/octet-stream", bytes, {}});
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

std::string UpdateService::Sign(const std::string& keyFile, const std::string& manifestFile) const
{
    const std::string signature = m_folder + "/manifest.sig.bin";
    Run({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", keyFile, "-in", manifestFile, "-out", signature});
    return Run({"openssl", "base64", "-in", signature});
}

void UpdateService::Publish(const std::string& folder, Signing signing)
{
    std::lock_guard lock(m_mutex);
    std::string manifest;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const auto& [entry, bytes] = m_files[i];
        const std::string file = m_folder + "/file-" + std::to_string(i);
        testsupport::WriteFile(file, bytes);
        manifest += Run({"sha256sum", file}).substr(0, 64) + "  " + entry + "\n";
        m_entries.push_back(entry);
        m_server.Route("GET", entry, HttpResponse{200, "application/octet-stream", bytes, {}});
    }
    const std::string manifestFile = m_folder + "/manifest.txt";
    testsupport::WriteFile(manifestFile, manifest);
    const std::string manifestEntry = folder + "/UpdateManifest.txt";
    m_entries.push_back(manifestEntry);
    m_server.Route("GET", manifestEntry, HttpResponse{200, "text/plain", manifest, {}});
    if (signing != Signing::NoSignature) {
        const std::string signatureEntry = folder + "/UpdateManifest.sig";
        m_entries.push_back(signatureEntry);
        m_server.Route("GET", signatureEntry,
                       HttpResponse{200, "text/plain",
                                    Sign(signing == Signing::Good ? m_keyFile : m_otherKeyFile, manifestFile), {}});
    }
}

void UpdateService::ChangeFile(const std::string& entry, std::string bytes)
{
    m_server.Route("GET", entry, HttpResponse{200, "application/octet-stream", std::move(bytes), {}});
}

void UpdateService::InstallInto(const std::string& programFolder) const
{
    testsupport::WriteFile(programFolder + "/KavloUpdate.pub", m_publicKey);
    testsupport::WriteFile(programFolder + "/KavloUpdate.ini", "[Server]\r\nHost=" + Host() + "\r\n");
}

std::string UpdateService::Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }

std::vector<HttpRequest> UpdateService::ApiRequests(const std::string& action) const
{
    std::vector<HttpRequest> out;
    for (const HttpRequest& request : m_server.RequestsTo("/api/")) {
        if (request.query.find("action=" + action + "&") == 0)
            out.push_back(request);
    }
    return out;
}

HttpResponse UpdateService::Answer(const HttpRequest& request)
{
    if (request.query.find("action=getUpdateVersionDetail&") == 0) {
        ++m_versionArrivals;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_hold.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(m_mutex);
        return HttpResponse{200, "text/xml; charset=utf-8", m_versionReply, {}};
    }
    if (request.query.find("action=getUpdateFiles&") == 0) {
        std::lock_guard lock(m_mutex);
        std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><files>";
        for (const std::string& entry : m_entries)
            list += "<file>" + entry + "</file>";
        return HttpResponse{200, "text/xml; charset=utf-8", list + "</files>", {}};
    }
    return HttpResponse{404, "text/plain", "no such action", {}};
}

} // namespace testpeers
