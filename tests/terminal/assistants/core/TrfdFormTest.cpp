#include "terminal/assistants/core/TrfdForm.h"

#include <gtest/gtest.h>

namespace {

using namespace trfd;

// A blank host screen of `rows` lines of 80 cells with texts put at (row, column).
struct Screen {
    explicit Screen(size_t rows) : lines(rows, std::string(80, ' ')) {}
    Screen& Put(size_t row, size_t column, const std::string& text)
    {
        lines[row].replace(column, text.size(), text);
        return *this;
    }
    std::vector<std::string> lines;
};

TEST(FormFields, SeventySevenFieldsWithTheTaxSlotsInRows)
{
    const auto& map = FieldMap();
    ASSERT_EQ(map.size(), 77u);
    EXPECT_EQ(map.begin()->first, kFirstFieldId);
    EXPECT_EQ(map.rbegin()->first, kLastFieldId);
    // Slot 1 at row 11, slot 8 (second row, fourth place), slot 28 last.
    const auto place = [&](int id) {
        const FieldPos& p = map.at(id);
        return std::to_string(p.width) + "@" + std::to_string(p.row) + "," + std::to_string(p.column);
    };
    EXPECT_EQ(place(TaxFieldPairs()[0].code), "2@11,10");
    EXPECT_EQ(place(TaxFieldPairs()[0].amount), "9@11,13");
    EXPECT_EQ(place(TaxFieldPairs()[7].code), "2@12,61");
    EXPECT_EQ(place(TaxFieldPairs()[27].amount), "9@17,64");
    EXPECT_EQ(TaxFieldPairs()[27].amount, 5071);
    EXPECT_EQ(place(5011), "53@7,20");
    EXPECT_EQ(place(5078), "3@19,23");
    EXPECT_EQ(NextFieldId(5002), 5003);
    EXPECT_EQ(NextFieldId(5071), 5072);
    EXPECT_EQ(NextFieldId(5077), 5078);
    EXPECT_EQ(NextFieldId(5078), kNoField);
    // Every field but the taxes shows a record text of its own.
    DetrTicketInfo record;
    int own = 0;
    for (const auto& [id, pos] : map)
        own += RecordField(record, id) != nullptr;
    EXPECT_EQ(own, 77 - 2 * kTaxSlots);
}

TEST(FormScreen, AFullScreenFillsTheRecordAndEveryTaxSlot)
{
    Screen screen(24);
    screen.Put(5, 19, "999").Put(5, 38, "1234567890").Put(5, 51, "1234567").Put(5, 72, "12");
    screen.Put(6, 21, "1").Put(6, 39, "1000").Put(6, 49, "0200");
    screen.Put(7, 20, "ZHANG/SAN MR");
    screen.Put(8, 18, "1200.00___").Put(8, 44, "CASH").Put(8, 68, "CNY").Put(10, 72, "Y");
    for (int row = 11; row <= 17; ++row)
        for (int place = 0; place < 4; ++place) {
            const int slot = (row - 11) * 4 + place + 1;
            screen.Put(row, 10 + 17 * place, (slot < 10 ? "T" : "") + std::to_string(slot));
            screen.Put(row, 13 + 17 * place, std::to_string(slot * 10) + ".00");
        }
    screen.Put(19, 16, "3.00").Put(19, 23, "5").Put(19, 44, "20.00").Put(19, 58, "AB").Put(19, 61, "REMARK TEXT");
    screen.Put(20, 16, "1180.00").Put(20, 52, "4111111111111111");

    DetrTicketInfo record;
    record.taxes = {{"XX", "1"}};
    ParseFormScreen(screen.lines, record);
    EXPECT_EQ(record.airlineCode, "999");
    EXPECT_EQ(record.ticketNumber, "1234567890");
    EXPECT_EQ(record.ticketSuffix, "1234567");
    EXPECT_EQ(record.checkNumber, "12");
    EXPECT_EQ(record.conjunctionNumber, "1");
    EXPECT_EQ(record.coupon1, "1000");
    EXPECT_EQ(record.coupon2, "0200");
    EXPECT_EQ(record.coupon3, "    ");
    EXPECT_EQ(ShownValue(record.passengerName), "ZHANG/SAN MR");
    EXPECT_EQ(record.passengerName.size(), 53u);
    EXPECT_EQ(record.grossRefund, "1200.00___");
    EXPECT_EQ(record.paymentForm, "CASH    ");
    EXPECT_EQ(record.currencyCode, "CNY");
    EXPECT_EQ(record.eTicketFlag, "Y");
    ASSERT_EQ(record.taxes.size(), 28u);
    EXPECT_EQ(record.taxes[0].code, "T1");
    EXPECT_EQ(ShownValue(record.taxes[0].amount), "10.00");
    EXPECT_EQ(record.taxes[27].code, "28");
    EXPECT_EQ(ShownValue(record.taxes[27].amount), "280.00");
    EXPECT_EQ(ShownValue(record.commission), "3.00");
    EXPECT_EQ(ShownValue(record.commissionExtra), "5");
    EXPECT_EQ(ShownValue(record.otherDeduction), "20.00");
    EXPECT_EQ(record.remarkCode, "AB");
    EXPECT_EQ(ShownValue(record.remarkText), "REMARK TEXT");
    EXPECT_EQ(ShownValue(record.netRefund), "1180.00");
    EXPECT_EQ(ShownValue(record.creditCard), "4111111111111111");
}

TEST(FormScreen, FewerThanNineteenLinesReadNothingAndShortLinesGiveShortValues)
{
    DetrTicketInfo record;
    record.airlineCode = "KEEP";
    record.taxes = {{"CN", "50"}};
    ParseFormScreen(Screen(18).Put(5, 19, "999").lines, record);
    EXPECT_EQ(record.airlineCode, "KEEP");
    EXPECT_EQ(record.taxes.size(), 1u);

    Screen shortLines(19);
    shortLines.lines[5] = std::string(19, ' ') + "99";  // ends inside the airline field
    shortLines.lines[7] = "SHORT";                      // ends before the passenger field
    ParseFormScreen(shortLines.lines, record);
    EXPECT_EQ(record.airlineCode, "99");
    EXPECT_EQ(record.ticketNumber, "");
    EXPECT_EQ(record.passengerName, "");
    EXPECT_EQ(record.taxes.size(), 28u);
}

const char kDisplay[] =
    "Airline Code: 999   Ticket No.: 1234567890-1234567  Conjunction No.: 1\r\n"
    "Coupon No.: 1:1000 2:0200 3:0000 4:0000\r\n"
    "Passenger Name: ZHANG/SAN MR\r\n"
    "Gross Refund: 1200.00  Payment  Form: CASH  Currency  Code: CNY\r\n"
    "SN CD AMOUNT   ET-(Y/N): Y\r\n"
    "TAX: 1 CN 90.00 2 YQ 120.00\r\n"
    "Commitment: 3.00+5   Other Deduction: 20.00\r\n"
    "Net Refund: 1390.00   Credit Card: 4111\r\n"
    "CONFIRM REFUND (Y/N)\r\n"
    "\x10RFCF:999-1234567890/1390.00  \r\n";

TEST(RefundDisplay, EveryLabelFillsItsFieldAndTaxesAreAppended)
{
    DetrTicketInfo record;
    record.taxes = {{"XT", "5.00"}};
    record.confirmEntry = "OLD";
    ParseRefundDisplay(kDisplay, record);
    EXPECT_EQ(record.airlineCode, "999");
    EXPECT_EQ(record.ticketNumber, "1234567890");
    EXPECT_EQ(record.ticketSuffix, "1234567");
    EXPECT_EQ(record.conjunctionNumber, "1");
    EXPECT_EQ(record.coupon1, "1000");
    EXPECT_EQ(record.coupon2, "0200");
    EXPECT_EQ(record.coupon4, "0000");
    EXPECT_EQ(record.passengerName, "ZHANG/SAN MR");
    EXPECT_EQ(record.grossRefund, "1200.00");
    EXPECT_EQ(record.paymentForm, "CASH");
    EXPECT_EQ(record.currencyCode, "CNY");
    EXPECT_EQ(record.eTicketFlag, "Y");
    ASSERT_EQ(record.taxes.size(), 3u);
    EXPECT_EQ(record.taxes[0].code, "XT");
    EXPECT_EQ(record.taxes[1].code, "CN");
    EXPECT_EQ(record.taxes[1].amount, "90.00");
    EXPECT_EQ(record.taxes[2].code, "YQ");
    EXPECT_EQ(record.taxes[2].amount, "120.00");
    EXPECT_EQ(record.commission, "3.00");
    EXPECT_EQ(record.commissionExtra, "5");
    EXPECT_EQ(record.otherDeduction, "20.00");
    EXPECT_EQ(record.netRefund, "1390.00");
    EXPECT_EQ(record.creditCard, "4111");
    EXPECT_EQ(record.confirmEntry, "RFCF:999-1234567890/1390.00");
}

TEST(RefundDisplay, MissingLabelsGiveEmptyValuesAndAnIncompleteTaxGroupCounts)
{
    // No "Credit Card:": the net refund's successor is missing, so it is empty too.
    const std::string reply = "Airline Code: 781 Net Refund: 12.00 TAX: 1 CN 50.00 2 YQ Commitment: 3";
    EXPECT_EQ(GetLabelValue(reply, 0), "");  // "Ticket No.:" is not there
    EXPECT_EQ(GetLabelValue(reply, 13), "");
    EXPECT_EQ(GetLabelValue("", 15), "");
    EXPECT_EQ(GetLabelValue("CONFIRM REFUND  Y ", 15), "Y");
    DetrTicketInfo record;
    record.confirmEntry = "KEPT";
    ParseRefundDisplay(reply, record);
    EXPECT_EQ(record.airlineCode, "");
    ASSERT_EQ(record.taxes.size(), 2u);
    EXPECT_EQ(record.taxes[1].code, "YQ");
    EXPECT_EQ(record.taxes[1].amount, "");
    EXPECT_EQ(record.commission, "");  // no "+"
    EXPECT_EQ(record.confirmEntry, "KEPT");
}

TEST(FormTexts, ShownAndTypedForms)
{
    EXPECT_EQ(ShownValue("___"), "");
    EXPECT_EQ(ShownValue(" _ _ "), "");
    EXPECT_EQ(ShownValue("__12_3 _"), "12_3");
    EXPECT_EQ(FormEntryText("", 4), "____");
    EXPECT_EQ(FormEntryText(" ZHANG/SAN ", 53), "ZHANG/SAN" + std::string(44, '_'));
    EXPECT_EQ(FormEntryText("ABCDE", 3), "ABCDE");
    EXPECT_EQ(DefaultValue(5007), "0000");
    EXPECT_EQ(DefaultValue(5013), "CASH");
    EXPECT_EQ(DefaultValue(5014), "CNY");
    EXPECT_EQ(DefaultValue(5015), "Y");
    EXPECT_EQ(DefaultValue(5011), "");
}

TEST(FormTexts, TicketDataFromTheEntryDialog)
{
    DetrTicketInfo record;
    record.creditCard = "OLD";
    record.coupon1 = "1000";
    DetrTicketInfo entry;
    entry.passengerName = "LI/SI";
    entry.grossRefund = "800";
    entry.taxes = {{"CN", "50"}, {"YQ", "20"}};
    entry.airlineCode = "999";
    entry.ticketNumber = "1234567890";
    entry.commission = "3";
    entry.netRefund = "NOT TAKEN";
    LoadTicketData(record, entry);
    EXPECT_EQ(record.creditCard, "");
    EXPECT_EQ(record.coupon1, "");
    EXPECT_EQ(record.netRefund, "");
    EXPECT_EQ(record.passengerName, "LI/SI");
    EXPECT_EQ(record.taxes.size(), 2u);
    EXPECT_EQ(record.airlineCode + "-" + record.ticketNumber, "999-1234567890");
    EXPECT_EQ(record.commission, "3");
    EXPECT_EQ(record.conjunctionNumber, "1");
}

} // namespace
