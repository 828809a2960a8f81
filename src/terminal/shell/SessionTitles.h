#pragma once
// The session-title map: ini keys "0000".."9800" of [Session Title] to their texts, filled
// by a loader thread while the UI thread may already read. A reader sees the map either
// empty or complete: the loader publishes it once, whole.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class SessionTitles {
public:
    SessionTitles() = default;
    ~SessionTitles();
    SessionTitles(const SessionTitles&) = delete;
    SessionTitles& operator=(const SessionTitles&) = delete;

    // Starts the loader on `iniFile`; a loader already running is waited for first.
    void StartLoading(std::string iniFile);
    // Waits for the loader to end (tests; shutdown).
    void Wait();
    bool IsLoaded() const;

    // The title under the key text ("0100"), none when missing or not loaded yet.
    std::optional<std::string> Find(const std::string& key) const;
    size_t Count() const;

private:
    using Map = std::map<std::string, std::string>;
    mutable std::mutex m_mutex;
    std::shared_ptr<const Map> m_map;
    std::thread m_loader;
};

// The thread's work: reads the 99 keys and returns the non-empty ones.
std::map<std::string, std::string> LoadSessionTitlesThread(const std::string& iniFile);
