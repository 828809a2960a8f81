#pragma once
// The ".expected" files beside the fixtures: "key value" setting lines, "#" comments, and the
// result lines a test renders and compares.

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace colorscreen {

// The names of the ".expected" files of a folder, sorted.
inline std::vector<std::string> ExpectedCaseNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".expected") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The value of the first line "key value".
inline std::string ExpectedSetting(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + " ", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

// The lines left without comments, empty lines and the lines of the setting keys.
inline std::string ExpectedResult(const std::string& text, std::initializer_list<std::string_view> settingKeys)
{
    std::string result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const bool setting = std::any_of(settingKeys.begin(), settingKeys.end(), [&](std::string_view key) {
            return line.rfind(std::string(key) + " ", 0) == 0;
        });
        if (!line.empty() && line[0] != '#' && !setting) {
            result += line + "\n";
        }
    }
    return result;
}

} // namespace colorscreen
