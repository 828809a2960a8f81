#pragma once
// CFuncStatManager: the function-use counters of the signed-in user and their upload to the
// statistics web service, with the user's user id and office id. Feature code counts on the
// UI thread (AddCount); the statistics timer prepares the form body (PrepareUpload) and
// uploads it on a worker (StartUploadThread); the close and the account switch move the
// leaving user's counts into the body at once. One mutex guards both maps and the body; a
// preparation while an upload runs does nothing. Counter names are GBK.
// MyHttpClient: the upload's HTTP client.

#include "terminal/web/HttpClient.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class WebHost;

class MyHttpClient : public CHttpClient {
public:
    // Where a network error is logged (message 1624 to its main window).
    void SetHost(const WebHost* host) { m_host = host; }
    // POSTs `body` to `url`: true for status 200 and for an empty body (nothing sent); false
    // for an empty URL, another status (not logged) or a network error, logged as
    // "BtnCnt Post Error 3<digits> : <text>".
    bool PostStats(const std::string& body, const std::string& url);

private:
    const WebHost* m_host = nullptr;
};

class CFuncStatManager {
public:
    static CFuncStatManager* GetInstance();
    ~CFuncStatManager();

    // The application whose connection, user and proxies count.
    void SetSettings(const WebHost* app);
    // Adds 1 (n) to the named counter, only while connected with a user name.
    void AddCount(const std::string& name);
    void AddCounts(const std::string& name, int n);
    // Snapshots the counters and merges the non-zero ones into the pending body; true when
    // the body holds something to send. Does nothing and gives false while an upload runs.
    bool PrepareUpload();
    // Sends the pending body (blocking); on success the snapshot's counts come off the live
    // counters. The body is emptied either way.
    void Upload();
    // Takes the snapshot's counts off the live counters.
    void SubtractUploaded();

    // Starts Upload on a worker thread (StatisticsUploadThread); false while one runs.
    bool StartUploadThread();
    bool IsUploading() const { return m_uploading.load(); }
    // Waits for a running upload to end.
    void WaitForUpload();
    // Ends a running upload at once and waits for its worker; later uploads run again.
    void CancelUpload();
    // Forgets the application when it is `app` (it goes away).
    void ForgetSettings(const WebHost* app);

    // The count kept for a name (0 for none), the pending body and the address.
    int GetCount(const std::string& name) const;
    std::map<std::string, int> Counts() const;
    std::string PendingBody() const;
    std::string Url() const { return m_url; }
    MyHttpClient& Client() { return m_client; }

private:
    CFuncStatManager();
    friend void ResetFuncStatManagerForTests();

    std::map<std::string, int> m_live;
    std::map<std::string, int> m_snapshot;
    std::string m_body;
    std::string m_url;
    std::atomic<const WebHost*> m_app{nullptr};
    MyHttpClient m_client;
    mutable std::mutex m_mutex;
    std::thread m_uploadThread;
    std::atomic<bool> m_uploading{false};
};

// The statistics thread's body: runs Upload, letting no exception out.
void StatisticsUploadThread(CFuncStatManager* manager);

void ResetFuncStatManagerForTests();
