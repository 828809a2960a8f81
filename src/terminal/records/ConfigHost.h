#pragma once
// What the record-file groups take from the application object: its version, its back-office
// web settings and its web-service server list. The application object implements this and
// hands itself to FileOpertor::SetConfigHost at start-up; tests give a stand-in. UI thread.

#include <string>

// The back-office web settings the application object holds.
struct WebSettings {
    std::string userName;
    std::string password;      // the second login text, in plain; never logged
    std::string host;
    int port = 80;
    std::string postUrl;
    std::string userParam;
    std::string pswParam;
    std::string centerUrl;
    std::string dispUrl;
};

class ConfigHost {
public:
    virtual ~ConfigHost() = default;

    // The version text without its build part ("3.9.8.10").
    virtual std::string GetVersionNumber() const = 0;

    virtual WebSettings GetWebSettings() const = 0;
    virtual void SetWebSettings(const WebSettings& settings) = 0;

    // Entries host ":" port joined by ",", in the list's order.
    virtual std::string GetServerListText() const = 0;
    // Adds or updates the entries of the text; a text with no entry adds the default one.
    virtual void SetServerListText(const std::string& text) = 0;
    // Gives a listed host the port; a host not in the list is not added.
    virtual void SetListedServerPort(const std::string& host, int port) = 0;

    // The order service's host, the default centre address.
    virtual std::string OrderServiceHost() const = 0;
};
