#pragma once
// The refund form's work without a window: the 77 form fields with their width and place on
// the host's form screen (rows and columns from 0), the 28 tax slots, the labels of the
// host's refund display; reading the form screen and the display into a ticket record, the
// texts shown from a record and the texts typed back into the host's form. GBK texts; the
// tables are built once and never change; any thread.

#include "terminal/session/core/RefundParsers.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace trfd {

// Control ids of the form.
constexpr int kIdFormNumber = 5000;   // read-only "退票单号"
constexpr int kIdPrinterNumber = 5001;  // read-only "打票机号"
constexpr int kFirstFieldId = 5002;
constexpr int kLastFieldId = 5078;
constexpr int kFieldCount = kLastFieldId - kFirstFieldId + 1;  // 77
constexpr int kTaxSlots = 28;
constexpr int kNoField = 0;

// The confirmation cell of the host's form.
constexpr int kConfirmRow = 22;
constexpr int kConfirmColumn = 71;

struct FieldPos {
    int width = 0;
    int row = 0;
    int column = 0;
};

// Control id -> place, ordered by id; the 77 form fields.
const std::map<int, FieldPos>& FieldMap();

// The (code, amount) controls of each tax slot, slot 1 first.
struct TaxFieldPair {
    int code = 0;
    int amount = 0;
};
const std::array<TaxFieldPair, kTaxSlots>& TaxFieldPairs();

// The 16 labels of the host's refund display, in their order.
const std::array<std::string_view, 16>& FormLabels();

// The record text a non-tax field shows; null for a tax field or an id outside the form.
std::string* RecordField(DetrTicketInfo& record, int controlId);

// A field's default ("0000" for the coupons, "CASH", "CNY", "Y"); empty for the others.
std::string DefaultValue(int controlId);

// The next field in id order; kNoField after the last.
int NextFieldId(int controlId);

// Reads the host's form screen, line i being screen row i, into the record: nothing with
// fewer than 19 lines; else the taxes are emptied and each field is the line's text at its
// column and width (shorter or empty for a short line); rows 11-17 append four taxes each.
void ParseFormScreen(const std::vector<std::string>& lines, DetrTicketInfo& record);

// A display label's value: from the label's end to the next label's start (the reply's end
// for the last label), trimmed. Empty for an empty reply, a label not in the reply, or a
// successor not behind it.
std::string GetLabelValue(std::string_view reply, size_t labelIndex);

// Reads the labelled display of an automatic refund into the record (taxes appended).
void ParseRefundDisplay(std::string_view reply, DetrTicketInfo& record);

// A host value as shown: "_" and blanks removed from both ends.
std::string ShownValue(std::string_view value);

// A field's text as typed into the host's form: trimmed, "_" appended up to the width (a
// longer text is not cut).
std::string FormEntryText(std::string_view text, int width);

// The form record taken from the entry dialog's ticket data: the 22 texts emptied (the taxes
// kept), then passenger, gross refund, taxes, airline, ticket number and commission copied
// and conjunction "1".
void LoadTicketData(DetrTicketInfo& record, const DetrTicketInfo& entryData);

} // namespace trfd
