// A port named in the [Ports] section of "PrintConfig.ini" is the device node, FIFO or file
// given there; otherwise COMn is /dev/ttyS(n-1), LPTn is /dev/usb/lp(n-1) (or /dev/lp(n-1)
// where that exists). Each task's thread looks at its device once a second, and at once when
// a job starts or ends, and reports a change of state; a job is written to the device on a
// thread of its own.
#include "SpoolWatch.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

struct Device {
    std::string path;
    bool mapped = false;  // named in [Ports]: a missing file there is made by the first job
};

Device DeviceOf(const std::string& port)
{
    if (!port.empty()) {
        const std::string mapped = platform::ReadProfileString("Ports", port, "", PrintConfigPath());
        if (!mapped.empty()) {
            return {platform::ToLinuxPath(mapped), true};
        }
    }
    if (port.size() == 4 && port[3] >= '1' && port[3] <= '4') {
        const char n = static_cast<char>(port[3] - 1);
        if (port.compare(0, 3, "COM") == 0) {
            return {std::string("/dev/ttyS") + n, false};
        }
        if (port.compare(0, 3, "LPT") == 0) {
            std::string usb = std::string("/dev/usb/lp") + n;
            return {access(usb.c_str(), F_OK) == 0 ? usb : std::string("/dev/lp") + n, false};
        }
    }
    return {};
}

bool DeviceFree(const Device& device)
{
    if (device.path.empty()) {
        return false;
    }
    if (access(device.path.c_str(), W_OK) == 0) {
        return true;
    }
    return device.mapped && errno == ENOENT;
}

constexpr int kStateFree = 0;
constexpr int kStateError = 1;
constexpr int kStatePrinting = 2;

struct Task {
    int id = 0;
    Device device;
    SV_TaskCallback callback = nullptr;
    std::atomic<int> writing{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread watcher;
};

struct Tasks {
    std::mutex mutex;
    std::map<int, std::shared_ptr<Task>> byId;
    int nextId = 1;
    std::atomic<int> nextJob{1};
};

Tasks& State()
{
    static Tasks tasks;
    return tasks;
}

int StateOf(const Task& task)
{
    if (task.writing > 0) {
        return kStatePrinting;
    }
    return DeviceFree(task.device) ? kStateFree : kStateError;
}

void Watch(std::shared_ptr<Task> task)
{
    int last = -1;
    std::unique_lock lock(task->mutex);
    while (!task->stop) {
        const int state = StateOf(*task);
        if (state != last) {
            last = state;
            if (task->callback) {
                lock.unlock();
                task->callback(task->id, state, 0);
                lock.lock();
            }
        }
        task->wake.wait_for(lock, std::chrono::seconds(1), [&] { return task->stop || StateOf(*task) != last; });
    }
}

// Counts a job in or out on every task that watches its device, and wakes their watchers.
void MarkWriting(const std::vector<std::shared_ptr<Task>>& tasks, int delta)
{
    for (const auto& task : tasks) {
        {
            std::lock_guard lock(task->mutex);
            task->writing += delta;
        }
        task->wake.notify_all();
    }
}

char* TextBlock(const char* text)
{
    char* block = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (block) {
        std::strcpy(block, text);
    }
    return block;
}

} // namespace

extern "C" int SV_AddTask(const char* portName, int* taskId, SV_TaskCallback callback)
{
    if (!portName || !taskId) {
        return SV_ERR_BUFFER;
    }
    const Device device = DeviceOf(portName);
    if (device.path.empty()) {
        return SV_ERR_PORT;
    }
    auto task = std::make_shared<Task>();
    task->device = device;
    task->callback = callback;
    Tasks& s = State();
    {
        std::lock_guard lock(s.mutex);
        task->id = s.nextId++;
        *taskId = task->id;
        s.byId[task->id] = task;
    }
    task->watcher = std::thread(Watch, task);
    return SV_OK;
}

extern "C" int SV_QueryTask(int taskId, int* busy, int* value)
{
    Tasks& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.byId.find(taskId);
    if (it == s.byId.end()) {
        return SV_ERR_ID;
    }
    if (busy) {
        *busy = StateOf(*it->second);
    }
    if (value) {
        *value = it->second->writing;
    }
    return SV_OK;
}

extern "C" int SV_TicketPrint(const unsigned char* data, int length, const char* portName,
                              const void*, SV_JobCallback callback, int timeoutMs, int* jobId, int)
{
    if (!data || length <= 0) {
        return SV_ERR_BUFFER;
    }
    const Device device = portName ? DeviceOf(portName) : Device{};
    if (device.path.empty()) {
        return SV_ERR_PORT;
    }
    if (!DeviceFree(device)) {
        return SV_ERR_NOT_READY;
    }
    Tasks& s = State();
    const int job = s.nextJob++;
    // The status goes to the task that watches this port, as its watcher reports it; every
    // task on the port reports printing while the job is written.
    int task = 0;
    std::vector<std::shared_ptr<Task>> watching;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [id, watched] : s.byId) {
            if (watched->device.path == device.path) {
                task = task ? task : id;
                watching.push_back(watched);
            }
        }
    }
    if (jobId) {
        *jobId = job;
    }
    MarkWriting(watching, 1);
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    std::thread([device, bytes = std::move(bytes), callback, timeoutMs, task, watching] {
        // A reader that goes away must fail this job, not end the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int code = SV_OK;
        const char* text = nullptr;
        const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (device.mapped ? O_CREAT | O_APPEND : 0);
        int fd = open(device.path.c_str(), flags, 0600);
        if (fd < 0) {
            code = SV_ERR_NOT_READY;
            text = "the port cannot be opened";
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                } else if (std::chrono::steady_clock::now() > deadline ||
                           (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    code = SV_ERR_NOT_READY;
                    text = "the printer did not take the whole job";
                    break;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            close(fd);
        }
        MarkWriting(watching, -1);
        if (callback) {
            callback(task, code, text ? TextBlock(text) : nullptr);
        }
    }).detach();
    return SV_OK;
}

extern "C" int SV_DeleteTask(int taskId)
{
    std::shared_ptr<Task> task;
    {
        Tasks& s = State();
        std::lock_guard lock(s.mutex);
        auto it = s.byId.find(taskId);
        if (it == s.byId.end()) {
            return SV_ERR_ID;
        }
        task = it->second;
        s.byId.erase(it);
    }
    {
        std::lock_guard lock(task->mutex);
        task->stop = true;
    }
    task->wake.notify_all();
    if (task->watcher.joinable()) {
        task->watcher.join();
    }
    return SV_OK;
}

extern "C" int SV_IOCheck()
{
    return access("/dev", R_OK | X_OK) == 0 ? 1 : 0;
}
