/*
 * Gives a dialog test a known starting point and a record of what the dialog did. SetUp writes the
 * print configuration and installs the beep sink; Open then builds the dialog on a record and
 * wires in the job and the notifier before it initialises; the tests read boxes, beeps and notices
 * back from the fixture. The record builders and the configuration have to agree: the configured
 * stocks are for carrier CA and kinds 0 and 2.
 */
#pragma once
// What the ticketing data program's tests share: a print configuration whose format puts two
// segments on a ticket and a CA stock, and the ticket data dialog opened offscreen on a record
// with message boxes answered, beeps and notices to the console recorded.

#include "outside/Config/PrintConfigFile.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"
#include "ticketform/IssueLedger/SGInfopg.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ledgertest {

inline std::string FormatFixture()
{
    return testsupport::SourceDir() + "/tests/printserver/common/fixtures/two_per_ticket.xml";
}

inline void WritePrintConfig()
{
    // The whole text is converted at once because the place name is not ASCII. Kind 2 starts at
    // 999-1234567890 and kind 0 at 999-5550000001, so a ticket number shows which stock it came
    // from.
    testsupport::WriteFile(PrintConfigPath(),
                           platform::Utf8ToGbk("[PrintMode]\nMode=1\n[Printer]\nIATA=08312345\nIssuePlace=北京\nOffice=PEK123\n"
                                               "Device=7\nAgent=4411\nFormatFile=" + FormatFixture() +
                                               "\n[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567999\n"
                                               "[Stock.0.CA]\nPrefix=999\nNext=5550000001\nLast=5550000099\n"));
}

inline ticketdata::SegmentRecord Segment(const char* origin, const char* dest, const char* flight)
{
    ticketdata::SegmentRecord s;
    s.strOrigin = origin;
    s.strDest = dest;
    s.strCarrier = "CA";
    s.strFlight = flight;
    s.strClass = "Y";
    s.strDate = "12MAR";
    s.strStatus = "OK";
    return s;
}

// A job ready to print for its kind: booking reference, one passenger, a fare, a sell flag.
inline ticketdata::PnrRecord ReadyRecord(int kind)
{
    ticketdata::PnrRecord record;
    record.nValid = 1;
    record.nKind = kind;
    record.nJob = 7;
    record.strPnrNo = "NX8Q2";
    record.strSellFlag = "SITI";
    record.fare.strFare = "CNY1130.00";
    record.passengers = {{1, "ZHANG/SAN"}};
    record.segments = {Segment("PEK", "SHA", "1504")};
    return record;
}

class LedgerDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        WritePrintConfig();
        platform::SetBeepSink([this](unsigned hz, unsigned ms) { m_beeps.emplace_back(hz, ms); });
        m_job.nJob = 7;
        m_job.strOutputPath = testsupport::TempRoot() + "/job.completed.7";
        m_job.nNotifyToken = 4242;
    }
    void TearDown() override
    {
        // The dialog has to go first: its notifier writes to m_notices, and that member and
        // m_beeps are declared after m_dialog, so they would otherwise be destroyed before it.
        m_dialog.reset();
        platform::SetBeepSink({});
    }

    // The returned reference lasts until the next Open or TearDown, which destroy the dialog. A
    // message box can already appear in here, so a test that expects one queues its answer before
    // the call; changes to m_job have to come first as well.
    CSGInfopg& Open(const ticketdata::PnrRecord& record)
    {
        m_dialog = std::make_unique<CSGInfopg>(nullptr, record.nKind, std::string());
        m_dialog->SetRecord(record);
        m_dialog->SetJob(m_job);
        m_dialog->SetNotifier([this](uint32_t token, int job) { m_notices.emplace_back(token, job); });
        m_dialog->OnInitDialog();
        m_dialog->show();
        QApplication::processEvents();
        return *m_dialog;
    }

    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(m_dialog->GetDlgItem(id)); }
    std::string Text(int id) const { return platform::QStringToGbk(Edit(id)->text()); }
    // The boxes hold GBK text, converted here so that tests can compare with UTF-8 literals. The
    // list grows over the whole test, including boxes shown during Open.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes.Shown()) {
            texts.push_back(platform::GbkToUtf8(box.text));
        }
        return texts;
    }

    platform::MessageBoxScript m_boxes;
    ticketdata::LedgerCommandLine m_job;
    std::unique_ptr<CSGInfopg> m_dialog;
    std::vector<std::pair<unsigned, unsigned>> m_beeps;
    std::vector<std::pair<uint32_t, int>> m_notices;
};

} // namespace ledgertest
