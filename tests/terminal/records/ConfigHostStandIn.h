#pragma once
// The application object's side of the record-file groups, for tests: a version text, web
// settings and a server list kept as the application keeps them (one entry per host, in
// ascending order of the host text).

#include "terminal/records/ConfigHost.h"
#include "terminal/common/TextHelpers.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

class ConfigHostStandIn : public ConfigHost {
public:
    std::string version = "3.9.8.10";
    WebSettings web;
    std::map<std::string, int> servers;
    std::string orderHost = "orders.example.test";

    std::string GetVersionNumber() const override { return version; }
    WebSettings GetWebSettings() const override { return web; }
    void SetWebSettings(const WebSettings& settings) override { web = settings; }

    std::string GetServerListText() const override
    {
        std::string text;
        for (const auto& [host, port] : servers) {
            text += (text.empty() ? "" : ",") + host + ":" + std::to_string(port);
        }
        return text;
    }

    void SetServerListText(const std::string& text) override
    {
        std::vector<std::string> pieces;
        if (SplitString(text, ",", pieces, true) == 0) {
            servers[orderHost] = 80;
            return;
        }
        for (const std::string& piece : pieces) {
            size_t colon = piece.find(':');
            if (colon != std::string::npos) {
                servers[piece.substr(0, colon)] = std::atoi(piece.c_str() + colon + 1);
            }
        }
    }

    void SetListedServerPort(const std::string& host, int port) override
    {
        auto entry = servers.find(host);
        if (entry != servers.end()) {
            entry->second = port;
        }
    }

    std::string OrderServiceHost() const override { return orderHost; }
};
