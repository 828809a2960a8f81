#include "ComServer.h"

#include "platform/Paths.h"

#include <QDBusConnection>
#include <QDBusError>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

RegistrationSwitch FindRegistrationSwitch(std::string_view commandLine)
{
    for (size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != '-' && commandLine[i] != '/') {
            continue;
        }
        std::string_view rest = commandLine.substr(i + 1);
        if (EqualsIgnoringCase(rest, "UnregServer")) {
            return RegistrationSwitch::Unregister;
        }
        if (EqualsIgnoringCase(rest, "RegServer")) {
            return RegistrationSwitch::Register;
        }
    }
    return RegistrationSwitch::None;
}

std::string ServiceFilePath()
{
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return data + "/dbus-1/services/" + ComServer::kBusName + ".service";
}

bool WriteServiceFile(const std::string& program)
{
    const std::string path = ServiceFilePath();
    if (path.empty() || !platform::MakeFolders(path.substr(0, path.rfind('/')), 0700)) {
        return false;
    }
    const std::string content = std::string("[D-BUS Service]\nName=") + ComServer::kBusName +
                                "\nExec=\"" + program + "\" -KavloStartOuter -Automation\n";
    return platform::WriteFileAtomic(path, content, 0644);
}

bool RemoveServiceFile()
{
    const std::string path = ServiceFilePath();
    return !path.empty() && (unlink(path.c_str()) == 0 || errno == ENOENT);
}

ComServer::~ComServer() { Revoke(); }

bool ComServer::Start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "Kavlo3: no session bus, running without automation\n");
        return false;
    }
    if (!bus.registerService(kBusName)) {
        std::fprintf(stderr, "Kavlo3: bus name %s not available (%s), running without automation\n",
                     kBusName, bus.lastError().message().toLocal8Bit().constData());
        return false;
    }
    for (const char* name : {kSessionsName, kSessionName}) {
        if (!bus.registerService(name)) {
            std::fprintf(stderr, "Kavlo3: bus name %s not available (%s)\n", name,
                         bus.lastError().message().toLocal8Bit().constData());
        }
    }
    m_started = true;
    return true;
}

void ComServer::Revoke()
{
    if (m_started) {
        for (const char* name : {kSessionName, kSessionsName, kBusName}) {
            QDBusConnection::sessionBus().unregisterService(name);
        }
        m_started = false;
    }
}
