#pragma once
// CSessions, the Sessions collection at /Sessions ("Kavlo3.ISessions"), and CSession, one
// open host session at /Sessions/N ("Kavlo3.ISession"). A Session forwards typing, keys,
// frames and printing to its document and fires CPReceive on its sinks for every painted
// host reply. The collection gains a Session for each open document not yet in it; a
// document that closes takes its Session with it. N counts the Sessions made and is never
// given twice, so a path a client holds never reaches another session. UI thread only.

#include "AutomationHost.h"
#include "KavloDoc.h"
#include "SessionHooks.h"

#include "platform/qt/Automation.h"

#include <QPointer>

#include <memory>
#include <vector>


class CSession {
public:
    static constexpr const char* kInterface = "Kavlo3.ISession";

    CSession(CKavloDoc& doc, AutomationHost& host, QDBusConnection bus);
    ~CSession();
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;
    bool Register(const QString& path);
    const QString& Path() const { return m_object.Path(); }
    CKavloDoc* Document() const { return m_doc; }
    void WatchClose(QMetaObject::Connection closed) { m_closed = closed; }

    // Every sink gets header A, B, RID, SID, DID and the reply's text (GBK bytes).
    void FireCPReceive(uint16_t a, uint16_t b, uint16_t rid, uint16_t sid, uint16_t did, const std::string& text);

private:
    platform::AutomationReply SendKey(const platform::AutomationCall& call);
    platform::AutomationReply SendText(const platform::AutomationCall& call);
    platform::AutomationReply SendFrame(const platform::AutomationCall& call);

    QPointer<CKavloDoc> m_doc;
    QMetaObject::Connection m_closed;   // the document's end takes the Session out
    AutomationHost& m_host;
    platform::AutomationObject m_object;
    platform::AutomationSinks m_sinks;
};

class CSessions {
public:
    static constexpr const char* kPath = "/Sessions";
    static constexpr const char* kInterface = "Kavlo3.ISessions";

    CSessions(AutomationHost& host, QDBusConnection bus);
    ~CSessions();
    CSessions(const CSessions&) = delete;
    CSessions& operator=(const CSessions&) = delete;

    bool Register();
    // A Session for each open document not yet in the collection, in the documents' order.
    void AddOpenSessions();
    int Count() const { return static_cast<int>(m_sessions.size()); }
    CSession* Item(int index) const;
    CSession* Find(const CKavloDoc& doc) const;

private:
    // The painted replies reach the Session of their document.
    class Hooks : public SessionHooks {
    public:
        explicit Hooks(CSessions& sessions) : m_sessions(sessions) {}
        void CPReceive(CKavloDoc& doc, uint16_t a, uint16_t b, uint16_t rid, uint16_t sid, uint16_t did,
                       const std::string& text) override;

    private:
        CSessions& m_sessions;
    };

    void Remove(const CKavloDoc* doc);

    AutomationHost& m_host;
    QDBusConnection m_bus;
    platform::AutomationObject m_object;
    std::vector<std::unique_ptr<CSession>> m_sessions;
    int m_made = 0;
    Hooks m_hooks{*this};
};
