#pragma once
// The four process-wide objects pages reach as window.external, one per browser site kind:
// CImpIDispatch (plain panels: GetExePath, Send2Kavlo), CImpIDispatch2 (the web login dialog:
// LoginSucc), CImpIDispatchNoErr (common, back-office and express pages: externalClose) and
// CStyleImpIDispatch (web dialogs: xxyyzz). Each serves the host window of the site that
// handed it out last; a destroyed host leaves none. What they need of the application comes
// through IScriptHost. UI thread only.

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

namespace platform {
class BrowserView;
}

// What the objects call in the application (CKavloApp implements it).
class IScriptHost {
public:
    virtual ~IScriptHost() = default;
    // The program folder, no trailing separator.
    virtual std::string ScriptProgramFolder() const = 0;
    // Hands a page's command to the sessions (the page's address decides whether it may).
    virtual void SendScriptCommand(const std::string& pageUrl, int session, const std::string& text) = 0;
    // The view whose page last asked for the plain panels' object: CallPageScript calls it.
    virtual void SetScriptView(platform::BrowserView* view) = 0;
};
void SetScriptHost(IScriptHost* host);
IScriptHost* ScriptHost();

// A host window that hears LoginSucc (the web login dialog).
class ILoginSuccHost {
public:
    virtual ~ILoginSuccHost() = default;
    virtual void OnLoginSucc(const QString& text) = 0;
};

// Message 1282 (externalClose) as a posted event to the host window.
inline constexpr QEvent::Type kExternalCloseEvent = static_cast<QEvent::Type>(QEvent::User + 1282);

// The command Send2Kavlo hands on for (session, text): for a session other than 0, the text
// as given when its trimmed, upper-cased form begins with "DA", else "DA"; for 0 the text.
std::string Send2KavloCommand(int session, const std::string& text);

class CImpIDispatch {
public:
    void SetHost(QWidget* host);
    QWidget* Host() const { return m_host; }
    QString GetExePath() const;
    // `count` arguments given in script order (session, text): none is (0, "DA"), one is (0, text).
    void Send2Kavlo(const QString& pageUrl, int count, int session, const QString& text);

private:
    QPointer<QWidget> m_host;
};

class CImpIDispatch2 {
public:
    void SetHost(QWidget* host) { m_host = host; }
    QWidget* Host() const { return m_host; }
    // Without a host, or a host that is no login dialog, nothing happens.
    void LoginSucc(const QString& text);

private:
    QPointer<QWidget> m_host;
};

class CImpIDispatchNoErr {
public:
    void SetHost(QWidget* host) { m_host = host; }
    QWidget* Host() const { return m_host; }
    // Posts kExternalCloseEvent to the host; without a host nothing happens.
    void externalClose();

private:
    QPointer<QWidget> m_host;
};

class CStyleImpIDispatch {
public:
    static QString xxyyzz() { return QStringLiteral("Wibble"); }
};

CImpIDispatch& CustDisp();  // g_CustDisp
CImpIDispatch2& LoginDisp();
CImpIDispatchNoErr& NoErrDisp();
CStyleImpIDispatch& StyleDisp();
void ResetScriptObjectsForTests();
