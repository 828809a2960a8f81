/*
 * Claims the program's names on the session bus and gives them back, and passes the service file
 * work to the platform helpers with this program's bus name. Start decides by the first name alone
 * whether automation runs; Revoke undoes a successful Start, and the destructor calls it.
 */
#include "ComServer.h"

#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>

std::string ServiceFilePath()
{
    return platform::ServiceFilePath(ComServer::kBusName);
}

bool WriteServiceFile(const std::string& program)
{
    return platform::WriteServiceFile(ComServer::kBusName, program, {"-KavloStartOuter", "-Automation"});
}

bool RemoveServiceFile()
{
    return platform::RemoveServiceFile(ComServer::kBusName);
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
    // Failing to get one of these two names is only reported; Start still succeeds.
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
    // The flag makes a second call, such as the destructor's after an explicit Revoke, do nothing.
    if (m_started) {
        for (const char* name : {kSessionName, kSessionsName, kBusName}) {
            QDBusConnection::sessionBus().unregisterService(name);
        }
        m_started = false;
    }
}
