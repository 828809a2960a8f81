// A stand-in terminal on the session bus for the printing program's tests: the terminal's
// bus name and objects (/Application, /Sessions, /Sessions/N, /MainFrame) with scripted
// answers, a log of every call, and the events a test asks for through /Control.
//
// Control ("Kavlo3Fake.IControl" at /Control):
//   Configure(n connected, ay userName)
//   AddSession(n address1, i index) -> i position
//   SetLockState(i position, i state)
//   Fail(s path, s method, s errorName, s errorText)   an empty errorName clears it
//   SetPrintAnswer(i answer)
//   Status(i word, ay text) -> i sinks          StatusChange to the advised clients
//   CurConf(ay entries) -> i sinks
//   Reply(i position, n a, n b, n c, n d, n e, ay text) -> i sinks   CPReceive of a session
//   Calls() -> as                                 "<path> <method>[ <argument>]..." lines
//   Sinks(s path) -> as
//   Quit()
// Started with "--ready-file <path>", it writes the path once it holds its name.
#include "platform/qt/Automation.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using platform::AutomationCall;
using platform::AutomationObject;
using platform::AutomationReply;
using platform::AutomationSinks;

namespace {

const QString kName = QStringLiteral("Kavlo3.Application");

QString Shown(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QByteArray) {
        // Bus texts hold no zero byte: it is shown as "\0".
        return QString::fromLatin1(value.toByteArray()).replace(QChar(0), QStringLiteral("\\0"));
    }
    if (value.canConvert<QDBusObjectPath>() && value.metaType().id() != QMetaType::QString) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

class FakeTerminal {
public:
    FakeTerminal()
        : m_application(QStringLiteral("Kavlo3.IApplication")), m_appSinks(),
          m_sessions(QStringLiteral("Kavlo3.ISessions")), m_mainFrame(QStringLiteral("Kavlo3.IMainFrame")),
          m_control(QStringLiteral("Kavlo3Fake.IControl"))
    {
        Method(m_application, "get_Connected", "", "n", [this](const AutomationCall&) {
            return AutomationReply::Values({QVariant::fromValue<short>(m_connected)});
        });
        Method(m_application, "Connect", "nayayay", "", [](const AutomationCall&) { return AutomationReply::Values(); });
        Method(m_application, "get_UserName", "", "ay", [this](const AutomationCall&) {
            return AutomationReply::Values({m_userName});
        });
        Method(m_application, "get_Sessions", "", "o", [](const AutomationCall&) {
            return AutomationReply::Values({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Sessions")))});
        });
        Method(m_application, "Advise", "", "", [this](const AutomationCall& call) {
            m_appSinks.Add(call.sender);
            return AutomationReply::Values();
        });
        Method(m_application, "Unadvise", "", "", [this](const AutomationCall& call) {
            m_appSinks.Remove(call.sender);
            return AutomationReply::Values();
        });
        m_application.AddSignal(QStringLiteral("StatusChange"), QStringLiteral("iay"));
        m_application.AddSignal(QStringLiteral("ReceiveCurConf"), QStringLiteral("ay"));

        Method(m_sessions, "get_Count", "", "i", [this](const AutomationCall&) {
            return AutomationReply::Values({static_cast<int>(m_sessionList.size())});
        });
        Method(m_sessions, "get_Item", "i", "o", [this](const AutomationCall& call) {
            const int position = call.args[0].toInt();
            if (position < 0 || position >= static_cast<int>(m_sessionList.size())) {
                return AutomationReply::Error(QStringLiteral("Kavlo3.Error.NoSuchSession"),
                                              QStringLiteral("no session at index %1").arg(position));
            }
            return AutomationReply::Values({QVariant::fromValue(QDBusObjectPath(SessionPath(position)))});
        });

        Method(m_mainFrame, "PrintResults", "ay", "i", [this](const AutomationCall&) {
            return AutomationReply::Values({m_printAnswer});
        });

        Control();
    }

    bool Register()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return m_application.Register(QStringLiteral("/Application")) && m_sessions.Register(QStringLiteral("/Sessions")) &&
               m_mainFrame.Register(QStringLiteral("/MainFrame")) && m_control.Register(QStringLiteral("/Control")) &&
               bus.registerService(kName);
    }

private:
    struct Session {
        std::unique_ptr<AutomationObject> object;
        std::unique_ptr<AutomationSinks> sinks;
        short address1 = 0;
        int index = 0;
        int lockState = 0;
    };

    static QString SessionPath(int position) { return QStringLiteral("/Sessions/%1").arg(position); }

    // Every call is logged, then answered by its scripted failure or by `handler`.
    void Method(AutomationObject& object, const char* name, const char* in, const char* out,
                AutomationObject::Handler handler)
    {
        const QString method = QString::fromLatin1(name);
        object.AddMethod(method, QString::fromLatin1(in), QString::fromLatin1(out),
                         [this, &object, method, handler = std::move(handler)](const AutomationCall& call) {
                             QString line = object.Path() + ' ' + method;
                             for (const QVariant& arg : call.args) {
                                 line += ' ' + Shown(arg);
                             }
                             m_calls << line;
                             const auto failure = m_failures.find(object.Path() + ' ' + method);
                             if (failure != m_failures.end()) {
                                 return AutomationReply::Error(failure->second.first, failure->second.second);
                             }
                             return handler(call);
                         });
    }

    void AddSession(short address1, int index)
    {
        const int position = static_cast<int>(m_sessionList.size());
        auto session = std::make_unique<Session>();
        session->object = std::make_unique<AutomationObject>(QStringLiteral("Kavlo3.ISession"));
        session->sinks = std::make_unique<AutomationSinks>();
        session->address1 = address1;
        session->index = index;
        Session* s = session.get();
        AutomationObject& o = *s->object;
        Method(o, "get_Address1", "", "n", [s](const AutomationCall&) {
            return AutomationReply::Values({QVariant::fromValue<short>(s->address1)});
        });
        Method(o, "get_Index", "", "i", [s](const AutomationCall&) { return AutomationReply::Values({s->index}); });
        Method(o, "SendKey", "nninnn", "", [](const AutomationCall&) { return AutomationReply::Values(); });
        Method(o, "SendText", "nniay", "", [s](const AutomationCall&) {
            s->lockState = 1;
            return AutomationReply::Values();
        });
        Method(o, "get_LockState", "", "i", [s](const AutomationCall&) { return AutomationReply::Values({s->lockState}); });
        Method(o, "Unlock", "", "", [s](const AutomationCall&) {
            s->lockState = 0;
            return AutomationReply::Values();
        });
        Method(o, "Advise", "", "", [s](const AutomationCall& call) {
            s->sinks->Add(call.sender);
            return AutomationReply::Values();
        });
        Method(o, "Unadvise", "", "", [s](const AutomationCall& call) {
            s->sinks->Remove(call.sender);
            return AutomationReply::Values();
        });
        o.AddSignal(QStringLiteral("CPReceive"), QStringLiteral("nnnnnay"));
        o.Register(SessionPath(position));
        m_sessionList.push_back(std::move(session));
    }

    Session* At(int position)
    {
        return position >= 0 && position < static_cast<int>(m_sessionList.size())
                   ? m_sessionList[static_cast<size_t>(position)].get()
                   : nullptr;
    }

    void Control()
    {
        const auto add = [this](const char* name, const char* in, const char* out, AutomationObject::Handler h) {
            m_control.AddMethod(QString::fromLatin1(name), QString::fromLatin1(in), QString::fromLatin1(out), std::move(h));
        };
        add("Configure", "nay", "", [this](const AutomationCall& call) {
            m_connected = call.args[0].value<short>();
            m_userName = call.args[1].toByteArray();
            return AutomationReply::Values();
        });
        add("AddSession", "ni", "i", [this](const AutomationCall& call) {
            AddSession(call.args[0].value<short>(), call.args[1].toInt());
            return AutomationReply::Values({static_cast<int>(m_sessionList.size()) - 1});
        });
        add("SetLockState", "ii", "", [this](const AutomationCall& call) {
            if (Session* s = At(call.args[0].toInt())) {
                s->lockState = call.args[1].toInt();
            }
            return AutomationReply::Values();
        });
        add("Fail", "ssss", "", [this](const AutomationCall& call) {
            const QString key = call.args[0].toString() + ' ' + call.args[1].toString();
            if (call.args[2].toString().isEmpty()) {
                m_failures.erase(key);
            } else {
                m_failures[key] = {call.args[2].toString(), call.args[3].toString()};
            }
            return AutomationReply::Values();
        });
        add("SetPrintAnswer", "i", "", [this](const AutomationCall& call) {
            m_printAnswer = call.args[0].toInt();
            return AutomationReply::Values();
        });
        add("Status", "iay", "i", [this](const AutomationCall& call) {
            return AutomationReply::Values({m_appSinks.Emit(m_application, QStringLiteral("StatusChange"), call.args)});
        });
        add("CurConf", "ay", "i", [this](const AutomationCall& call) {
            return AutomationReply::Values({m_appSinks.Emit(m_application, QStringLiteral("ReceiveCurConf"), call.args)});
        });
        add("Reply", "innnnnay", "i", [this](const AutomationCall& call) {
            Session* s = At(call.args[0].toInt());
            if (!s) {
                return AutomationReply::Error(QStringLiteral("Kavlo3.Error.NoSuchSession"), QStringLiteral("no session"));
            }
            return AutomationReply::Values({s->sinks->Emit(*s->object, QStringLiteral("CPReceive"), call.args.mid(1))});
        });
        add("Calls", "", "as", [this](const AutomationCall&) { return AutomationReply::Values({m_calls}); });
        add("Sinks", "s", "as", [this](const AutomationCall& call) {
            const QString path = call.args[0].toString();
            if (path == QStringLiteral("/Application")) {
                return AutomationReply::Values({m_appSinks.Names()});
            }
            for (const auto& s : m_sessionList) {
                if (s->object->Path() == path) {
                    return AutomationReply::Values({s->sinks->Names()});
                }
            }
            return AutomationReply::Values({QStringList()});
        });
        add("Quit", "", "", [](const AutomationCall&) {
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            return AutomationReply::Values();
        });
    }

    AutomationObject m_application;
    AutomationSinks m_appSinks;
    AutomationObject m_sessions;
    AutomationObject m_mainFrame;
    AutomationObject m_control;
    std::vector<std::unique_ptr<Session>> m_sessionList;
    std::map<QString, std::pair<QString, QString>> m_failures;
    QStringList m_calls;
    short m_connected = 1;
    QByteArray m_userName = "AGENT1";
    int m_printAnswer = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeTerminal terminal;
    if (!terminal.Register()) {
        std::fprintf(stderr, "FakeKavlo3: cannot hold %s\n", qPrintable(kName));
        return 1;
    }
    const QStringList args = app.arguments();
    const qsizetype ready = args.indexOf(QStringLiteral("--ready-file"));
    if (ready > 0 && ready + 1 < args.size()) {
        QFile file(args[ready + 1]);
        file.open(QIODevice::WriteOnly);
    }
    return app.exec();
}
