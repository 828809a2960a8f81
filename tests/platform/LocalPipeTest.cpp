#include "platform/LocalPipe.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

struct SizeCase {
    const char* name;
    size_t bytes;
};

class PipeMessages : public testing::TestWithParam<SizeCase> {};

std::string Pattern(size_t bytes)
{
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        text[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    return text;
}

// The server writes one message per connection and the client reads it (the print hand-off),
// then the client answers on the same connection.
TEST_P(PipeMessages, ArriveWholeInBothDirections)
{
    const std::string message = Pattern(GetParam().bytes);
    LocalPipeServer server;
    ASSERT_TRUE(server.Listen("CombrelPipe")) << server.Error();

    std::string received, answer = "ok:" + std::to_string(message.size());
    PipeRead readResult = PipeRead::Failed;
    std::thread client([&] {
        LocalPipe pipe = LocalPipe::Connect("CombrelPipe", 5000);
        ASSERT_TRUE(pipe.IsOpen()) << pipe.Error();
        readResult = pipe.Read(received, 10000);
        ASSERT_TRUE(pipe.Write(answer));
    });
    LocalPipe pipe = server.Accept(5000);
    ASSERT_TRUE(pipe.IsOpen()) << server.Error();
    ASSERT_TRUE(pipe.Write(message)) << pipe.Error();
    std::string back;
    EXPECT_EQ(pipe.Read(back, 10000), PipeRead::Message) << pipe.Error();
    client.join();
    EXPECT_EQ(readResult, PipeRead::Message);
    EXPECT_EQ(received.size(), message.size());
    EXPECT_TRUE(received == message);
    EXPECT_EQ(back, answer);
    EXPECT_EQ(pipe.Read(back, 5000), PipeRead::Closed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PipeMessages,
                         testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                         SizeCase{"PrintJobLimit", 51200},
                                         SizeCase{"FourMegabytes", 4 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalPipe, MessagesKeepTheirBoundariesAfterTheWriterHasGone)
{
    LocalPipeServer server;
    ASSERT_TRUE(server.Listen("Single.Instance-1")) << server.Error();
    {
        LocalPipe client = LocalPipe::Connect("Single.Instance-1", 1000);
        ASSERT_TRUE(client.IsOpen()) << client.Error();
        ASSERT_TRUE(client.Write("1076"));
        ASSERT_TRUE(client.Write(std::string(3, 'x')));
    }
    LocalPipe pipe = server.Accept(1000);
    ASSERT_TRUE(pipe.IsOpen());
    std::string text;
    EXPECT_EQ(pipe.Read(text, 1000), PipeRead::Message);
    EXPECT_EQ(text, "1076");
    EXPECT_EQ(pipe.Read(text, 1000), PipeRead::Message);
    EXPECT_EQ(text, "xxx");
    EXPECT_EQ(pipe.Read(text, 1000), PipeRead::Closed);
}

TEST(LocalPipe, ReadLimitAndTimeOutsAreReported)
{
    LocalPipeServer server;
    ASSERT_TRUE(server.Listen("Limits"));
    LocalPipe client = LocalPipe::Connect("Limits", 1000);
    LocalPipe pipe = server.Accept(1000);
    ASSERT_TRUE(pipe.IsOpen());
    std::string text;
    EXPECT_EQ(pipe.Read(text, 20), PipeRead::TimedOut);
    EXPECT_TRUE(pipe.IsOpen());
    ASSERT_TRUE(client.Write(std::string(51201, 'a')));
    EXPECT_EQ(pipe.Read(text, 1000, 51200), PipeRead::Failed);
    EXPECT_NE(pipe.Error().find("above the limit"), std::string::npos) << pipe.Error();
    EXPECT_FALSE(pipe.IsOpen());

    EXPECT_FALSE(server.Accept(20).IsOpen());
    EXPECT_NE(server.Error().find("no client"), std::string::npos);
}

TEST(LocalPipe, ConnectToAMissingPipeTimesOut)
{
    auto start = std::chrono::steady_clock::now();
    LocalPipe pipe = LocalPipe::Connect("NobodyServesThis", 150);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(pipe.IsOpen());
    EXPECT_NE(pipe.Error().find("no server for pipe \"NobodyServesThis\""), std::string::npos) << pipe.Error();
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(LocalPipe, ConnectWaitsForAServerThatComesLater)
{
    LocalPipeServer server;
    std::atomic<bool> connecting{false};
    std::thread late([&] {
        testsupport::WaitUntil([&] { return connecting.load(); });
        server.Listen("Later");
    });
    connecting = true;
    LocalPipe pipe = LocalPipe::Connect("Later", 5000);
    late.join();
    EXPECT_TRUE(pipe.IsOpen()) << pipe.Error();
}

TEST(LocalPipe, CancelEndsAnAcceptWithoutLimit)
{
    LocalPipeServer server;
    ASSERT_TRUE(server.Listen("Waiting"));
    // Whether it comes before or during the wait, the cancel ends it.
    std::thread canceller([&] { server.Cancel(); });
    EXPECT_FALSE(server.Accept(kWaitForever).IsOpen());
    canceller.join();
    EXPECT_NE(server.Error().find("cancelled"), std::string::npos);
}

TEST(LocalPipe, SocketIsPrivateToItsUser)
{
    LocalPipeServer server;
    ASSERT_TRUE(server.Listen("CombrelPipe"));
    EXPECT_EQ(server.Path(), RuntimeFolder() + "/CombrelPipe");
    struct stat st {};
    ASSERT_EQ(stat(server.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    server.Close();
    EXPECT_NE(stat(server.Path().c_str(), &st), 0);
}

// A socket whose server died is replaced; a live server keeps its name; names stay inside
// the runtime folder.
struct ListenCase {
    const char* name;
    std::string pipeName;
    void (*before)(const std::string& path);
    bool listens;
    const char* error;
};

void LeaveDeadSocket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd); // the file stays behind
}

const ListenCase kListenCases[] = {
    {"StaleSocketReplaced", "Stale", LeaveDeadSocket, true, ""},
    {"PlainFileKept", "Plain", [](const std::string& path) { testsupport::WriteFile(path, "data"); }, false,
     "not a socket"},
    {"ParentFolder", "../escape", nullptr, false, "bad pipe name"},
    {"Subfolder", "a/b", nullptr, false, "bad pipe name"},
    {"Hidden", ".hidden", nullptr, false, "bad pipe name"},
    {"Empty", "", nullptr, false, "bad pipe name"},
    {"TooLong", std::string(200, 'n'), nullptr, false, "bad pipe name"},
};

class PipeListen : public testing::TestWithParam<ListenCase> {};

TEST_P(PipeListen, Names)
{
    const ListenCase& c = GetParam();
    if (c.before) {
        c.before(RuntimeFolder() + "/" + c.pipeName);
    }
    LocalPipeServer server;
    EXPECT_EQ(server.Listen(c.pipeName), c.listens) << server.Error();
    EXPECT_NE(server.Error().find(c.error), std::string::npos) << server.Error();
    if (c.listens) {
        LocalPipe client = LocalPipe::Connect(c.pipeName, 1000);
        EXPECT_TRUE(client.IsOpen()) << client.Error();
    }
}

INSTANTIATE_TEST_SUITE_P(Pipe, PipeListen, testing::ValuesIn(kListenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalPipe, OneLiveServerPerName)
{
    LocalPipeServer first, second;
    ASSERT_TRUE(first.Listen("CombrelPipe"));
    EXPECT_FALSE(second.Listen("CombrelPipe"));
    EXPECT_NE(second.Error().find("already being served"), std::string::npos) << second.Error();
    LocalPipe client = LocalPipe::Connect("CombrelPipe", 1000);
    EXPECT_TRUE(first.Accept(1000).IsOpen()); // the first server still has the socket
    first.Close();
    EXPECT_TRUE(second.Listen("CombrelPipe")) << second.Error();
}

// As root, a child that becomes another user reaches the socket (its rights loosened on
// purpose) and must still be refused by the server's and its own uid check.
TEST(LocalPipe, PeerOfAnotherUserIsRefusedOnBothSides)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer as another user";
    }
    constexpr uid_t kNobody = 65534;
    // A runtime folder the other user can pass through, whatever the test home's parents allow.
    std::string runtime = "/tmp/kavlo-peer-XXXXXX";
    ASSERT_NE(mkdtemp(runtime.data()), nullptr);
    struct Cleanup {
        std::string folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{runtime};
    ASSERT_EQ(chmod(runtime.c_str(), 0711), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    LocalPipeServer server;
    ASSERT_TRUE(server.Listen("CombrelPipe"));
    ASSERT_EQ(chmod(server.Path().c_str(), 0666), 0);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(10);
        }
        // A raw client that skips its own check, then the pipe client that makes it.
        int raw = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", server.Path().c_str());
        if (connect(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            _exit(11);
        }
        const char frame[] = {4, 0, 0, 0, '1', '0', '7', '6'};
        if (write(raw, frame, sizeof frame) != sizeof frame) {
            _exit(12);
        }
        LocalPipe own = LocalPipe::Connect("CombrelPipe", 1000);
        bool ownRefused = !own.IsOpen() && own.Error().find("another user (uid 0)") != std::string::npos;
        char ready = 1;
        if (write(report[1], &ready, 1) != 1) {
            _exit(13);
        }
        // The server closes the raw connection without a word (a reset, as its message
        // was left unread).
        pollfd p{raw, POLLIN, 0};
        char byte;
        bool closed = poll(&p, 1, 10000) == 1 && read(raw, &byte, 1) <= 0;
        _exit(ownRefused ? (closed ? 0 : 15) : 14);
    }
    close(report[1]);
    char ready = 0;
    ASSERT_EQ(read(report[0], &ready, 1), 1);
    close(report[0]);
    // Both connections of the child are waiting in the backlog now.
    LocalPipe accepted = server.Accept(300);
    EXPECT_FALSE(accepted.IsOpen());
    EXPECT_NE(server.Error().find("refused a client of another user (uid 65534)"), std::string::npos)
        << server.Error();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 connect, 12 write, 14 own check, 15 not closed";
}

} // namespace
