/*
 * Turns an operator's entry into lists of tickets, fares and receipt numbers, builds host commands
 * from the heads of those lists, and turns each reply into a document. m_mode and m_pendingCommand
 * choose the command and later how its reply is read, so they must not change between
 * BuildHostCommand and ProcessReply. BuildTransactionId comes before BuildHostCommand: it sets the
 * time stamp the command carries and needs the first ticket, which BuildHostCommand removes. The
 * receipt range is kept in the ini file and moves only through UpdateReceiptNumbers.
 */
#include "combrel/core/ItinProcess.h"

#include "combrel/core/Base64Coder.h"
#include "combrel/core/ItineraryIni.h"
#include "combrel/core/Lzari.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/XmlDocument.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace {

// Longer ini values are cut to 254 characters, as one place goes to the terminating zero.
constexpr uint32_t kTextBuffer = 255;
constexpr const char* kReceiptSection = "RECEIPT";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";

constexpr uint32_t kEntryString = 61214, kBadEntryString = 61232, kNoEntryString = 61233,
                   kBadReceiptString = 61234, kTryAgainString = 61248, kLoadXmlString = 61249,
                   kCreateErrorString = 61251, kContinueString = 61252,
                   kErrorHeaderString = 61290, kBadFareString = 61451, kBlankVoidString = 61452,
                   kNotEnoughString = 61466, kRangeUsedUpString = 61467, kCountDiffersString = 61469;
// String ids 131 to 151, in code order: a name's place in this run is its weather code.
constexpr int kFirstWeatherString = 131, kWeatherNames = 21;

std::string Read(const std::string& ini, const char* section, const std::string& key, const char* defaultValue)
{
    char buffer[kTextBuffer];
    const uint32_t n =
        platform::GetPrivateProfileString(section, key.c_str(), defaultValue, buffer, sizeof buffer, ini.c_str());
    return std::string(buffer, n);
}

// Leading zeros do not matter, so "0000000123" gives 123. A text that does not start with a number
// gives 0, and reading stops at the first character that is no digit.
int64_t ToNumber(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// "123" becomes "0000000123"; a text of 10 or more characters is returned as it is.
std::string PadTo10(std::string text)
{
    if (text.size() < 10) {
        text.insert(0, 10 - text.size(), '0');
    }
    return text;
}

// An empty text is refused here, whatever IsAllDigits makes of it.
bool AllDigits(const std::string& text)
{
    return !text.empty() && IsAllDigits(text);
}

// Six digits, hours to seconds, without a date, so a stamp comes round again each day. Used when
// the constructor gets no clock.
std::string LocalTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H%M%S", &local);
    return text;
}

// Replaces every whole-character occurrence; GBK pairs are never split.
std::string ReplaceGbk(std::string text, const std::string& from, const std::string& to)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // FindGbk answers relative to `at`, which has to stand on a character boundary. It does,
        // as it starts at 0 and moves only past whole matches.
        const size_t found = FindGbk(std::string_view(text).substr(at), from);
        if (found == std::string::npos) {
            break;
        }
        out.append(text, at, found);
        out += to;
        at += found + from.size();
    }
    out.append(text, std::min(at, text.size()), std::string::npos);
    return out;
}

// `what` must not be empty, or the loop would not end. The search goes on at the gap, so a match
// that forms across it stays: removing "ab" from "aabb" leaves "ab".
std::string RemoveAll(std::string text, const std::string& what)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
    return text;
}

} // namespace

CItinProcess::CItinProcess(MessageFunction showMessage, ClockFunction clock)
    : m_showMessage(std::move(showMessage)), m_clock(clock ? std::move(clock) : ClockFunction(LocalTimeStamp))
{
    m_xml = std::make_unique<platform::XmlDocument>();
    for (int i = 0; i < kWeatherNames; ++i) {
        m_weatherNames.push_back(platform::LoadString(static_cast<uint32_t>(kFirstWeatherString + i)));
    }
    // The numbers must be loaded before the update, which with step 0 only pads them, works out
    // how many remain and writes them back to the ini file.
    LoadSettings();
    UpdateReceiptNumbers(0);
}

// Defined where platform::XmlDocument is a complete type, which the unique_ptr needs to delete it.
CItinProcess::~CItinProcess() = default;

// The modes that print on numbered receipts and so draw on the receipt range.
bool CItinProcess::IsReceiptMode(int mode)
{
    return mode == kDomesticReceipt || mode == kInternationalReceipt || mode == kOverdueInternationalReceipt ||
           mode == kOverdueDomesticReceipt;
}

// kVoidBlankReceipt is left out: it has no ticket, and ProcessReply builds another document for
// it.
bool CItinProcess::IsVoidMode(int mode)
{
    return mode == kVoidReceipt || mode == kVoidInternationalReceipt || mode == kVoidOverdueReceipt;
}

int CItinProcess::ShowString(uint32_t id, uint32_t flags)
{
    return ShowText(platform::LoadString(id), flags);
}

// Without a message function the answer is OK, so code that asks goes on as if the user had
// agreed.
int CItinProcess::ShowText(const std::string& text, uint32_t flags)
{
    return m_showMessage ? m_showMessage(text, flags) : platform::IDOK;
}

void CItinProcess::DropXmlDocumentForTests()
{
    // From here on LoadXml and DecodeResponse fail and SelectText gives "", as each of them checks
    // the pointer first.
    m_xml.reset();
}

// --- settings and receipt numbers ---

void CItinProcess::LoadSettings()
{
    const std::string ini = combrel::ItineraryIniPath();
    m_pnrSystem = Read(ini, "PNR", "PNRSYSTEM", "B");
    // ReadLanguageValue decides only when SELECT_LANGUAGE is not set: 2 means ENG, anything else
    // CHS.
    m_language = Read(ini, "LANGUAGE", "SELECT_LANGUAGE", combrel::ReadLanguageValue(ini) == 2 ? "ENG" : "CHS");
    m_template = Read(ini, "TEMPLATE", "SELECT_TEMPLATE", "STD");
    // Fares are shown unless the file says 0; the agency block of an e-ticket is left out unless
    // it says 1.
    m_fareShow = static_cast<int>(platform::GetPrivateProfileInt("ITINERARY", "FARESHOW", 1, ini.c_str()));
    m_localInfoShow = static_cast<int>(platform::GetPrivateProfileInt("ITINERARY", "LOCALINFOSHOW", 0, ini.c_str()));
    m_firstReceiptNo = Read(ini, kReceiptSection, "RECEIPTNOSTART", "0");
    m_lastReceiptNo = Read(ini, kReceiptSection, "RECEIPTNOEND", "0");
    m_nextReceiptNo = Read(ini, kReceiptSection, "RECEIPTNONEXT", "0");
    combrel::AgentInfo agent;
    // The agency texts are loaded for a language, so m_language has to be read before this.
    agent.Load(ini, m_language);
    m_agentName = agent.name;
    m_agentAddress = agent.address;
    m_agentPhone = agent.phone;
    m_agentFax = agent.fax;
    m_agentIconPath = agent.iconPath;
    m_agentRemarks = agent.remarks;
}

// Step 1 moves to the next receipt number, 2 moves back one, and any other value leaves it. All
// three numbers are written to the ini file each time, so the position outlives the program. The
// range is not checked here; BuildHostCommand does that before it prints.
void CItinProcess::UpdateReceiptNumbers(int step)
{
    int64_t next = ToNumber(m_nextReceiptNo);
    if (step == 1) {
        ++next;
    } else if (step == 2) {
        --next;
    }
    // Both ends count: with last 100 and next 98, three remain (98, 99, 100). Once next is 101 the
    // result is 0.
    const int64_t remaining = ToNumber(m_lastReceiptNo) - next + 1;
    m_nextReceiptNo = PadTo10(std::to_string(next));
    m_firstReceiptNo = PadTo10(m_firstReceiptNo);
    m_lastReceiptNo = PadTo10(m_lastReceiptNo);
    m_remainingReceipts = std::to_string(remaining);
    const std::string ini = combrel::ItineraryIniPath();
    platform::WritePrivateProfileString(kReceiptSection, "RECEIPTNOSTART", m_firstReceiptNo.c_str(), ini.c_str());
    platform::WritePrivateProfileString(kReceiptSection, "RECEIPTNOEND", m_lastReceiptNo.c_str(), ini.c_str());
    platform::WritePrivateProfileString(kReceiptSection, "RECEIPTNONEXT", m_nextReceiptNo.c_str(), ini.c_str());
}

// --- entries ---

bool CItinProcess::IsPnr(const std::string& entry)
{
    // Capital letters and digits only, so a lower-case entry is refused, while five or six digits
    // alone pass.
    if (entry.size() != 5 && entry.size() != 6) {
        return false;
    }
    return std::all_of(entry.begin(), entry.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Takes the bare 13 digits; ParseInput removes dashes and slashes before it asks.
bool CItinProcess::IsTicketNumber(const std::string& entry)
{
    return entry.size() == 13 && AllDigits(entry);
}

// Either up to 6 digits, or 1 to 5 digits, one point and 1 or 2 digits. "123456" and "12345.67"
// pass; "123456.7", ".5" and "5." do not.
bool CItinProcess::IsFare(const std::string& fare)
{
    if (fare.empty() || !std::all_of(fare.begin(), fare.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
        return false;
    }
    const size_t point = fare.find('.');
    if (point == std::string::npos) {
        return fare.size() < 7;
    }
    const size_t after = fare.size() - point - 1;
    return point >= 1 && point <= 5 && after >= 1 && after <= 2 && fare.find('.', point + 1) == std::string::npos;
}

bool CItinProcess::AppendRange(const std::string& text, size_t startDigits, std::vector<std::string>& list)
{
    // The text is a full start number followed by the last two digits of the end number, so a
    // range holds 1 to 100 numbers.
    if (text.size() != startDigits + 2 || !AllDigits(text)) {
        return false;
    }
    const std::string startText = text.substr(0, startDigits);
    const int64_t start = ToNumber(startText);
    const int64_t last = ToNumber(text.substr(startDigits));
    // The end takes the start's hundreds. For "000000009803" with 10 start digits, start is 98 and
    // the first try gives 3; that lies before the start, so 100 is added and the range is 98 to
    // 103.
    int64_t end = start - start % 100 + last;
    if (end < start) {
        end += 100;
    }
    // Collected apart from `list`, so that a refused range adds nothing to it.
    std::vector<std::string> numbers;
    for (int64_t n = start; n <= end; ++n) {
        std::string number = std::to_string(n);
        if (number.size() > startDigits) {
            return false; // the range runs past the widest number of its kind
        }
        // Puts back the leading zeros that the numeric form lost.
        number.insert(0, startDigits - number.size(), '0');
        numbers.push_back(std::move(number));
    }
    list.insert(list.end(), numbers.begin(), numbers.end());
    return true;
}

// Fills the three lists from one entry. Most errors show their box and let the checks go on, so
// one call can show several boxes, and the lists may hold parts of the entry although the result
// is false.
bool CItinProcess::ParseInput(std::string entry, const std::string& receipts, const std::string& fare)
{
    bool ok = true;
    ResetLists();
    // "999-1234567890/95" becomes 15 digits: a range of the six tickets ending in 90 to 95.
    entry = RemoveAll(RemoveAll(entry, "-"), "/");
    if (!fare.empty() && !IsFare(fare)) {
        ShowString(kBadFareString, platform::MB_OK);
        ok = false;
    }
    // A malformed fare is not stored, even when the tickets themselves are good.
    const bool takeFare = ok && !fare.empty();
    // Voiding a blank receipt needs no ticket, so the entry is not looked at.
    if (m_mode != kVoidBlankReceipt) {
        if (IsPnr(entry)) {
            m_tickets.push_back(entry);
        } else if (IsTicketNumber(entry)) {
            m_tickets.push_back(entry);
            if (takeFare) {
                m_fares.push_back(fare);
            }
        } else if (entry.size() == 15 && AppendRange(entry, 13, m_tickets)) {
            if (takeFare) {
                // One fare for each ticket, so that taking from the front of both lists keeps them
                // in step. The ticket list was empty before the range, so its size is the range's.
                m_fares.assign(m_tickets.size(), fare);
            }
        } else {
            ShowString(kBadEntryString, platform::MB_OK);
            ok = false;
        }
    }
    if (!receipts.empty()) {
        const bool one = receipts.size() == 10 && AllDigits(receipts);
        if (one) {
            m_receipts.push_back(receipts);
        } else if (receipts.size() != 12 || !AppendRange(receipts, 10, m_receipts)) {
            ShowString(kBadReceiptString, platform::MB_OK);
            ok = false;
        }
        // Tickets and receipts are paired by position when commands are built, so the counts have
        // to match.
        if (m_mode != kVoidBlankReceipt && m_receipts.size() != m_tickets.size()) {
            ShowString(kCountDiffersString, platform::MB_OK);
            ok = false;
        }
    }
    // Compared with the count from the last UpdateReceiptNumbers. The lists are emptied so that no
    // part of a batch too large for the range is sent.
    if (IsReceiptMode(m_mode) && ToNumber(m_remainingReceipts) < static_cast<int64_t>(m_tickets.size())) {
        ResetLists();
        ShowString(kNotEnoughString, platform::MB_OK);
        return false;
    }
    return ok;
}

std::string CItinProcess::GetFirstTicket()
{
    if (m_tickets.empty()) {
        return {};
    }
    // The ticket stays in the list; its text is kept in m_currentEntry, which ShowCreateError puts
    // into its message.
    m_currentEntry = m_tickets.front();
    return m_currentEntry;
}

std::string CItinProcess::GetFirstFare() const
{
    return m_fares.empty() ? std::string() : m_fares.front();
}

std::string CItinProcess::GetFirstReceiptNo() const
{
    return m_receipts.empty() ? std::string() : m_receipts.front();
}

// False tells the caller that the list was already empty.
bool CItinProcess::DropFirstTicket()
{
    if (m_tickets.empty()) {
        return false;
    }
    m_tickets.erase(m_tickets.begin());
    return true;
}

bool CItinProcess::DropFirstFare()
{
    // The fares have their own list and may run out before the tickets, as an entry without a fare
    // adds none.
    if (m_fares.empty()) {
        return false;
    }
    m_fares.erase(m_fares.begin());
    return true;
}

void CItinProcess::AddTicket(const std::string& ticket)
{
    // Nothing is checked here; BuildHostCommand checks the form when it takes the ticket.
    m_tickets.push_back(ticket);
}

void CItinProcess::AddFare(const std::string& fare)
{
    m_fares.push_back(fare);
}

void CItinProcess::ResetLists()
{
    // The lists are matched by position, so they are emptied together.
    m_tickets.clear();
    m_fares.clear();
    m_receipts.clear();
}

// --- commands ---

std::string CItinProcess::LettersToDigits(const std::string& text)
{
    // A becomes 1 and Z becomes 26, without padding or separators, so different texts can give the
    // same digits: "AB1" and "L1" both give "121". Other characters are copied.
    std::string out;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            out += std::to_string(c - 'A' + 1);
        } else {
            out += c;
        }
    }
    return out;
}

// Builds the id from the first ticket and a fresh time stamp, which stays in m_timeStamp for the
// command that follows. An entry of unexpected length gives "".
std::string CItinProcess::BuildTransactionId()
{
    const std::string entry = GetFirstTicket();
    m_timeStamp = m_clock();
    if (m_mode == kReceiptUserInfo && entry.empty()) {
        m_tickets.clear();
        // The letters of GETINV give 752091422, followed by the stamp.
        return LettersToDigits("GETINV" + m_timeStamp);
    }
    switch (entry.size()) {
    case 18:
        // An 18-character request and a plain ticket number give the same id: the first 3 digits
        // are left out, and here the 5 mode digits too.
        return entry.substr(3, 10) + m_timeStamp;
    case 13:
        return entry.substr(3) + m_timeStamp;
    case 5:
    case 6:
        return LettersToDigits(entry) + m_timeStamp;
    case 0:
        // Without a ticket, as when a blank receipt is voided, the first receipt number takes its
        // place.
        return m_receipts.empty() ? std::string() : m_receipts.front() + m_timeStamp;
    default:
        return {};
    }
}

std::string CItinProcess::LanguageCode() const
{
    // The host command knows two languages here: JPN goes with English, and everything else, CHT
    // included, with Chinese.
    return m_language == "ENG" || m_language == "JPN" ? "EN" : "CN";
}

std::string CItinProcess::FormatCommand(int formatId, const std::vector<std::string>& values) const
{
    // A command number is also the id of the string that holds its format, so the constants and
    // the string table must agree.
    return platform::FormatLoadedString(static_cast<uint32_t>(formatId), values);
}

// Builds the next command and takes what it uses off the lists. False means that none can be sent,
// mostly after a message box. True does not promise a command: it stays empty when the pending
// step has none in this mode.
bool CItinProcess::BuildHostCommand(std::string& command)
{
    command.clear();
    if (m_mode == kReceiptUserInfo && GetFirstTicket().empty()) {
        m_tickets.clear();
        command = "BRIMQUELL-" + platform::LoadString(kReceiptUserInfo) + "||" + m_timeStamp;
        return true;
    }
    std::string ticket;
    if (m_mode != kVoidBlankReceipt) {
        if (m_tickets.empty()) {
            ShowString(kNoEntryString, platform::MB_OK);
            return false;
        }
        // An empty first ticket ends the call without a box, and it stays in the list.
        if (m_tickets.front().empty()) {
            return false;
        }
        ticket = m_tickets.front();
        // Removed before the checks, so a ticket that fails is not tried again by the next call.
        m_tickets.erase(m_tickets.begin());
        // 13 ticket digits and 5 mode digits.
        if (ticket.size() == 18) {
            // A request of another desktop: a ticket number and the mode it is for.
            const std::string mode = ticket.substr(13);
            ticket.resize(13);
            if (!IsTicketNumber(ticket) || !AllDigits(mode)) {
                ResetLists();
                ShowString(kBadEntryString, platform::MB_OK);
                return false;
            }
            // The mode digits replace both m_mode and m_pendingCommand, so the reply is handled as
            // the request needs. Numbers other than the three named here mean a domestic receipt.
            if (mode == "61444") {
                m_mode = kInternationalReceipt;
                m_pendingCommand = kPrintInternational;
            } else if (mode == "61475") {
                m_mode = kOverdueDomesticReceipt;
                m_pendingCommand = kPrintOverdueDomestic;
            } else if (mode == "61474") {
                m_mode = kOverdueInternationalReceipt;
                m_pendingCommand = kPrintOverdueInternational;
            } else {
                m_mode = kDomesticReceipt;
                m_pendingCommand = kPrintReceipt;
            }
        } else if (!IsPnr(ticket) && !IsTicketNumber(ticket)) {
            ResetLists();
            ShowString(kBadEntryString, platform::MB_OK);
            return false;
        }
    }
    const std::string& system = m_pnrSystem;
    // The last number is still usable. Next 101 with last 100 means that the range is used up.
    const bool inRange = ToNumber(m_nextReceiptNo) <= ToNumber(m_lastReceiptNo);
    // The remaining tickets would need numbers too, so the lists are emptied.
    const auto usedUp = [this] {
        ResetLists();
        ShowString(kRangeUsedUpString, platform::MB_OK);
        return false;
    };
    // A receipt number from the list, checked; empty (its box shown) when there is none.
    const auto takeReceipt = [this](uint32_t missingString, std::string& receipt) {
        if (m_receipts.empty()) {
            ShowString(missingString, platform::MB_OK);
            return false;
        }
        receipt = m_receipts.front();
        // Taken off before the check, like the ticket, so that the two lists stay in step.
        m_receipts.erase(m_receipts.begin());
        if (receipt.size() != 10 || !AllDigits(receipt)) {
            ResetLists();
            ShowString(kBadReceiptString, platform::MB_OK);
            return false;
        }
        return true;
    };
    // A missing fare is no error and comes back as ""; only a malformed one stops the command.
    const auto takeFare = [this](std::string& fare) {
        fare = GetFirstFare();
        DropFirstFare();
        if (!fare.empty() && !IsFare(fare)) {
            ResetLists();
            ShowString(kBadFareString, platform::MB_OK);
            return false;
        }
        return true;
    };
    const auto ticketList = [&] { command = FormatCommand(kTicketList, {ticket, system, m_timeStamp}); };
    const auto eTicketItin = [&] {
        command = FormatCommand(kETicketItin, {ticket, system, LanguageCode(), m_timeStamp});
    };

    switch (m_mode) {
    case kDomesticReceipt:
        if (m_pendingCommand == kTicketList) {
            ticketList();
        } else if (m_pendingCommand == kPrintReceipt) {
            if (!inRange) {
                return usedUp();
            }
            // The number is used but not moved on here; UpdateReceiptNumbers with step 1 does
            // that.
            command = FormatCommand(kPrintReceipt, {ticket, m_nextReceiptNo, m_timeStamp});
        }
        return true;
    case kVoidReceipt:
    case kVoidInternationalReceipt:
    case kVoidOverdueReceipt: {
        // A void command pairs one ticket with one receipt, so it cannot start from a ticket list
        // query.
        if (m_pendingCommand == kTicketList) {
            ShowString(kNoEntryString, platform::MB_OK);
            return false;
        }
        std::string receipt;
        if (!takeReceipt(kBadReceiptString, receipt)) {
            return false;
        }
        // The mode alone decides the command, whatever was pending; the stored value is also the
        // format id used next.
        m_pendingCommand = m_mode == kVoidOverdueReceipt ? kVoidOverdue : kVoid;
        command = FormatCommand(m_pendingCommand, {ticket, receipt, m_timeStamp});
        return true;
    }
    case kTicket:
    case kPnrItinerary:
        if (m_pendingCommand != kOpenPnr) {
            ShowString(kBadEntryString, platform::MB_OK);
            return false;
        }
        command = FormatCommand(kOpenPnr, {ticket, system, m_timeStamp});
        return true;
    case kETicketItinerary:
        if (m_pendingCommand == kTicketList) {
            ticketList();
        } else if (m_pendingCommand == kETicketItin) {
            eTicketItin();
        }
        return true;
    case kItinerary:
        if (m_pendingCommand != kItin) {
            ShowString(kBadEntryString, platform::MB_OK);
            return false;
        }
        command = FormatCommand(kItin, {ticket, system, LanguageCode(), m_timeStamp});
        return true;
    case kInternationalReceipt:
        if (m_pendingCommand == kTicketList) {
            ticketList();
        } else if (m_pendingCommand == kETicketItin) {
            // This reply brings the fare: ProcessReply reduces it to a FARESHOW document.
            eTicketItin();
        } else if (m_pendingCommand == kPrintInternational) {
            if (!inRange) {
                return usedUp();
            }
            // With no fare in the list no print command is built, and the result is still true.
            if (!m_fares.empty()) {
                std::string fare;
                if (!takeFare(fare)) {
                    return false;
                }
                command = FormatCommand(kPrintInternational, {ticket, m_nextReceiptNo, fare, m_timeStamp});
            }
        }
        return true;
    case kVoidBlankReceipt: {
        // The one mode that gets here without a ticket; its command carries only the receipt and
        // the stamp.
        std::string receipt;
        if (!takeReceipt(kBlankVoidString, receipt)) {
            return false;
        }
        m_pendingCommand = kVoidBlank;
        command = FormatCommand(kVoidBlank, {receipt, m_timeStamp});
        return true;
    }
    case kOverdueInternationalReceipt:
        if (m_pendingCommand == kTicketList) {
            ticketList();
        } else if (m_pendingCommand == kPrintOverdueInternational) {
            if (!inRange) {
                return usedUp();
            }
            // Unlike the international receipt above, this command is also built without a fare,
            // which then goes out empty.
            std::string fare;
            if (!takeFare(fare)) {
                return false;
            }
            command = FormatCommand(kPrintOverdueInternational, {ticket, m_nextReceiptNo, fare, m_timeStamp});
        } else if (m_pendingCommand == kOverdueFareQuery) {
            // The fare query sends the same command as an e-ticket itinerary; only
            // m_pendingCommand tells the two apart.
            eTicketItin();
        }
        return true;
    case kOverdueDomesticReceipt:
        if (m_pendingCommand == kTicketList) {
            ticketList();
        } else if (m_pendingCommand == kPrintOverdueDomestic) {
            if (!inRange) {
                return usedUp();
            }
            command = FormatCommand(kPrintOverdueDomestic, {ticket, m_nextReceiptNo, m_timeStamp});
        }
        return true;
    default:
        // Also reached in user-info mode when there is an entry.
        return false;
    }
}

// --- replies ---

int CItinProcess::ExtractElement(const std::string& text, const std::string& tag, int& position, std::string& value)
{
    // A plain text search, not a parser: the value is the raw markup between the tags, and an
    // opening tag with attributes is not matched. 0 means found, -1 not found. On a hit `position`
    // moves past the element, so repeated calls walk through the text.
    value.clear();
    const size_t from = position > 0 ? static_cast<size_t>(position) : 0;
    const size_t empty = text.find("<" + tag + "/>", from);
    if (empty != std::string::npos && empty > 0) {
        // A self-closed element counts as found, with an empty value, and leaves `position` where
        // it was.
        return 0;
    }
    const std::string openTag = "<" + tag + ">";
    const size_t open = text.find(openTag, from);
    if (open == std::string::npos) {
        return -1;
    }
    const size_t close = text.find("</" + tag + ">", open);
    if (close == std::string::npos || from >= close) {
        return -1;
    }
    value = text.substr(open + openTag.size(), close - open - openTag.size());
    // The 3 stands for the closing tag's brackets and slash. With a one-letter tag around "xy" at
    // 0, the closing tag is at 5 and the position becomes 9, just past the end.
    position = static_cast<int>(close + tag.size() + 3);
    return 0;
}

bool CItinProcess::LoadXml(const std::string& text)
{
    // Replaces what m_xml held, so SelectText answers for the text loaded last.
    return m_xml && m_xml->LoadText(text);
}

std::string CItinProcess::SelectText(const std::string& xpath) const
{
    if (!m_xml || !m_xml->IsLoaded()) {
        // No document, no such node and an empty node all give "", so callers cannot tell them
        // apart.
        return {};
    }
    const platform::XmlElement node = m_xml->SelectSingleNode(xpath);
    return node ? node.Text() : std::string();
}

std::string CItinProcess::EscapeText(const std::string& text)
{
    // Quotes stay, so the result suits element text but not attribute values. Going byte by byte
    // does not split GBK characters, whose second bytes lie above these three signs.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CItinProcess::ErrorDocument(const std::string& errorText)
{
    // The text goes in as markup; plain text has to be escaped by the caller.
    return platform::LoadString(kErrorHeaderString) + "<Response><ErrorReason>" + errorText + "</ErrorReason></Response>";
}

// Unpacks a reply in a fixed order: parse, check the flag, decrypt, decompress, and wrap the
// payload again. On failure `out` holds an error text instead of a document.
bool CItinProcess::DecodeResponse(const std::string& reply, std::string& out)
{
    // Prefers the host's own reason. It is found by text search, so it works even when the reply
    // did not parse.
    const auto reason = [](const std::string& text) {
        int position = 0;
        std::string value;
        ExtractElement(text, "ErrorReason", position, value);
        return value.empty() ? platform::LoadString(kLoadXmlString) : value;
    };
    // ProcessReply repeats this test to decide on escaping, so the two must stay alike.
    if (reply.find("<Response>") == std::string::npos || reply.size() < 80) {
        // Not a host document: the caller escapes it before it goes into one.
        out = reply.empty() ? platform::LoadString(kTryAgainString) : reply;
        return false;
    }
    // The declaration tells the parser the encoding of the bytes that follow.
    const std::string text = kDeclaration + reply;
    if (!m_xml || !m_xml->LoadText(text)) {
        out = reason(text);
        return false;
    }
    int position = 0;
    std::string flag;
    ExtractElement(text, "Flag", position, flag);
    // A reply without a Flag is accepted; one that has it must say S.
    if (!flag.empty() && flag != "S") {
        out = reason(text);
        return false;
    }
    const std::string encryption = ToUpperGbk(SelectText("/Response/Encryption"));
    const std::string method = SelectText("/Response/Method");
    const std::string serviceType = SelectText("/Response/ServiceType");
    std::string payload;
    // The search for Flag moved the position, and the payload may come before it.
    position = 0;
    // The element that carries the payload is named by ServiceType and is taken as raw text,
    // markup included.
    ExtractElement(text, serviceType, position, payload);
    const bool compressed = ToUpperGbk(SelectText("/Response/COMPRESS")) == "Y";
    const bool encrypted = encryption.find('Y') != std::string::npos;
    if (encrypted || compressed) {
        // Drops a repeated inner tag of the same name, as only the coded text may reach the
        // decoder.
        payload = RemoveAll(RemoveAll(payload, "<" + serviceType + ">"), "</" + serviceType + ">");
    }
    if (encrypted) {
        // The key table is read at k and 32 - k: only 1 to 31 name a key.
        const int k = static_cast<int>(std::strtol(method.c_str(), nullptr, 10));
        // A Method that is no number reads as 0 and is refused here as well.
        if (k < 1 || k > 31) {
            out = platform::LoadString(kLoadXmlString);
            return false;
        }
        int length = static_cast<int>(payload.size());
        // The result ends at the first zero byte, which takes off the padding. Compressed data
        // survives this only because it is Base64 text at this point.
        payload = Encoder().DecryptFromBase64(payload, length, k);
    }
    if (compressed) {
        const std::string bytes = Base64DecodeString(payload);
        // When nothing decodes, the payload is kept as it stands.
        if (!bytes.empty()) {
            LZARI lzari;
            const uint8_t* data = nullptr;
            size_t length = 0;
            if (!lzari.UnCompress(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data, length)) {
                out = platform::LoadString(kLoadXmlString);
                return false;
            }
            // Copied while `lzari` still exists.
            payload.assign(reinterpret_cast<const char*>(data), length);
        }
    }
    // Packed and plain replies end in the same shape, so the document builders need not know how
    // the payload came.
    out = "<Response><" + serviceType + ">" + payload + "</" + serviceType + "></Response>";
    return true;
}


// Turns a reply into the document for the current mode. On failure `document` is an error document
// and the result is false.
bool CItinProcess::ProcessReply(const std::string& reply, std::string& document)
{
    SetLastReply(reply);
    // User information is looked for in the raw reply, without decoding. When it is missing the
    // reply goes through the normal path below.
    if (m_mode == kReceiptUserInfo) {
        int position = 0;
        std::string info;
        ExtractElement(reply, "USERINFO", position, info);
        if (!info.empty()) {
            document = ReplaceGbk(ReplaceGbk(info, "\xD3\xC3\xBB\xA7", "User"), "\xD0\xC5\xCF\xA2", "Info"); // 用户, 信息
            return true;
        }
    }
    std::string decoded;
    const bool looksLikeDocument = reply.find("<Response>") != std::string::npos && reply.size() >= 80;
    if (!DecodeResponse(reply, decoded)) {
        // A reason taken from a host document is already markup, and escaping it again would spoil
        // it; a plain text reply must be escaped.
        document = ErrorDocument(looksLikeDocument ? decoded : EscapeText(decoded));
        return false;
    }
    // A ticket list refills m_tickets for the commands to come and is returned without a header.
    if (m_pendingCommand == kTicketList) {
        if (ParseTicketList(decoded)) {
            document = decoded;
            return true;
        }
        ShowCreateError(decoded);
        document = ErrorDocument(decoded);
        return false;
    }
    document = decoded;
    // Kept before the builders below change the document.
    m_lastDecoded = decoded;
    if (IsReceiptMode(m_mode)) {
        // The fare steps only need the fare; other receipt replies are kept whole under the
        // header.
        if (m_pendingCommand == kETicketItin || m_pendingCommand == kOverdueFareQuery) {
            BuildFareShow(document);
        } else {
            AddReceiptHeader(document);
        }
    } else if (IsVoidMode(m_mode)) {
        BuildVoidDocument(document);
    } else if (m_mode == kVoidBlankReceipt) {
        BuildBlankVoidDocument(document);
    } else if (m_mode == kETicketItinerary) {
        BuildETicketItinerary(document);
    } else if (m_mode == kItinerary || m_mode == kPnrItinerary) {
        BuildItinerary(document);
    }
    return true;
}

// Replaces m_tickets with the numbers in the list. A list without tickets still gives true, with
// m_tickets empty.
bool CItinProcess::ParseTicketList(const std::string& document)
{
    if (!LoadXml(kDeclaration + document)) {
        if (m_showMessage) {
            m_showMessage("error in loading xml detrcn", platform::MB_OK);
        }
        return false;
    }
    // Cleared only once the text has loaded, so after a failure ShowCreateError still sees the
    // tickets that were waiting.
    m_tickets.clear();
    const std::vector<platform::XmlElement> nodes = m_xml->SelectNodes("/Response/DETRCN/TICKET");
    std::vector<std::string> taken;
    // Read from the end, so the last ticket comes first and a repeated number keeps its place
    // nearest the end: A, B, A gives A, B.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        std::string number;
        for (const platform::XmlElement& child : it->Children()) {
            if (child.Name() == "TKTN") {
                // The commands take the bare 13 digits.
                number = RemoveAll(child.Text(), "-");
                break;
            }
        }
        if (std::find(taken.begin(), taken.end(), number) == taken.end()) {
            taken.push_back(number);
            m_tickets.push_back(number);
        }
    }
    return true;
}

// Reports a failed entry and asks whether to go on with the rest: -1 to go on, -2 to stop, -3
// without a question when no ticket is left.
int CItinProcess::ShowCreateError(const std::string& errorText)
{
    std::string message = platform::LoadString(kEntryString) + m_currentEntry + "\r\n" +
                          platform::LoadString(kCreateErrorString) + "\r\n" + errorText;
    if (m_tickets.empty()) {
        return -3;
    }
    message += "\r\n" + platform::LoadString(kContinueString);
    const int answer = m_showMessage ? m_showMessage(message, platform::MB_OKCANCEL) : platform::IDOK;
    return answer == platform::IDOK ? -1 : -2;
}
