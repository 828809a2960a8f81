// The print configuration library loaded by name: texts per (kind, airline), stock that
// survives a restart of the program, look-ups, file names and its dialog.
#include "outside/Config/ConfigLibrary.h"
#include "outside/Config/PrintConfigFile.h"

#include "platform/Profile.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

class Config : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_config.Load()) << m_config.module.Error(); }
    void Write(const std::string& utf8) { testsupport::WriteFile(PrintConfigPath(), platform::Utf8ToGbk(utf8)); }
    ConfigLibrary m_config;
};

TEST_F(Config, PrinterTextsComeFromTheMostSpecificSection)
{
    Write("[Printer]\nIATA=08300000\nAgent=代理\n[Printer.2]\nIATA=08322222\nPort=COM2\n"
          "[Printer.2.CA]\nOffice=PEK001\nPrintOption=700\n[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567899\n");
    PrinterConfig c{};
    ASSERT_EQ(m_config.getPrinterConfig(2, "ca", &c), 0);
    EXPECT_STREQ(c.szIata, "08322222");
    EXPECT_STREQ(c.szOffice, "PEK001");
    EXPECT_EQ(platform::GbkToUtf8(c.szAgent), "代理");
    EXPECT_STREQ(c.szPort, "COM2");
    EXPECT_EQ(c.nPrintOption, 700);
    EXPECT_EQ(c.nConvertOption, 5);
    EXPECT_STREQ(c.szTicketPrefix, "999");
    EXPECT_STREQ(c.szTicketSerial, "1234567890");
    // The same bytes where the callers read them.
    const auto* bytes = reinterpret_cast<const char*>(&c);
    EXPECT_STREQ(bytes + 300, "PEK001");
    EXPECT_STREQ(bytes + 1316, "COM2");
    EXPECT_STREQ(bytes + 600, "999");
    EXPECT_STREQ(bytes + 900, "1234567890");
    int option = 0;
    std::memcpy(&option, bytes + 1312, 4);
    EXPECT_EQ(option, 700);

    PrinterConfig other{};
    m_config.getPrinterConfig(3, "", &other);
    EXPECT_STREQ(other.szIata, "08300000");
    EXPECT_STREQ(other.szPort, "LPT1");
    EXPECT_EQ(other.nPrintOption, 5000);
    EXPECT_STREQ(other.szTicketSerial, "");

    PrintMode mode{};
    ASSERT_EQ(m_config.getPrintMode(&mode), 0);
    EXPECT_EQ(mode.nMode, 1);
    Write("[PrintMode]\nMode=2\nServer=10.0.0.5\n");
    m_config.getPrintMode(&mode);
    EXPECT_EQ(mode.nMode, 2);
    EXPECT_STREQ(mode.szServer, "10.0.0.5");
}

TEST_F(Config, StockIsReservedAdvancedAndSurvivesARestart)
{
    Write("[Stock.0.CA]\nPrefix=999\nNext=0000000098\nLast=0000000100\n");
    char first[100], last[100], prefix[100];
    ASSERT_EQ(m_config.allocateTktNo(0, "CA", 2, first, last, prefix), 0);
    EXPECT_STREQ(first, "0000000098");
    EXPECT_STREQ(last, "0000000099");
    EXPECT_STREQ(prefix, "999");
    EXPECT_NE(m_config.allocateTktNo(0, "CA", 4, first, last, prefix), 0);  // only 3 left
    EXPECT_NE(m_config.allocateTktNo(0, "MU", 1, first, last, prefix), 0);  // no stock
    EXPECT_EQ(m_config.advanceTktNo(0, "CA"), 0);
    EXPECT_EQ(m_config.advanceTktNo(0, "CA"), 0);

    // A new process reads what the last one left.
    const std::string script = "import sys\nprint(open(sys.argv[1],'rb').read().decode())";
    const auto run = testsupport::RunProgram({"python3", "-c", script, PrintConfigPath()});
    EXPECT_NE(run.out.find("Next=0000000100"), std::string::npos) << run.out;
    m_config.module.Free();
    ASSERT_TRUE(m_config.Load());
    ASSERT_EQ(m_config.allocateTktNo(0, "CA", 1, first, last, prefix), 0);
    EXPECT_STREQ(first, "0000000100");
    EXPECT_NE(m_config.allocateTktNo(0, "CA", 2, first, last, prefix), 0);
    EXPECT_EQ(m_config.advanceTktNo(0, "CA"), 0);
    EXPECT_NE(m_config.advanceTktNo(0, "CA"), 0);  // used up
    EXPECT_NE(m_config.allocateTktNo(0, "CA", 1, first, last, prefix), 0);
}

TEST_F(Config, ThreadsAdvanceEveryNumberOnce)
{
    Write("[Stock.3]\nPrefix=781\nNext=1000\nLast=9999\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 25; ++i) {
                m_config.advanceTktNo(3, "CA");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(platform::ReadProfileString("Stock.3", "Next", "", PrintConfigPath()), "1100");
}

TEST_F(Config, LookUpsAndFileNames)
{
    Write("[Airlines]\nCA=中国国际航空公司,999\n[Cities]\nPEK=北京,BEIJING\n"
          "[Printer.2]\nFormatFile=forms\\dom.xml\nPictureFile=/opt/pictures/dom.png\n");
    char out[100];
    EXPECT_EQ(m_config.findArilineInfo(1, "CA", 3, out), 0);
    EXPECT_EQ(platform::GbkToUtf8(out), "中国国际航空公司");
    EXPECT_EQ(m_config.findArilineInfo(1, "CA", 2, out), 0);
    EXPECT_STREQ(out, "999");
    EXPECT_NE(m_config.findArilineInfo(1, "ZZ", 3, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(m_config.findCityFullName("PEK", out, 1), 0);
    EXPECT_EQ(platform::GbkToUtf8(out), "北京");
    EXPECT_EQ(m_config.findCityFullName("PEK", out, 0), 0);
    EXPECT_STREQ(out, "BEIJING");
    EXPECT_EQ(std::string(m_config.getTicketFormatFileName(2, "CA")), PrintConfigFolder() + "/forms/dom.xml");
    EXPECT_EQ(std::string(m_config.getTicketPictureFileName(2, "")), "/opt/pictures/dom.png");
    EXPECT_EQ(std::string(m_config.getTicketFormatFileName(1, "CA")), "");
}

TEST_F(Config, DialogSavesModePrinterAndStock)
{
    Write("[Printer.0]\nIATA=1\n");
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto set = [dialog](const char* key, const QString& text) {
            auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(key));
            ASSERT_NE(edit, nullptr) << key;
            edit->setText(text);
        };
        dialog->findChild<QComboBox*>(QStringLiteral("Mode"))->setCurrentIndex(1);
        set("Server", QStringLiteral("10.1.1.1"));
        set("IATA", QStringLiteral("08399999"));
        set("Agent", QStringLiteral("王五"));
        set("Prefix", QStringLiteral("999"));
        set("Next", QStringLiteral("5000000000"));
        set("Last", QStringLiteral("5000000009"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(m_config.showConfigDlg(nullptr, 0, "CA", 1), 1);
    PrintMode mode{};
    m_config.getPrintMode(&mode);
    EXPECT_EQ(mode.nMode, 2);
    EXPECT_STREQ(mode.szServer, "10.1.1.1");
    PrinterConfig c{};
    m_config.getPrinterConfig(0, "CA", &c);
    EXPECT_STREQ(c.szIata, "08399999");
    EXPECT_EQ(platform::GbkToUtf8(c.szAgent), "王五");
    EXPECT_STREQ(c.szTicketSerial, "5000000000");
    EXPECT_EQ(platform::ReadProfileString("Printer.0", "IATA", "", PrintConfigPath()), "08399999");
    char first[100], last[100], prefix[100];
    EXPECT_EQ(m_config.allocateTktNo(0, "CA", 10, first, last, prefix), 0);

    int fromWorker = 0;
    std::thread([&] { fromWorker = m_config.showConfigDlg(nullptr, 0, "CA", 1); }).join();
    EXPECT_EQ(fromWorker, -1);

    // Without the stock shown there are no stock fields; cancel saves nothing.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("Next")), nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("IATA"))->setText(QStringLiteral("1"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(m_config.showConfigDlg(nullptr, 0, "CA", 0), 0);
    EXPECT_EQ(platform::ReadProfileString("Printer.0", "IATA", "", PrintConfigPath()), "08399999");
}

} // namespace
