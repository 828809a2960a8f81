// The ticketing data program as its own process: started bare, ended by SIGTERM, and started
// by the real print console on the test's bus for a job, the operator's keys played by the
// key script, the tickets printed by the console from the output it writes.
#include "LedgerTestSupport.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/Profile.h"
#include "support/BusClient.h"
#include "support/ProgramProcess.h"
#include "ticketdata/JobFile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QImage>
#include <QListWidget>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace {

using testsupport::BoxRecord;
using testsupport::ProgramProcess;
using testsupport::ProgramStart;

std::string Ledger()
{
    return testsupport::BinDir() + "/IssueLedger";
}

std::vector<std::string> BoxTexts(const ProgramProcess& program)
{
    std::vector<std::string> texts;
    for (const BoxRecord& box : program.BoxRecords()) {
        texts.push_back(box.text);
    }
    return texts;
}

TEST(LedgerProgram, StartedBarePrintsNothing)
{
    // The empty record of kind 0: every check that applies is told, then F6 ends the program.
    ProgramProcess ledger(ProgramStart{Ledger(), {}, {}, {1, 1, 1, 1, 1},
                                       {{"KAVLO_KEY_SCRIPT", "F5 F6"}, {"KAVLO_KEY_SCRIPT_GAP_MS", "300"}}});
    EXPECT_EQ(ledger.Wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(BoxTexts(ledger), (std::vector<std::string>{"出票时订座记录号不能空白", "没有选定出票旅客",
                                                          "出票时应该填写票价", "请检查航段信息"}));
}

TEST(LedgerProgram, SigtermClosesTheDialogWithoutOutput)
{
    ledgertest::WritePrintConfig();
    ticketdata::PnrRecord record = ledgertest::ReadyRecord(2);
    record.segments.clear();  // the first samples tell there are no segments: the dialog is up
    const std::string input = testsupport::TempRoot() + "/job.origin.3";
    const std::string output = testsupport::TempRoot() + "/job.completed.3";
    ASSERT_TRUE(ticketdata::WriteJobFile(input, record));
    ProgramProcess ledger(ProgramStart{Ledger(), ticketdata::LedgerArguments(3, input, output, 99), {}, {1}});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !ledger.BoxRecords().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(BoxTexts(ledger), std::vector<std::string>{"没有航段，无法生成票样"});
    ledger.Signal(SIGTERM);
    EXPECT_EQ(ledger.Wait(std::chrono::seconds(10)), 0);
    EXPECT_FALSE(std::filesystem::exists(output));
}

const QString kBus = QString::fromLatin1(ticketdata::kLedgerNotifyService);
const QString kPath = QStringLiteral("/BrimquellPrinterServer");
const QString kInterface = QStringLiteral("BrimquellPrinterServerConsole.IPrinterServer");

bool ConsoleOnBus()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kBus).value();
}

TEST(LedgerProgram, TheConsolePrintsWhatTheDialogHandsBackEachTimeItPrints)
{
    const std::string program = testsupport::UseTempProgramFolder();
    std::filesystem::create_symlink(Ledger(), program + "/IssueLedger");
    const std::string port = testsupport::TempRoot() + "/printer.out";
    testsupport::WriteFile(port, "");
    testsupport::WriteFile(PrintConfigPath(), "[PrintMode]\nMode=1\n[Printer]\nFormatFile=" + ledgertest::FormatFixture() +
                                                  "\nPort=TKT\nPrintOption=5000\n"
                                                  "[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567999\n"
                                                  "[Ports]\nTKT=" + port + "\n");
    // The console hands its environment to the program it starts: the key script reaches the
    // ticketing data program, which prints twice.
    ProgramProcess console(ProgramStart{testsupport::BinDir() + "/BrimquellPrinterServerConsole", {}, {}, {},
                                        {{"KAVLO_KEY_SCRIPT", "F5 F5"}, {"KAVLO_KEY_SCRIPT_GAP_MS", "1500"}},
                                        "console-boxes"});
    ASSERT_TRUE(testsupport::WaitUntil(ConsoleOnBus)) << "the console takes its bus name";

    testsupport::BusClient client(QStringLiteral("client"));
    ASSERT_TRUE(client.Listen(kPath, kInterface, QStringLiteral("JobStatus")));
    EXPECT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("Advise")).type(), QDBusMessage::ReplyMessage);
    const std::string xml = testsupport::ReadFile(testsupport::SourceDir() +
                                                  "/tests/ticketform/IssueLedger/fixtures/three_passengers_with_fare.xml");
    const QDBusMessage reply = client.Call(
        kBus, kPath, kInterface, QStringLiteral("SubmitPrintJob"),
        {QVariant::fromValue(QDBusVariant(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())))), 1234});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

    // Each print gives the console the job again: three passengers, two tickets each, twice.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client.Received(QStringLiteral("JobStatus")).size() == 6; },
                                       std::chrono::seconds(40)))
        << client.Received(QStringLiteral("JobStatus")).size();
    const std::string printed = testsupport::ReadFile(port);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 12);
    size_t at = 0;
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"ZHANG/SAN", "ZHANG/SAN", "LI/SI", "LI/SI", "WANG/WU", "WANG/WU"}) {
            at = printed.find(name, at);
            ASSERT_NE(at, std::string::npos) << name << " in round " << round;
            at += 1;
        }
    }
    EXPECT_TRUE(console.BoxRecords().empty());

    // The console's exit ends the program it started, which writes nothing more.
    EXPECT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(console.WaitEnded(std::chrono::seconds(20)));
}

// A three-passenger job as a new user meets it: the file the console writes, the dialog it
// opens. The picture is kept in the test's folder for a look.
class LedgerJob : public ledgertest::LedgerDialogTest {};

TEST_F(LedgerJob, AThreePassengerJobFromItsFileAsANewUserSeesIt)
{
    ticketdata::PnrRecord record = ledgertest::ReadyRecord(2);
    record.passengers = {{1, "ZHANG/SAN"}, {2, "LI/SI"}, {3, "WANG/WU"}};
    record.segments = {ledgertest::Segment("PEK", "SHA", "1504"), ledgertest::Segment("SHA", "CAN", "1505")};
    record.strEndorsement = platform::Utf8ToGbk("不得签转");
    const std::string input = testsupport::TempRoot() + "/job.origin.7";
    ASSERT_TRUE(ticketdata::WriteJobFile(input, record));
    const std::string bytes = testsupport::ReadFile(input);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    ticketdata::PnrRecord read;
    ASSERT_EQ(ticketdata::ReadJobFile(input, read), ticketdata::kJobFileRead);

    CSGInfopg& dialog = Open(read);
    auto* list = static_cast<QListWidget*>(dialog.GetDlgItem(CSGInfopg::IDC_PASSENGERS));
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    }
    EXPECT_EQ(Edit(CSGInfopg::IDC_ENDORSEMENT)->text(), QStringLiteral("不得签转"));
    EXPECT_EQ(Edit(CSGInfopg::IDC_PNR_NO)->text(), QStringLiteral("NX8Q2"));
    EXPECT_EQ(dialog.Samples().size(), 3u);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("本票打印"));

    const QImage picture = dialog.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 700);
    const char* keep = std::getenv("KAVLO_SCREENSHOT_DIR");
    picture.save(QString::fromStdString((keep ? std::string(keep) : testsupport::TempRoot()) + "/ledger-three.png"));
}

} // namespace
