/*
 * Maps the refund form's control ids to cells of the host's screen and moves ticket data between
 * host text and DetrTicketInfo. There are two ways in: ParseFormScreen cuts fields by row and
 * column from the field map, while ParseRefundDisplay cuts them by the text between neighbouring
 * labels. LoadTicketData instead starts a fresh record from the entry dialog's data. Ids, label
 * order and tax slot order are shared between the tables and the parsers, so they must be changed
 * together.
 */
#include "terminal/assistants/core/TrfdForm.h"

#include "terminal/assistants/core/TrfdEntry.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>

namespace trfd {

namespace {

std::string Trimmed(std::string_view text)
{
    std::string copy(text);
    TrimBoth(copy);
    return copy;
}

// Parts cut at any of `delimiters`, empty parts dropped, not trimmed.
std::vector<std::string> Parts(std::string_view text, std::string_view delimiters)
{
    return CutText(text, delimiters, false);
}

std::map<int, FieldPos> MakeFieldMap()
{
    // Each entry is width, row, column: 5003 is 10 wide at row 5, column 38. These 21 fields and
    // the 56 tax fields below make up the 77.
    std::map<int, FieldPos> map = {
        {5002, {3, 5, 19}},  {5003, {10, 5, 38}}, {5004, {7, 5, 51}},  {5005, {2, 5, 72}},
        {5006, {1, 6, 21}},  {5007, {4, 6, 39}},  {5008, {4, 6, 49}},  {5009, {4, 6, 59}},
        {5010, {4, 6, 69}},  {5011, {53, 7, 20}}, {5012, {10, 8, 18}}, {5013, {8, 8, 44}},
        {5014, {3, 8, 68}},  {5015, {1, 10, 72}}, {5072, {5, 19, 16}}, {5078, {3, 19, 23}},
        {5073, {9, 19, 44}}, {5074, {2, 19, 58}}, {5075, {12, 19, 61}}, {5076, {11, 20, 16}},
        {5077, {21, 20, 52}},
    };
    static constexpr int kCodeColumns[4] = {10, 27, 44, 61};
    // Four slots share a row, and each takes two ids. Slot 1 gives 5016 and 5017 in row 11 at
    // columns 10 and 13; slot 28 gives 5070 and 5071 in row 17 at columns 61 and 64.
    for (int slot = 1; slot <= kTaxSlots; ++slot) {
        const int row = 11 + (slot - 1) / 4;
        const int place = (slot - 1) % 4;
        map[5014 + 2 * slot] = {2, row, kCodeColumns[place]};
        map[5015 + 2 * slot] = {9, row, kCodeColumns[place] + 3};
    }
    return map;
}

} // namespace

const std::map<int, FieldPos>& FieldMap()
{
    static const std::map<int, FieldPos> map = MakeFieldMap();
    return map;
}

const std::array<TaxFieldPair, kTaxSlots>& TaxFieldPairs()
{
    // Uses the same id formula as MakeFieldMap. ParseFormScreen looks these ids up with at(),
    // which throws if the two ever differ.
    static const std::array<TaxFieldPair, kTaxSlots> pairs = [] {
        std::array<TaxFieldPair, kTaxSlots> made{};
        for (int slot = 1; slot <= kTaxSlots; ++slot)
            made[static_cast<size_t>(slot - 1)] = {5014 + 2 * slot, 5015 + 2 * slot};
        return made;
    }();
    return pairs;
}

const std::array<std::string_view, 16>& FormLabels()
{
    // The order carries meaning: GetLabelValue ends a value at the next entry, and
    // ParseRefundDisplay indexes the array by position. The double blanks inside some labels are
    // part of the text searched for.
    static constexpr std::array<std::string_view, 16> labels = {
        "Airline Code:", "Ticket No.:",     "Conjunction No.:", "Coupon No.:",
        "Passenger Name:", "Gross Refund:", "Payment  Form:",   "Currency  Code:",
        "SN CD AMOUNT",  "ET-(Y/N):",       "TAX:",             "Commitment:",
        "Other Deduction:", "Net Refund:",  "Credit Card:",     "CONFIRM REFUND",
    };
    return labels;
}

// The pointer leads into the caller's record and is valid only as long as that record. Callers
// must allow for null, which tax ids get because their values live in the taxes list.
std::string* RecordField(DetrTicketInfo& record, int controlId)
{
    switch (controlId) {
    case 5002: return &record.airlineCode;
    case 5003: return &record.ticketNumber;
    case 5004: return &record.ticketSuffix;
    case 5005: return &record.checkNumber;
    case 5006: return &record.conjunctionNumber;
    case 5007: return &record.coupon1;
    case 5008: return &record.coupon2;
    case 5009: return &record.coupon3;
    case 5010: return &record.coupon4;
    case 5011: return &record.passengerName;
    case 5012: return &record.grossRefund;
    case 5013: return &record.paymentForm;
    case 5014: return &record.currencyCode;
    case 5015: return &record.eTicketFlag;
    case 5072: return &record.commission;
    case 5073: return &record.otherDeduction;
    case 5074: return &record.remarkCode;
    case 5075: return &record.remarkText;
    case 5076: return &record.netRefund;
    case 5077: return &record.creditCard;
    case 5078: return &record.commissionExtra;
    default: return nullptr;
    }
}

std::string DefaultValue(int controlId)
{
    switch (controlId) {
    case 5007:
    case 5008:
    case 5009:
    case 5010: return "0000";
    case 5013: return "CASH";
    case 5014: return "CNY";
    case 5015: return "Y";
    default: return {};
    }
}

int NextFieldId(int controlId)
{
    const auto& map = FieldMap();
    // upper_bound finds the first greater id, so the given id need not be a field itself: 5000
    // leads to 5002, 5071 to 5072, and 5078 to kNoField.
    const auto next = map.upper_bound(controlId);
    return next == map.end() ? kNoField : next->first;
}

void ParseFormScreen(const std::vector<std::string>& lines, DetrTicketInfo& record)
{
    // Returns before anything is touched, so a short screen leaves the earlier record whole, taxes
    // included.
    if (lines.size() < 19)
        return;
    // The tax rows below append, so a second reading would double the list without this.
    record.taxes.clear();
    const auto cut = [](const std::string& line, const FieldPos& pos) {
        // substr throws when its start lies beyond the end, so a line that stops before the column
        // gives an empty text instead. A line ending inside the field gives the part that is
        // there.
        if (static_cast<size_t>(pos.column) >= line.size())
            return std::string();
        return line.substr(static_cast<size_t>(pos.column), static_cast<size_t>(pos.width));
    };
    const auto& map = FieldMap();
    // No field lies above row 5. Fields on rows past the last line keep their earlier values.
    for (size_t row = 5; row < lines.size(); ++row) {
        const std::string& line = lines[row];
        if (row >= 11 && row <= 17) {
            // Row 12 gives first = 4 and so reads indexes 4 to 7, which are slots 5 to 8. Blank
            // slots are stored too, so 28 entries result and an entry's index is always its slot
            // number less one.
            const size_t first = (row - 11) * 4;
            for (size_t slot = first; slot < first + 4; ++slot) {
                const TaxFieldPair& pair = TaxFieldPairs()[slot];
                record.taxes.push_back({cut(line, map.at(pair.code)), cut(line, map.at(pair.amount))});
            }
            continue;
        }
        for (const auto& [id, pos] : map) {
            if (static_cast<size_t>(pos.row) != row)
                continue;
            if (std::string* field = RecordField(record, id))
                *field = cut(line, pos);
        }
    }
}

std::string GetLabelValue(std::string_view reply, size_t labelIndex)
{
    const auto& labels = FormLabels();
    if (reply.empty() || labelIndex >= labels.size())
        return {};
    // Finds the label's first occurrence in the reply; the successor is then searched for only
    // behind it. "Airline Code: 781 Ticket No.:" gives "781" for index 0.
    const size_t at = reply.find(labels[labelIndex]);
    if (at == std::string_view::npos)
        return {};
    const size_t begin = at + labels[labelIndex].size();
    size_t end = reply.size();
    if (labelIndex + 1 < labels.size()) {
        end = reply.find(labels[labelIndex + 1], begin);
        if (end == std::string_view::npos)
            return {};
    }
    return Trimmed(reply.substr(begin, end - begin));
}

void ParseRefundDisplay(std::string_view reply, DetrTicketInfo& record)
{
    // The values are indexes into FormLabels, so the order here must match that array entry for
    // entry.
    enum Label : size_t {
        kAirline, kTicket, kConjunction, kCoupon, kPassenger, kGross, kPayment, kCurrency,
        kTaxHeader, kETicket, kTax, kCommitment, kOtherDeduction, kNetRefund, kCreditCard, kConfirm,
    };
    const auto value = [reply](Label label) { return GetLabelValue(reply, label); };

    record.airlineCode = value(kAirline);
    // "1234567890-12" gives number "1234567890" and suffix "12". With fewer than two parts both
    // fields keep their earlier values.
    if (const auto parts = Parts(value(kTicket), "-"); parts.size() >= 2) {
        record.ticketNumber = Trimmed(parts[0]);
        record.ticketSuffix = Trimmed(parts[1]);
    }
    record.conjunctionNumber = value(kConjunction);
    // Needs at least four parts, each cut behind its colon: "1:1000 2:0000 3:0000 4:0000" sets
    // coupon1 to "1000". A part without a colon leaves its coupon unchanged.
    if (const auto parts = Parts(value(kCoupon), " "); parts.size() > 3) {
        std::string* coupons[4] = {&record.coupon1, &record.coupon2, &record.coupon3, &record.coupon4};
        for (size_t i = 0; i < 4; ++i) {
            const size_t colon = parts[i].find(':');
            if (colon != std::string::npos)
                *coupons[i] = parts[i].substr(colon + 1);
        }
    }
    record.passengerName = value(kPassenger);
    record.grossRefund = value(kGross);
    record.paymentForm = value(kPayment);
    record.currencyCode = value(kCurrency);
    record.eTicketFlag = value(kETicket);
    const auto taxParts = Parts(value(kTax), " ");
    // Parts are taken in threes and the first of each is skipped: "1 CN 50.00 2 YQ 120.00" gives
    // CN with 50.00 and YQ with 120.00. An incomplete last group still adds an item, with the
    // missing texts empty. The list is not cleared first, so entries already in the record stay in
    // front.
    for (size_t group = 0; group < taxParts.size(); group += 3) {
        TaxItem item;
        if (group + 1 < taxParts.size())
            item.code = Trimmed(taxParts[group + 1]);
        if (group + 2 < taxParts.size())
            item.amount = Trimmed(taxParts[group + 2]);
        record.taxes.push_back(std::move(item));
    }
    // Without a "+" between two non-empty parts, both commission fields keep what they held.
    if (const auto parts = Parts(value(kCommitment), "+"); parts.size() >= 2) {
        record.commission = parts[0];
        record.commissionExtra = parts[1];
    }
    record.otherDeduction = value(kOtherDeduction);
    record.netRefund = value(kNetRefund);
    record.creditCard = value(kCreditCard);
    const size_t confirm = reply.find("\x10RFCF:");
    // The +1 steps over the start mark, so the stored entry begins with "RFCF:" and runs to the
    // end of the reply.
    if (confirm != std::string_view::npos)
        record.confirmEntry = Trimmed(reply.substr(confirm + 1));
}

std::string ShownValue(std::string_view value)
{
    // Only the ends are stripped: "__12_3__" shows as "12_3", and a field of nothing but fill
    // characters shows as empty.
    const size_t begin = value.find_first_not_of("_ ");
    if (begin == std::string_view::npos)
        return {};
    const size_t end = value.find_last_not_of("_ ");
    return std::string(value.substr(begin, end - begin + 1));
}

std::string FormEntryText(std::string_view text, int width)
{
    std::string typed = Trimmed(text);
    // "50.00" with width 10 becomes "50.00_____". The width must not be negative, since the
    // conversion to size_t would make it huge.
    if (typed.size() < static_cast<size_t>(width))
        typed.append(static_cast<size_t>(width) - typed.size(), '_');
    return typed;
}

void LoadTicketData(DetrTicketInfo& record, const DetrTicketInfo& entryData)
{
    // Clears every field before copying, so nothing from an earlier ticket remains. The two
    // arguments must be different objects, or the source would be emptied here as well.
    record = DetrTicketInfo{};
    record.passengerName = entryData.passengerName;
    record.grossRefund = entryData.grossRefund;
    record.taxes = entryData.taxes;
    record.airlineCode = entryData.airlineCode;
    record.ticketNumber = entryData.ticketNumber;
    record.commission = entryData.commission;
    record.conjunctionNumber.assign(1, '1');  // one coupon booklet
}

} // namespace trfd
