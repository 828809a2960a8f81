#include "platform/InstanceGuard.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One connect: a pipe that is not served fails at once, and two starts at the same moment
// are kept apart by the instance lock taken right after, not by waiting here.
constexpr int kConnectMs = 0;
// A pipe that is served answers within this.
constexpr int kAnswerMs = 5000;
// 1076 waits while the running instance's user answers nothing: the quit is posted, so
// the answer comes as soon as the window's thread has run the handler.
constexpr int kQuitAnswerMs = 10000;

std::string Ask(const std::string& className, const std::string& request, int answerMs)
{
    platform::LocalPipe pipe = platform::LocalPipe::Connect(className, kConnectMs);
    if (!pipe.IsOpen() || !pipe.Write(request, kAnswerMs)) {
        return {};
    }
    std::string answer;
    if (pipe.Read(answer, answerMs, 64) != platform::PipeRead::Message) {
        return {};
    }
    return answer;
}

} // namespace

InstanceMutex::~InstanceMutex()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool InstanceMutex::Acquire(const std::string& name)
{
    const std::string folder = platform::RuntimeFolder();
    if (folder.empty()) {
        return true;  // nowhere to keep a lock: the window check still guards
    }
    m_fd = open(platform::JoinPath(folder, name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        return true;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

RunningInstance FindRunningInstance(const std::string& className)
{
    const std::string answer = Ask(className, "visible?", kAnswerMs);
    if (answer == "visible") {
        return RunningInstance::Visible;
    }
    if (answer == "hidden") {
        return RunningInstance::Hidden;
    }
    return RunningInstance::None;
}

bool ActivateRunningInstance(const std::string& className)
{
    return Ask(className, "activate", kAnswerMs) == "ok";
}

bool QuitRunningInstance(const std::string& className)
{
    return Ask(className, "1076", kQuitAnswerMs) == "ok";
}

InstanceServer::~InstanceServer() { Stop(); }

bool InstanceServer::Start(const std::string& className, platform::TargetId target)
{
    if (!m_server.Listen(className)) {
        return false;
    }
    m_target = target;
    m_stop = false;
    m_worker = std::thread([this] { Serve(); });
    return true;
}

void InstanceServer::Stop()
{
    m_stop = true;
    m_server.Cancel();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_server.Close();
}

void InstanceServer::Serve()
{
    while (!m_stop) {
        platform::LocalPipe client = m_server.Accept(platform::kWaitForever);
        if (!client.IsOpen()) {
            if (m_stop) {
                return;
            }
            continue;
        }
        std::string request;
        if (client.Read(request, kAnswerMs, 64) != platform::PipeRead::Message) {
            continue;
        }
        std::string answer = "unknown";
        if (request == "visible?") {
            platform::LResult visible = platform::SendMessage(m_target, kMsgInstanceIsVisible, 0, 0);
            answer = visible == 1 ? "visible" : visible == 2 ? "hidden" : "gone";
        } else if (request == "activate") {
            answer = platform::SendMessage(m_target, kMsgInstanceActivate, 0, 0) ? "ok" : "gone";
        } else if (request == "1076") {
            answer = platform::SendMessage(m_target, kMsgQuitInstance, 0, 0) ? "ok" : "gone";
        }
        client.Write(answer, kAnswerMs);
    }
}
