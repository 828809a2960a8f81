/*
 * Counts named events in a live map and posts them as one form body of four parallel comma lists.
 * PrepareUpload copies the live counts to a snapshot and builds the body, Upload posts it, and
 * SubtractUploaded takes the snapshot off the live counts, so events counted during the request
 * survive. StartUploadThread runs Upload on a worker, and its flag keeps PrepareUpload off the
 * snapshot and body meanwhile. m_mutex guards the maps and the body and is not held during the
 * request.
 */
#include "terminal/web/FuncStatManager.h"

#include "terminal/web/WebHost.h"

#include "terminal/common/Deployment.h"

#include "platform/Paths.h"
#include "platform/Profile.h"

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr long kConnectTimeoutMs = 5000;
constexpr long kConnectBackoffMs = 1000;
constexpr int kConnectRetries = 1;
constexpr long kStallLimitMs = 3000;

std::unique_ptr<CFuncStatManager> g_manager;
std::mutex g_managerMutex;

std::string StatisticsUrl()
{
    // The ini value replaces the whole base address, with scheme, port and path, not just a host
    // name; the API path is then appended.
    const std::string fallback = "http://" + std::string(deployment::StatisticsServer()) + ":8280/lumora3";
    char host[100] = {};
    platform::GetPrivateProfileString("Server", "Host", fallback.c_str(), host, sizeof host,
                                      platform::ProgramFile("KavloUpdate.ini").c_str());
    return std::string(host) + "/api/?action=funcStat";
}

} // namespace

// --- MyHttpClient ---

bool MyHttpClient::PostStats(const std::string& body, const std::string& url)
{
    // The URL is tested first, so an empty URL with an empty body gives false.
    if (url.empty())
        return false;
    if (body.empty())
        return true;
    platform::HttpClient client = MakeClient();
    // These calls come after MakeClient because they replace the limits it set, such as its stall
    // limit of 10000 ms by 3000.
    client.SetTimeouts(kConnectTimeoutMs, 0);
    client.SetConnectRetries(kConnectRetries, kConnectBackoffMs);
    client.SetStallLimit(kStallLimitMs);
    const platform::HttpReply reply = client.Post(url, body);
    if (!reply.ok) {
        // A cancelled request also ends as not ok, but it was stopped on purpose and is not
        // logged.
        if (!client.IsCancelled()) {
            // From a worker: the line travels to the UI thread's log.
            PostLogLine(m_host, "BtnCnt Post Error " + NetworkErrorCode(reply.errorNumber) + " : " +
                                    NetworkErrorText(reply.error));
        }
        return false;
    }
    return reply.status == 200;
}

// --- CFuncStatManager ---

CFuncStatManager* CFuncStatManager::GetInstance()
{
    std::lock_guard lock(g_managerMutex);
    if (!g_manager)
        g_manager.reset(new CFuncStatManager);
    return g_manager.get();
}

// The address is read once here; a changed ini file counts only for a new manager.
CFuncStatManager::CFuncStatManager() : m_url(StatisticsUrl()) {}

CFuncStatManager::~CFuncStatManager()
{
    // Cancel goes first so that the join need not wait for the network. The thread must be joined
    // before its member is destroyed, or the program terminates.
    m_client.Cancel();
    WaitForUpload();
}

void CFuncStatManager::SetSettings(const WebHost* app)
{
    m_app = app;
    m_client.SetHost(app);
}

void CFuncStatManager::AddCount(const std::string& name) { AddCounts(name, 1); }

void CFuncStatManager::AddCounts(const std::string& name, int n)
{
    // One load serves all three tests, so they ask the same application even if another thread
    // changes m_app.
    const WebHost* app = m_app.load();
    if (!app || !app->IsConnected() || app->CurrentUserName().empty())
        return;
    std::lock_guard lock(m_mutex);
    m_live[name] += n;
}

bool CFuncStatManager::PrepareUpload()
{
    // The ids are read before the lock is taken. All counters listed by this call get the user and
    // office current now, whoever was signed in when they were counted.
    const WebHost* app = m_app.load();
    const std::string officeId = app ? app->CurrentOfficeId() : std::string();
    const std::string userId = app ? app->CurrentUserId() : std::string();
    std::lock_guard lock(m_mutex);
    // The running upload reads the body and empties it when it ends.
    if (m_uploading.load())
        return false;
    // The copy fixes what this body reports; later counts show up as the difference between live
    // and snapshot.
    m_snapshot = m_live;
    std::array<std::string, 4> lists;  // officeid, userid, bnname, counts
    bool contributed = false;
    for (const auto& [name, count] : m_snapshot) {
        if (count == 0)
            continue;
        // One separator serves all four lists, so the n-th entries of each belong together.
        // Skipped zero counts must not add to any of them.
        const std::string separator = contributed ? "," : "";
        lists[0] += separator + officeId;
        lists[1] += separator + userId;
        lists[2] += separator + name;
        lists[3] += separator + std::to_string(count);
        contributed = true;
    }
    if (contributed) {
        static const std::array<const char*, 4> kNames = {"officeid=", "userid=", "bnname=", "counts="};
        std::vector<std::string> fields;
        // Splits the waiting body at '&'. Counts already in it must have been subtracted before
        // the next preparation, or they are listed twice.
        if (!m_body.empty()) {
            size_t begin = 0;
            while (true) {
                const size_t end = m_body.find('&', begin);
                fields.push_back(m_body.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
                if (end == std::string::npos)
                    break;
                begin = end + 1;
            }
        }
        // A body of four fields takes the new values field by field; anything else starts anew.
        const bool merge = fields.size() == lists.size();
        m_body.clear();
        for (size_t i = 0; i < lists.size(); ++i) {
            if (i)
                m_body += '&';
            // Example: "officeid=A&userid=U&bnname=x&counts=2" merged with y counted 3 times for V
            // at B gives "officeid=A,B&userid=U,V&bnname=x,y&counts=2,3".
            m_body += merge ? fields[i] + "," + lists[i] : kNames[i] + lists[i];
        }
    }
    return !m_body.empty();
}

void CFuncStatManager::Upload()
{
    // The proxy is set anew for each upload, so changed settings apply to the next one. The
    // password is opened only here, because the client expects it in plain form.
    const WebHost* app = m_app.load();
    const WebProxy proxy = app ? app->ApplicationProxy() : WebProxy{};
    if (proxy.use)
        m_client.SetProxy(true, proxy.kind, proxy.host, proxy.port, proxy.auth, proxy.user, OpenStoredSecret(proxy.password));
    else
        m_client.SetProxy(false, 0, "", 0, false, "", "");
    std::string body;
    {
        // The body is copied so that the lock is free during the request and AddCounts does not
        // wait for the network.
        std::lock_guard lock(m_mutex);
        body = m_body;
    }
    const bool sent = m_client.PostStats(body, m_url);
    // Called before the lock below, since it takes the same non-recursive mutex. After a failure
    // the live counts stay whole, and the next preparation lists them again.
    if (sent)
        SubtractUploaded();
    std::lock_guard lock(m_mutex);
    m_body.clear();
}

void CFuncStatManager::SubtractUploaded()
{
    std::lock_guard lock(m_mutex);
    for (auto& [name, snapshot] : m_snapshot) {
        int& live = m_live[name];
        // With snapshot 3, live 3 becomes 0 and live 5 becomes 2. The snapshot is zeroed as well,
        // so a second call takes nothing off.
        if (snapshot == live) {
            snapshot = 0;
            live = 0;
        } else if (snapshot != 0 && snapshot < live) {
            live -= snapshot;
            snapshot = 0;
        }
    }
}

bool CFuncStatManager::StartUploadThread()
{
    {
        // Test and set happen under one lock, so two callers cannot both start a worker, and
        // PrepareUpload sees the flag under the same lock.
        std::lock_guard lock(m_mutex);
        if (m_uploading.load())
            return false;
        m_uploading = true;
    }
    // A finished thread stays joinable until joined, and assigning to a joinable std::thread
    // terminates the program.
    if (m_uploadThread.joinable())
        m_uploadThread.join();  // the last upload has ended
    m_uploadThread = std::thread([this] {
        StatisticsUploadThread(this);
        // Reached after a failed upload too, because StatisticsUploadThread swallows exceptions.
        m_uploading = false;
    });
    return true;
}

void CFuncStatManager::WaitForUpload()
{
    if (m_uploadThread.joinable())
        m_uploadThread.join();
}

void CFuncStatManager::CancelUpload()
{
    // The flag is reset only after the join; reset earlier, the running request could miss the
    // cancel.
    m_client.Cancel();
    WaitForUpload();
    m_client.ResetCancel();
}

void CFuncStatManager::ForgetSettings(const WebHost* app)
{
    // A failed exchange overwrites its first argument, hence the local copy. If another
    // application has been set meanwhile, it stays.
    const WebHost* expected = app;
    if (m_app.compare_exchange_strong(expected, nullptr))
        m_client.SetHost(nullptr);
}

int CFuncStatManager::GetCount(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_live.find(name);
    return found == m_live.end() ? 0 : found->second;
}

std::map<std::string, int> CFuncStatManager::Counts() const
{
    std::lock_guard lock(m_mutex);
    return m_live;
}

std::string CFuncStatManager::PendingBody() const
{
    std::lock_guard lock(m_mutex);
    return m_body;
}

void StatisticsUploadThread(CFuncStatManager* manager)
{
    try {
        manager->Upload();
    } catch (...) {
        // The counts stay for the next upload; the thread ends quietly.
    }
}

void ResetFuncStatManagerForTests()
{
    // Destroying the manager cancels and joins its upload while this lock is held, so GetInstance
    // waits until that is done.
    std::lock_guard lock(g_managerMutex);
    g_manager.reset();
}
