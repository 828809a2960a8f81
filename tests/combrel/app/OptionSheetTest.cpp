// The settings sheet on real ini files: what the pages show, the range check, the restart
// message only for a real change, OK writing and posting 1028, Cancel writing nothing, the
// close box after "-s:", the itinerary page's languages and the agent dialog.
#include "CombrelTestSupport.h"

#include "combrel/app/CombrelMessages.h"
#include "combrel/app/OptionSheet.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace combreltest;

namespace {

// The frame side of the sheet: a message target that records what reaches it.
class FrameProbe {
public:
    // The handler captures this and writes to m_messages, so a probe must stay where it was built
    // and outlive its registration.
    FrameProbe()
    {
        m_target = platform::RegisterTarget(
            "CombrelFrameProbe",
            [this](uint32_t message, platform::WParam, platform::LParam) {
                m_messages.push_back(message);
                return platform::LResult(0);
            },
            m_dispatcher);
    }
    // Unregistering runs before the members are destroyed, so the target is taken off while the
    // dispatcher and the message list it uses still exist.
    ~FrameProbe() { platform::UnregisterTarget(m_target); }
    platform::TargetId Target() const { return m_target; }
    // Posted messages are still queued when a click returns. The event loop is run once first so
    // that they reach the handler, then a copy is given back. The list is never emptied, so a test
    // sees everything since its start.
    std::vector<uint32_t> Messages()
    {
        QCoreApplication::processEvents();
        return m_messages;
    }

private:
    // Declared ahead of the target because registration is handed this dispatcher.
    platform::QtDispatcher m_dispatcher;
    platform::TargetId m_target;
    std::vector<uint32_t> m_messages;
};

// The probe is declared before the sheet, so the sheet is destroyed first and the target id it was
// given stays registered for its whole life.
class Sheet : public testing::Test {
protected:
    // The language module has to be loaded before a sheet is made, since the tests compare its
    // captions with the Chinese texts.
    void SetUp() override
    {
        PlaceLanguageModules();
        platform::LoadLanguageModule("JourneyCn");
    }
    // Kept out of SetUp so that a test can write its ini file first and the new sheet shows those
    // values.
    void Make()
    {
        m_sheet = std::make_unique<COption>(m_probe.Target(), nullptr);
    }
    std::string Ini() const
    {
        const std::string path = combrel::ItineraryIniPath();
        return std::filesystem::exists(path) ? testsupport::ReadFile(path) : "<none>";
    }
    // The cast gives null for a control of another class. Click and Type check for that; tests
    // that use Edit and Combo directly rely on the id being right.
    static QLineEdit* Edit(QWidget* page, int id) { return qobject_cast<QLineEdit*>(platform::GetDlgItem(page, id)); }
    static QComboBox* Combo(QWidget* page, int id) { return qobject_cast<QComboBox*>(platform::GetDlgItem(page, id)); }
    static void Click(QWidget* page, int id)
    {
        auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(page, id));
        // A failed assertion leaves only this helper, not the test that called it, so the id is
        // printed to tell which click was lost.
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // Types into an edit and leaves it.
    static void Type(QWidget* page, int id, const QString& text)
    {
        QLineEdit* edit = Edit(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(text);
        // setText does not emit editingFinished, so the signal is sent by hand to act as the user
        // leaving the field; the range check hangs on it.
        emit edit->editingFinished();
    }

    FrameProbe m_probe;
    std::unique_ptr<COption> m_sheet;
};

TEST_F(Sheet, ShowsTheDefaultsWithoutAFile)
{
    Make();
    EXPECT_EQ(m_sheet->windowTitle().toStdString(), "综合设定");
    ASSERT_EQ(m_sheet->Tabs()->count(), 3);
    EXPECT_EQ(m_sheet->Tabs()->tabText(0).toStdString(), "报销凭证设置");
    EXPECT_EQ(m_sheet->Tabs()->tabText(2).toStdString(), "PNR系统选择");
    // The sheet has not been shown yet, so isVisible would be false for every page. isVisibleTo
    // asks whether the page would appear once its parent does.
    EXPECT_TRUE(m_sheet->ReceiptPage().isVisibleTo(m_sheet.get()));
    EXPECT_FALSE(m_sheet->ItinPage().isVisibleTo(m_sheet.get()));
    m_sheet->SelectTab(2);
    EXPECT_TRUE(m_sheet->SystemPage().isVisibleTo(m_sheet.get()));
    EXPECT_FALSE(m_sheet->ReceiptPage().isVisibleTo(m_sheet.get()));
    EXPECT_EQ(m_sheet->CurrentTab(), 2);

    CReceiptOption& r = m_sheet->ReceiptPage();
    EXPECT_TRUE(r.IsChecked(1003)) << "Kavlo print mode";
    EXPECT_TRUE(r.Item(1001)->isEnabled());
    EXPECT_FALSE(r.Item(1005)->isEnabled());
    EXPECT_TRUE(r.IsChecked(2001)) << "stand-alone";
    EXPECT_FALSE(r.Item(2000)->isEnabled());
    EXPECT_FALSE(r.Item(1011)->isEnabled());
    EXPECT_EQ(Combo(&r, 1001)->count(), 13);
    EXPECT_EQ(Combo(&r, 1001)->itemText(9).toStdString(), "COM1");
    EXPECT_EQ(Combo(&r, 1002)->count(), 11);
    EXPECT_EQ(Combo(&r, 1002)->currentText().toStdString(), "Undefined");
    EXPECT_EQ(Combo(&r, 1001)->currentIndex(), -1) << "the port \"0\" is none of the list";
    EXPECT_EQ(Combo(&r, 1005)->count(), static_cast<int>(platform::PrinterNames().size()));
    EXPECT_EQ(Edit(&r, 1006)->maxLength(), 10);
    EXPECT_EQ(r.ItemText(1006), "0");
    EXPECT_TRUE(m_sheet->SystemPage().IsChecked(1022)) << "system B";
    EXPECT_EQ(Ini(), "<none>") << "showing writes nothing";
}

TEST_F(Sheet, ShowsWhatTheFileHolds)
{
    // PRINTTYPE is a position in the list and not the number in the caption: 5 selects the entry
    // "Type 8(BSP)", and the saving test below picks position 2 and finds PRINTTYPE=2 in the file.
    WriteIni("[RECEIPT]\r\nPRINTMODE=1\r\nPRINTTYPE=5\r\nPRINTPORT=COM2\r\nRUNMODE=2\r\nRECEIPTSERVERPORT=5888\r\n"
             "RECEIPTNOSTART=0000000100\r\nPRINTADJUST=2\r\n[PNR]\r\nPNRSYSTEM=C3\r\n");
    Make();
    CReceiptOption& r = m_sheet->ReceiptPage();
    EXPECT_TRUE(r.IsChecked(1004));
    EXPECT_FALSE(r.Item(1001)->isEnabled());
    EXPECT_TRUE(r.Item(1005)->isEnabled());
    EXPECT_EQ(Combo(&r, 1001)->currentText().toStdString(), "COM2");
    EXPECT_EQ(Combo(&r, 1002)->currentText().toStdString(), "Type 8(BSP)");
    EXPECT_TRUE(r.IsChecked(2003));
    // Server mode opens the port field 1011 but leaves the server address 2000 disabled; in
    // stand-alone mode both are disabled.
    EXPECT_FALSE(r.Item(2000)->isEnabled());
    EXPECT_TRUE(r.Item(1011)->isEnabled());
    EXPECT_EQ(r.ItemText(1011), "5888");
    EXPECT_EQ(r.ItemText(1006), "0000000100");
    EXPECT_EQ(r.ItemText(1009), "2");
    EXPECT_TRUE(m_sheet->SystemPage().IsChecked(1023));
}

TEST_F(Sheet, RangeCheckOnLeavingANumberEdit)
{
    Make();
    CReceiptOption& r = m_sheet->ReceiptPage();
    // These two are set without leaving the field, so no check runs until 1008 is left. The end 50
    // lies below the start 100 and becomes 101, one past the start; the next number 200 is then
    // beyond that end and is brought down to 101. The start is kept.
    Edit(&r, 1006)->setText("0000000100");
    Edit(&r, 1007)->setText("0000000050");
    Type(&r, 1008, "0000000200");
    EXPECT_EQ(r.ItemText(1006), "0000000100");
    EXPECT_EQ(r.ItemText(1007), "0000000101");
    EXPECT_EQ(r.ItemText(1008), "0000000101");
    // A short number is filled up with leading zeros to the ten digits the field can hold: "5"
    // becomes "0000000005".
    Type(&r, 1006, "5");
    EXPECT_EQ(r.ItemText(1006), "0000000005");
}

// One way of changing the run mode: the starting ini text, the buttons clicked in order, and
// whether OK must then announce a restart.
struct RunModeCase {
    const char* name;
    const char* ini;
    std::vector<int> clicks;
    const char* address; // typed and left, or nullptr
    bool restartMessage;
};

// Sheet already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RunModeChange : public Sheet, public testing::WithParamInterface<RunModeCase> {};

TEST_P(RunModeChange, RestartMessageOnlyForARealChange)
{
    const RunModeCase& c = GetParam();
    WriteIni(c.ini);
    Make();
    CReceiptOption& r = m_sheet->ReceiptPage();
    for (int id : c.clicks) {
        Click(&r, id);
    }
    if (c.address) {
        Type(&r, 2000, c.address);
    }
    // The answer is set up before OK is clicked because the box comes up inside that click. In the
    // cases without a message it is simply left over.
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    // The sheet is shown so that finding it hidden afterwards proves that OK closed it.
    m_sheet->show();
    Click(m_sheet.get(), 1); // OK
    if (c.restartMessage) {
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, platform::LoadString(61462));
        EXPECT_EQ(boxes.Shown()[0].flags, platform::MB_OK);
    } else {
        EXPECT_TRUE(boxes.Shown().empty());
    }
    EXPECT_FALSE(m_sheet->isVisible());
    // The frame is told once in every case, even when nothing was changed; only the restart
    // message depends on a change.
    EXPECT_EQ(m_probe.Messages(), std::vector<uint32_t>{1028});
}

// What counts is the state at OK against the file, not the clicks on the way. ClientAndBack goes
// 2002 then 2001 and ends in the stand-alone mode it began with, so no message; SameServerAddress
// types the stored address again, also no message. In client mode a new address alone is enough
// for one.
INSTANTIATE_TEST_SUITE_P(Sheet, RunModeChange,
    testing::Values(
        RunModeCase{"NothingChanged", "", {}, nullptr, false},
        RunModeCase{"ClientAndBack", "", {2002, 2001}, nullptr, false},
        RunModeCase{"ToClient", "", {2002}, nullptr, true},
        RunModeCase{"ToServer", "", {2003}, nullptr, true},
        RunModeCase{"ServerAgain", "[RECEIPT]\r\nRUNMODE=2\r\n", {2001, 2003}, nullptr, false},
        RunModeCase{"NewServerAddress", "[RECEIPT]\r\nRUNMODE=1\r\nRECEIPTSERVERIP=10.0.0.1\r\n", {}, "10.0.0.2", true},
        RunModeCase{"SameServerAddress", "[RECEIPT]\r\nRUNMODE=1\r\nRECEIPTSERVERIP=10.0.0.1\r\n", {}, "10.0.0.1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sheet, OkWritesEveryPageAndCancelNothing)
{
    // A comment line and a key that no page shows: both have to survive saving.
    const std::string original = "; the user's own line\r\n[RECEIPT]\r\nTESTTICKET=T\r\n";
    WriteIni(original);
    Make();
    CReceiptOption& r = m_sheet->ReceiptPage();
    Click(&r, 1004);
    Combo(&r, 1002)->setCurrentIndex(2);
    // Qt emits activated only for a choice made by the user, so setting the index in code must be
    // followed by the signal for the page to take it as one.
    emit Combo(&r, 1002)->activated(2);
    Edit(&r, 1006)->setText("0000000001");
    Edit(&r, 1007)->setText("0000000009");
    Edit(&r, 1008)->setText("0000000003");
    Click(&m_sheet->SystemPage(), 1023);
    Click(&m_sheet->ItinPage(), 1013); // fares off

    // Cancel: nothing written, the controls come back from the file.
    m_sheet->show();
    Click(m_sheet.get(), 2);
    EXPECT_EQ(Ini(), original);
    EXPECT_TRUE(r.IsChecked(1003));
    EXPECT_EQ(r.ItemText(1006), "0");
    EXPECT_TRUE(m_sheet->SystemPage().IsChecked(1022));
    EXPECT_TRUE(m_sheet->ItinPage().IsChecked(1013));
    EXPECT_TRUE(m_probe.Messages().empty());

    // Cancel threw the first round of changes away, so they are all made again before OK.
    Click(&r, 1004);
    Combo(&r, 1002)->setCurrentIndex(2);
    emit Combo(&r, 1002)->activated(2);
    Edit(&r, 1006)->setText("0000000001");
    Edit(&r, 1007)->setText("0000000009");
    Edit(&r, 1008)->setText("0000000003");
    Click(&m_sheet->SystemPage(), 1023);
    Click(&m_sheet->ItinPage(), 1013);
    m_sheet->show();
    Click(m_sheet.get(), 1);
    // The old text stays in front untouched. RECEIPT is its last section, so the new receipt keys
    // follow TESTTICKET directly and the other sections come after them. Settings nobody touched
    // are written too, with the values shown, such as PRINTPORT=0.
    EXPECT_EQ(Ini(), original.substr(0, original.size()) +
                         "PRINTMODE=1\r\nPRINTTYPE=2\r\nRUNMODE=0\r\nPRINTADJUST=0\r\nPRINTPORT=0\r\nPRINTWINNAME=0\r\n"
                         "RECEIPTNOSTART=0000000001\r\nRECEIPTNOEND=0000000009\r\nRECEIPTNONEXT=0000000003\r\n"
                         "RECEIPTSERVERIP=0\r\nRECEIPTSERVERPORT=0\r\n"
                         "[LANGUAGE]\r\nSELECT_LANGUAGE=CHS\r\n[TEMPLATE]\r\nSELECT_TEMPLATE=STD\r\n"
                         "[ITINERARY]\r\nFARESHOW=0\r\nLOCALINFOSHOW=0\r\nSENDMAIL=0\r\n[PNR]\r\nPNRSYSTEM=C3\r\n");
    // One message for the whole sheet, not one for each page, and still none from the Cancel
    // before it.
    EXPECT_EQ(m_probe.Messages(), std::vector<uint32_t>{1028});
}

TEST_F(Sheet, CloseBoxEndsTheProgramOnlyAfterTheSettingsCommand)
{
    Make();
    m_sheet->show();
    m_sheet->close();
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_TRUE(m_probe.Messages().empty()) << "a plain close box is Cancel";

    m_sheet->SetExitOnClose(true);
    m_sheet->show();
    // Cancel leaves the mark set: the next close box sends WM_CLOSE without SetExitOnClose being
    // called again.
    Click(m_sheet.get(), 2);
    EXPECT_TRUE(m_probe.Messages().empty()) << "Cancel does not end the program";
    m_sheet->show();
    m_sheet->close();
    EXPECT_EQ(m_probe.Messages(), std::vector<uint32_t>{0x0010}) << "WM_CLOSE to the frame";

    m_sheet->show();
    m_sheet->close();
    // The probe keeps old messages, so a size still at 1 means that the second close sent nothing.
    EXPECT_EQ(m_probe.Messages().size(), 1u) << "the mark was cleared";
}

TEST_F(Sheet, ItineraryPageOffersLanguagesByInterface)
{
    // No language or template is selected here, so the page has to fall back on its defaults. The
    // code XX is one the program has no caption for.
    WriteIni("[LANGUAGE]\r\nLANGUAGE1=English,ENG\r\nLANGUAGE2=Chinese,CHS\r\nLANGUAGE3=Odd,XX\r\n"
             "[TEMPLATE]\r\nTEMPLATE1=Standard,STD\r\nTEMPLATE2=Air,CA\r\n[ITINERARY]\r\nLOCALINFOSHOW=1\r\n");
    Make();
    CItinOption& page = m_sheet->ItinPage();
    QComboBox* languages = Combo(&page, 1014);
    ASSERT_EQ(languages->count(), 3);
    // The captions come in the interface language and are not the names written in the file, so
    // "English,ENG" is listed as 英文.
    EXPECT_EQ(languages->itemText(0).toStdString(), "英文");
    EXPECT_EQ(languages->itemText(1).toStdString(), "中文");
    EXPECT_EQ(languages->itemText(2).toStdString(), "未知") << "string 169";
    EXPECT_EQ(languages->currentText().toStdString(), "中文");
    EXPECT_EQ(Combo(&page, 1015)->currentText().toStdString(), "标准");
    EXPECT_TRUE(page.Item(1021)->isEnabled()) << "local agent info on";
    // Control ids are looked up within one page: 1005 is a button here but a combo box on the
    // receipt page.
    Click(&page, 1005);
    EXPECT_FALSE(page.Item(1021)->isEnabled());
    languages->setCurrentIndex(0);
    emit languages->activated(0);
    EXPECT_EQ(page.Values().languageCode, "ENG");

    // Changing the interface language does not touch a page already built; ResetControls has to
    // fill it again. The combo box itself is kept, so the pointer stays good.
    combrel::SetLanguageValue(2);
    page.ResetControls();
    ASSERT_EQ(languages->count(), 1) << "the English interface offers English only";
    EXPECT_EQ(languages->itemText(0).toStdString(), "英文");
    EXPECT_EQ(page.Values().languageCode, "ENG") << "the English default";
}

TEST_F(Sheet, AgentDialogDefaultsRemarksAndCancel)
{
    Make();
    CAgentOption& agent = m_sheet->ItinPage().AgentDialog();
    agent.SetLanguage("");
    // Called directly, this fills the fields without opening the dialog, so the defaults can be
    // read at once.
    agent.OnInitDialog();
    EXPECT_EQ(agent.ItemText(2005), "CHS");
    EXPECT_EQ(agent.ItemText(2004), "CHS");
    EXPECT_EQ(agent.ItemText(1017), "CHS");
    EXPECT_EQ(agent.ItemText(1018), "110");
    EXPECT_EQ(agent.ItemText(1019), "119");
    EXPECT_EQ(agent.ItemText(1020), "CHS");
    EXPECT_EQ(agent.ItemText(1012), "CHS");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(agent.Item(1020))->isReadOnly());

    // Cancel writes nothing.
    QTimer::singleShot(0, &agent, [&] { Click(&agent, 2); });
    EXPECT_EQ(agent.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(Ini(), "<none>");

    agent.SetLanguage("ENG");
    // The fields are typed from inside the loop too, once the dialog is up, so that its opening
    // cannot overwrite them.
    QTimer::singleShot(0, &agent, [&] {
        qobject_cast<QLineEdit*>(agent.Item(2004))->setText(QStringLiteral("Brimquell Travel"));
        qobject_cast<QPlainTextEdit*>(agent.Item(1012))->setPlainText(QStringLiteral("one\ntwo\nthree"));
        Click(&agent, 1);
    });
    EXPECT_EQ(agent.DoModal(), platform::IDOK);
    // The language code is put in front of each key. Line breaks in the remarks are stored as
    // <BR/>, since an ini value is a single line. The fields left alone are saved with the
    // defaults they showed.
    EXPECT_EQ(Ini(), "[AGENTINFO]\r\nENGNAME=Brimquell Travel\r\nENGADDRESS=CHS\r\nENGPHONE=110\r\nENGFAX=119\r\n"
                     "ENGICONPATH=CHS\r\nENGREMARKS=one<BR/>two<BR/>three\r\n");
    // Filling the dialog again turns each <BR/> back into a line break.
    agent.OnInitDialog();
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(agent.Item(1012))->toPlainText().toStdString(), "one\ntwo\nthree");
    EXPECT_EQ(agent.GetValues()[6], "ENG");
}

} // namespace
