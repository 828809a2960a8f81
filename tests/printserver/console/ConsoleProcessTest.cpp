// The console as users meet it: the program on the test's own session bus, clients of their
// own calling it, the ticketing data peer (tests/peers/ledger) started by it and answering by
// gdbus, the real print configuration, SpoolWatch and BspSpool writing to a file port, boxes
// answered through the environment.
#include "outside/Config/PrintConfigFile.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "support/BusClient.h"
#include "support/ProgramProcess.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

using consoletest::JobFolder;
using consoletest::kBus;
using consoletest::kInterface;
using consoletest::kPath;

// Runs the console program as a separate process, with its command line, the answers for its
// message boxes and additional environment variables. The tests see it only from outside: whether
// it runs, how it ended and which boxes it logged.
class ConsoleProcess {
public:
    ConsoleProcess(std::vector<std::string> args, std::vector<int> answers, std::map<std::string, std::string> extra = {})
        : m_process({testsupport::BinDir() + "/BrimquellPrinterServerConsole", std::move(args), {}, std::move(answers),
                     std::move(extra), "console-boxes"})
    {
    }
    bool IsRunning() { return m_process.IsRunning(); }
    // True when it ended in time.
    bool Ended(std::chrono::milliseconds timeout = std::chrono::seconds(15)) { return m_process.WaitEnded(timeout); }
    int ExitCode() const { return m_process.ExitCode(); }
    // Each box as "<answer> <text>" (UTF-8, line breaks escaped as the log writes them).
    std::vector<std::string> Boxes() const
    {
        // The records are fetched again on each call, so a test can poll this while the program is
        // still running. A box answered with 1 gives "1 " followed by its text.
        std::vector<std::string> boxes;
        for (const testsupport::BoxRecord& box : m_process.BoxRecords()) {
            boxes.push_back(box.answer + " " + box.text);
        }
        return boxes;
    }

private:
    testsupport::ProgramProcess m_process;
};

// Asks the bus itself whether the console's name is taken. Without a session bus connection there
// is no interface object, and the answer is false.
bool NameOnBus()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kBus).value();
}

std::string Fixture(const std::string& name)
{
    return testsupport::SourceDir() + "/tests/printserver/console/fixtures/" + name;
}

// Gives each case its own surroundings: a program folder with the ticketing data peer, an empty
// file as the printer port and a print configuration pointing to it. SetUp starts no console, so a
// case can add files or environment variables first.
class Console : public testing::Test {
protected:
    void SetUp() override
    {
        m_program = consoletest::ProgramFolderWithLedger();
        m_port = testsupport::TempRoot() + "/printer.out";
        testsupport::WriteFile(m_port, "");
        // The stock holds ten numbers, 1234567890 to 1234567899, enough for one run of the
        // itinerary fixture, which uses six. TKT is both the printer's port and the [Ports] entry
        // that leads to the file.
        testsupport::WriteFile(PrintConfigPath(), "[PrintMode]\nMode=1\n[Printer]\nFormatFile=" +
                                                      testsupport::SourceDir() + "/tests/printserver/common/fixtures/two_per_ticket.xml" +
                                                      "\nPort=TKT\nPrintOption=5000\n"
                                                      "[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567899\n"
                                                      "[Ports]\nTKT=" + m_port + "\n");
    }

    // Returns once the bus name is taken, so that a client's first call finds the console. The
    // test owns the process object and keeps it for as long as it needs to ask about the program.
    std::unique_ptr<ConsoleProcess> Start(std::vector<int> answers = {}, std::map<std::string, std::string> env = {})
    {
        auto console = std::make_unique<ConsoleProcess>(std::vector<std::string>{}, std::move(answers), std::move(env));
        EXPECT_TRUE(testsupport::WaitUntil(NameOnBus)) << "the console takes its bus name";
        return console;
    }

    static QDBusMessage Call(testsupport::BusClient& client, const QString& method, const QVariantList& args = {})
    {
        return client.Call(kBus, kPath, kInterface, method, args);
    }
    // The PNR argument travels as a D-Bus variant holding a byte array, hence the extra wrapping.
    // The length is passed explicitly, so zero bytes inside the data are kept.
    static QVariant Bytes(const std::string& text)
    {
        return QVariant::fromValue(QDBusVariant(QByteArray(text.data(), static_cast<qsizetype>(text.size()))));
    }
    // The peer writes one line for each time it is started. Until the first start there is no
    // file, which counts as no calls, so this can be polled from the beginning.
    std::vector<std::string> LedgerCalls() const
    {
        const std::string path = m_program + "/ledger-calls.jsonl";
        std::vector<std::string> calls;
        if (!std::filesystem::exists(path)) {
            return calls;
        }
        std::istringstream lines(testsupport::ReadFile(path));
        for (std::string line; std::getline(lines, line);) {
            calls.push_back(line);
        }
        return calls;
    }

    std::string m_program;
    std::string m_port;
};

TEST_F(Console, AirlineJobGoesThroughTheLedgerAndPrintsPassengerByPassenger)
{
    auto console = Start();
    testsupport::BusClient client(QStringLiteral("client"));
    // Listening begins before Advise, so no event sent after the registration can be missed.
    ASSERT_TRUE(client.Listen(kPath, kInterface, QStringLiteral("JobStatus")));
    EXPECT_EQ(Call(client, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Call(client, QStringLiteral("Advise")).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage reply =
        Call(client, QStringLiteral("SubmitPrintJob"), {Bytes(testsupport::ReadFile(Fixture("three_by_three.xml"))), 1234});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The reply carries the job number first and the result code second, 0 meaning accepted.
    EXPECT_EQ(reply.arguments().value(0).toInt(), 1);
    EXPECT_EQ(reply.arguments().value(1).toInt(), 0);

    // One event is expected for each of the three passengers. The wait is long because the job
    // goes through the ticketing data program and the printing first.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client.Received(QStringLiteral("JobStatus")).size() == 3; },
                                       std::chrono::seconds(20)))
        << client.Received(QStringLiteral("JobStatus")).size();
    const auto events = client.Received(QStringLiteral("JobStatus"));
    // Each passenger takes two consecutive numbers, and the second is given by its last two
    // digits: 1234567890 and 1234567891 are reported as 999-1234567890-91, and the next passenger
    // begins at 92.
    const char* numbers[] = {"999-1234567890-91", "999-1234567892-93", "999-1234567894-95"};
    const char* names[] = {"ZHANG/SAN", "LI/SI", "WANG/WU"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].arguments().value(0).toInt(), 1);
        const std::string report = events[i].arguments().value(2).toByteArray().toStdString();
        EXPECT_NE(report.find(numbers[i]), std::string::npos) << report;
        EXPECT_NE(report.find(names[i]), std::string::npos) << report;
    }

    // Two tickets a passenger reached the port in order; one number advanced for each.
    const std::string printed = testsupport::ReadFile(m_port);
    // Each ticket ends with a form feed, so three passengers with two tickets make six.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 6);
    size_t at = 0;
    // Each search starts just past the previous hit, so the six names have to turn up in this very
    // order. A ticket printed out of turn would leave a later search without a hit.
    for (const char* name : {"ZHANG/SAN", "ZHANG/SAN", "LI/SI", "LI/SI", "WANG/WU", "WANG/WU"}) {
        at = printed.find(name, at);
        ASSERT_NE(at, std::string::npos) << name;
        at += 1;
    }
    // Six tickets were issued from 1234567890, so 1234567896 is the next free number.
    EXPECT_EQ(platform::ReadProfileString("Stock.2.CA", "Next", "", PrintConfigPath()), "1234567896");

    const std::vector<std::string> calls = LedgerCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string folder = JobFolder();
    // Position 0 means the record has to begin with this text. It stops at "/H:" because the value
    // after it differs from run to run.
    EXPECT_EQ(calls[0].find("{\"argv\": [\"/ID:1\", \"/I:" + folder + "/job.origin.1\", \"/O:" + folder +
                            "/job.completed.1\", \"/H:"),
              0u)
        << calls[0];
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask leaves only the permission bits: the job folder is open to its owner and to nobody
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(console->Boxes().empty());

    // The last reference closes the console; its job files go with it.
    EXPECT_EQ(Call(client, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    // A single AddRef was made above, so one Release brings the count to zero and the program ends
    // by itself.
    EXPECT_TRUE(console->Ended());
    EXPECT_FALSE(std::filesystem::exists(folder + "/job.origin.1"));
}

TEST_F(Console, NumbersRefusalsAndTypes)
{
    // The city list is written before the console starts. With these three cities the fixture's
    // itinerary counts as domestic, which the check on job 3 depends on.
    const std::string cities = m_program + "/domestic-city.txt";
    testsupport::WriteFile(cities, "PEK\nSHA\nCAN\n");
    // The ticketing data program writes no output here, so the jobs end at their hand-off.
    auto console = Start({1, 1, 1, 1}, {{"LEDGER_MODE", "nooutput"}});
    testsupport::BusClient client(QStringLiteral("client"));
    // Refused because this client has not called AddRef yet. The refusal uses up no job number:
    // the first case below still gets 1.
    const QDBusMessage refused = Call(client, QStringLiteral("SubmitPrintJob"), {Bytes("x"), 1234});
    EXPECT_EQ(refused.errorName().toStdString(), "BrimquellPrinterServerConsole.Error.NotCreated");
    ASSERT_EQ(Call(client, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);

    // One submission with the job number and result code it should return. A value that is not
    // bytes fails with result 1 but still takes number 1, so the next case gets 2.
    struct Case {
        QVariant pnr;
        int type;
        int job;
        int result;
    };
    const std::string pnr = testsupport::ReadFile(Fixture("three_by_three.xml"));
    const std::vector<Case> cases = {
        {QVariant::fromValue(QDBusVariant(QStringLiteral("not bytes"))), 1234, 1, 1},
        {Bytes(pnr), 10000, 2, 0},
        {Bytes(pnr), 7788, 3, 0},
        {Bytes("ticket image"), 2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const QDBusMessage reply = Call(client, QStringLiteral("SubmitPrintJob"), {c.pnr, c.type});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().value(0).toInt(), c.job);
        EXPECT_EQ(reply.arguments().value(1).toInt(), c.result);
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LedgerCalls().size() == 2; }));
    // The two expected calls are in. The pause gives an unwanted third one, for the image, time to
    // appear before the calls are counted again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::string> calls = LedgerCalls();
    ASSERT_EQ(calls.size(), 2u) << "the image never goes to the ticketing data program";
    // The two jobs' programs start side by side, so either may record its call first.
    const bool inOrder = calls[0].find("/ID:2") != std::string::npos;
    EXPECT_NE(calls[inOrder ? 0 : 1].find("/ID:2"), std::string::npos) << calls[0] << calls[1];
    EXPECT_NE(calls[inOrder ? 1 : 0].find("/ID:3"), std::string::npos) << calls[0] << calls[1];
    // The first line of the input file is the kind, ended by CR and LF. Job 3 has 2 there, while
    // the unknown type 10000 of job 2 is passed on as -1.
    const std::string input3 = testsupport::ReadFile(JobFolder() + "/job.origin.3");
    EXPECT_EQ(input3.substr(0, 3), "2\r\n") << "7788 with a domestic itinerary is kind 2";
    const std::string input2 = testsupport::ReadFile(JobFolder() + "/job.origin.2");
    EXPECT_EQ(input2.substr(0, 4), "-1\r\n");
    const std::vector<std::string> boxes = console->Boxes();
    // At least two, not exactly two: jobs 2 and 3 get no ledger output, and the boxes about that
    // may or may not be up by now.
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "1 你传的是BSTR吗？");
    EXPECT_NE(boxes[1].find("你传的啥？10000"), std::string::npos) << boxes[1];
    // The image printed at once, confirmed with "BSPOK" to the clients (none advised here).
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ReadFile(m_port).find("ticket image\f") != std::string::npos; }));
}

TEST_F(Console, RegistrationSwitchesAndASecondStart)
{
    const std::string service = testsupport::TempRoot() + "/data/dbus-1/services/" + kBus.toStdString() + ".service";
    {
        // The switches in this case and in the bus start case differ in their first character and
        // in upper and lower case, as either a slash or a dash is accepted and case does not
        // matter. The process ends within its block, before the file is looked at.
        ConsoleProcess reg({"/regserver"}, {});
        ASSERT_TRUE(reg.Ended());
        EXPECT_EQ(reg.ExitCode(), 0);
    }
    EXPECT_EQ(testsupport::ReadFile(service), "[D-BUS Service]\nName=" + kBus.toStdString() + "\nExec=\"" +
                                                  testsupport::BinDir() + "/BrimquellPrinterServerConsole\" -Embedding\n");
    EXPECT_FALSE(NameOnBus()) << "no console runs after the switch";
    {
        ConsoleProcess unreg({"-UNREGSERVER"}, {});
        ASSERT_TRUE(unreg.Ended());
    }
    EXPECT_FALSE(std::filesystem::exists(service));

    auto first = Start();
    // The empty string stands for a start without arguments. Both kinds of second start have to
    // end while the first console holds the name.
    for (const char* arg : {"", "/RegServer"}) {
        ConsoleProcess second(arg[0] ? std::vector<std::string>{arg} : std::vector<std::string>{}, {});
        EXPECT_TRUE(second.Ended()) << "a second start ends: " << arg;
    }
    EXPECT_TRUE(first->IsRunning());
    // The file was removed by the unregister switch above, so it can only have been written by one
    // of the starts since then.
    EXPECT_TRUE(std::filesystem::exists(service)) << "written at each start";
}

TEST_F(Console, ClientsShareEventsAndHoldTheConsoleOpen)
{
    auto console = Start();
    testsupport::BusClient one(QStringLiteral("one"));
    testsupport::BusClient two(QStringLiteral("two"));
    // Each client makes its own reference and registers its own sink, so both must hear about a
    // job that only one of them submits.
    for (testsupport::BusClient* client : {&one, &two}) {
        ASSERT_TRUE(client->Listen(kPath, kInterface, QStringLiteral("JobStatus")));
        ASSERT_EQ(Call(*client, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(Call(*client, QStringLiteral("Advise")).type(), QDBusMessage::ReplyMessage);
    }
    // The second client now holds two references and the first one, three in all.
    ASSERT_EQ(Call(two, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
    // A BSP image of the first client's: both sinks hear "BSPOK".
    const QDBusMessage reply = Call(one, QStringLiteral("SubmitPrintJob"), {Bytes("BSP IMAGE"), 2});
    ASSERT_EQ(reply.arguments().value(0).toInt(), 1);
    for (testsupport::BusClient* client : {&one, &two}) {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return client->Received(QStringLiteral("JobStatus")).size() == 1; }));
        const QDBusMessage event = client->Received(QStringLiteral("JobStatus")).front();
        EXPECT_EQ(event.arguments().value(0).toInt(), 1);
        EXPECT_EQ(event.arguments().value(2).toByteArray(), QByteArray("BSPOK"));
    }
    // The first lets go, the second leaves the bus holding two references: the console ends.
    ASSERT_EQ(Call(one, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    // After the first client's Release two references remain. The pause gives the console time to
    // end if it wrongly took that as the last one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(console->IsRunning());
    // The second client drops off the bus without a Release. Both its references have to go with
    // it, or the console would stay open.
    two.Leave();
    EXPECT_TRUE(console->Ended());
}

TEST_F(Console, AnIndependentClientStartsTheConsoleThroughTheBus)
{
    {
        // Writes the service file that lets the bus find and start the program by name.
        ConsoleProcess reg({"-RegServer"}, {});
        ASSERT_TRUE(reg.Ended());
    }
    // A bus of its own that reads the service file: gdbus's first call starts the console and
    // is refused without AddRef; its AddRef and exit close the console again.
    const std::string bus = kBus.toStdString();
    // Ends with a dot, so that the script only has to append a method name.
    const std::string call = "gdbus call --session --dest " + bus + " --object-path " + kPath.toStdString() +
                             " --method " + kInterface.toStdString() + ".";
    // Each gdbus call is a client of its own that leaves the bus when it exits. ShowAbout comes
    // without a reference and fails with 1; AddRef succeeds with 0, and its reference goes when
    // that gdbus ends. The loop then asks up to 150 times, 0.1 s apart, whether the name still has
    // an owner, which does not start the console again.
    const std::string script =
        call + "ShowAbout 2>&1; echo \"refused=$?\"\n" + call + "AddRef >/dev/null 2>&1; echo \"held=$?\"\n" +
        "for i in $(seq 150); do\n"
        "  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.NameHasOwner " + bus + " | grep -q false && { echo gone; break; }\n"
        "  sleep 0.1\n"
        "done\n";
    // dbus-run-session gives the script a private bus and ends it when the script is done, so the
    // console on it is separate from the test's own session.
    const auto run = testsupport::RunProgram({"dbus-run-session", "--", "/bin/sh", "-c", script}, {},
                                             {"QT_QPA_PLATFORM=offscreen", "KAVLO_MESSAGEBOX_ANSWERS="});
    EXPECT_NE(run.out.find("BrimquellPrinterServerConsole.Error.NotCreated"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("refused=1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("held=0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("gone"), std::string::npos) << run.out;
}

TEST_F(Console, MissingLedgerOutputIsTold)
{
    // With this mode the peer leaves no output file, and the single answer is for the one box that
    // should follow.
    auto console = Start({1}, {{"LEDGER_MODE", "nooutput"}});
    testsupport::BusClient client(QStringLiteral("client"));
    ASSERT_EQ(Call(client, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
    Call(client, QStringLiteral("SubmitPrintJob"), {Bytes(testsupport::ReadFile(Fixture("three_by_three.xml"))), 1234});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return console->Boxes().size() == 1; }));
    // The path follows the message text directly. It ends in 1, the number of the first job of
    // this console.
    EXPECT_EQ(console->Boxes()[0], "1 无法读取PNR源文件" + JobFolder() + "/job.completed.1");
}

} // namespace
