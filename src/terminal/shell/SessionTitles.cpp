#include "SessionTitles.h"

#include "platform/Profile.h"

#include <cstdio>

SessionTitles::~SessionTitles() { Wait(); }

std::map<std::string, std::string> LoadSessionTitlesThread(const std::string& iniFile)
{
    std::map<std::string, std::string> titles;
    for (int i = 0; i <= 98; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%02d%02d", i, 0);
        char value[101] = {};
        platform::GetPrivateProfileString("Session Title", key, "", value, sizeof value, iniFile.c_str());
        if (value[0]) {
            titles.emplace(key, value);
        }
    }
    return titles;
}

void SessionTitles::StartLoading(std::string iniFile)
{
    Wait();
    m_loader = std::thread([this, iniFile = std::move(iniFile)] {
        auto map = std::make_shared<const Map>(LoadSessionTitlesThread(iniFile));
        std::lock_guard lock(m_mutex);
        m_map = std::move(map);
    });
}

void SessionTitles::Wait()
{
    if (m_loader.joinable()) {
        m_loader.join();
    }
}

bool SessionTitles::IsLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_map != nullptr;
}

std::optional<std::string> SessionTitles::Find(const std::string& key) const
{
    std::shared_ptr<const Map> map;
    {
        std::lock_guard lock(m_mutex);
        map = m_map;
    }
    if (map) {
        auto it = map->find(key);
        if (it != map->end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

size_t SessionTitles::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_map ? m_map->size() : 0;
}
