#pragma once
// CItinProcess: the printing program's document engine. It holds the function of the job in
// hand (its mode), the host command to send next or whose reply is awaited (the pending
// command), the work lists of entries, fares and receipt numbers, and the receipt counter
// kept in "Itinerary.ini". It builds each host command and turns each host reply into a
// document. Entries are checked before they can reach a command. UI thread only.

#include "combrel/core/Encoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class XmlDocument;
}

class CItinProcess {
public:
    // Modes: the string ids of the function names.
    enum Mode : int {
        kDomesticReceipt = 61208,
        kVoidReceipt = 61209,
        kTicket = 61210,
        kETicketItinerary = 61211,
        kItinerary = 61212,
        kPnrItinerary = 61213,
        kReceiptUserInfo = 61253,
        kInternationalReceipt = 61444,
        kVoidBlankReceipt = 61445,
        kVoidInternationalReceipt = 61448,
        kOverdueInternationalReceipt = 61474,
        kOverdueDomesticReceipt = 61475,
        kVoidOverdueReceipt = 61485,
    };
    // Pending commands: the string ids of the command formats.
    enum Command : int {
        kOpenPnr = 61237,
        kTicketList = 61239,
        kETicketItin = 61240,
        kItin = 61241,
        kPrintReceipt = 61242,
        kVoid = 61243,
        kPrintInternational = 61453,
        kVoidBlank = 61454,
        kPrintOverdueInternational = 61470,
        kPrintOverdueDomestic = 61471,
        kVoidOverdue = 61472,
        kOverdueFareQuery = 61486,
    };
    // Boxes: text (GBK) and flags; returns the answer. Set by the owner.
    using MessageFunction = std::function<int(const std::string& text, uint32_t flags)>;
    // The local time as "%H%M%S".
    using ClockFunction = std::function<std::string()>;

    explicit CItinProcess(MessageFunction showMessage = {}, ClockFunction clock = {});
    virtual ~CItinProcess();
    CItinProcess(const CItinProcess&) = delete;
    CItinProcess& operator=(const CItinProcess&) = delete;

    static bool IsReceiptMode(int mode);
    static bool IsVoidMode(int mode);

    void LoadSettings();
    // 1 advances the next receipt number, 2 steps it back, anything else only normalises;
    // the three numbers are written back to the settings file.
    void UpdateReceiptNumbers(int step);

    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }
    int GetPendingCommand() const { return m_pendingCommand; }
    void SetPendingCommand(int command) { m_pendingCommand = command; }
    std::string GetNextReceiptNo() const { return m_nextReceiptNo; }
    void SetNextReceiptNo(const std::string& number) { m_nextReceiptNo = number; }
    std::string GetRemainingReceipts() const { return m_remainingReceipts; }
    std::string GetFirstReceiptNoSetting() const { return m_firstReceiptNo; }
    std::string GetLastReceiptNo() const { return m_lastReceiptNo; }
    const std::string& PnrSystem() const { return m_pnrSystem; }
    const std::string& Language() const { return m_language; }
    const std::string& CurrentEntry() const { return m_currentEntry; }

    // False when a check failed (its box shown); the lists then hold what passed.
    bool ParseInput(std::string entry, const std::string& receipts, const std::string& fare);
    std::string GetFirstTicket();
    std::string GetFirstFare() const;
    std::string GetFirstReceiptNo() const;
    bool DropFirstTicket();
    bool DropFirstFare();
    void AddTicket(const std::string& ticket);
    void AddFare(const std::string& fare);
    void ResetLists();
    const std::vector<std::string>& Tickets() const { return m_tickets; }
    const std::vector<std::string>& Fares() const { return m_fares; }
    const std::vector<std::string>& ReceiptList() const { return m_receipts; }

    std::string BuildTransactionId();
    // True when the caller goes on with the job (most often with a command).
    bool BuildHostCommand(std::string& command);
    static std::string LettersToDigits(const std::string& text);

    // --- replies ---
    bool ProcessReply(const std::string& reply, std::string& document);
    void SetLastReply(const std::string& reply) { m_lastReply = reply; }
    const std::string& LastReply() const { return m_lastReply; }
    bool DecodeResponse(const std::string& reply, std::string& out);
    static int ExtractElement(const std::string& text, const std::string& tag, int& position, std::string& value);
    bool LoadXml(const std::string& text);
    std::string SelectText(const std::string& xpath) const;
    bool ParseTicketList(const std::string& document);
    // -1 go on, -2 stop, -3 nothing left to go on with.
    int ShowCreateError(const std::string& errorText);
    // The header of string 61290 around an ErrorReason that holds `errorText` as it stands.
    static std::string ErrorDocument(const std::string& errorText);
    // "&", "<" and ">" as entities, for texts that are not XML.
    static std::string EscapeText(const std::string& text);
    // False when the engine's document could not be made (every reply is then undecodable).
    bool HasXmlDocument() const { return m_xml != nullptr; }
    void DropXmlDocumentForTests();

    // The last reply as decoded, before a builder made the document of it.
    const std::string& LastDecoded() const { return m_lastDecoded; }

    // --- documents (each replaces the document it is given) ---
    // Itineraries: 61211, then 61212 and 61213.
    void BuildETicketItinerary(std::string& document);
    void BuildItinerary(std::string& document);
    // The first city's first day of weather moved under HotelResponse with its city and
    // date, the weather texts coded; any other WeatherInfo removed.
    void RestructureWeather(std::string& document);
    // GB text to Big5 by the code table's whole-text conversion, line ends dropped.
    bool ConvertToBig5(const std::string& text, std::string& out);
    void InsertAgentInfo(std::string& document);
    void InsertNotice(std::string& document, const std::string& notice);
    void SetNodeText(std::string& document, const std::string& xpath, const std::string& value);
    // Empties the values of FCS, FARES and FPS.
    void StripFares(std::string& document);
    std::string BuildStylesheetHeader() const;
    std::string WeatherCode(const std::string& name) const;
    // Receipts and voids.
    void AddReceiptHeader(std::string& document);
    void BuildFareShow(std::string& document);
    void BuildVoidDocument(std::string& document);
    void BuildBlankVoidDocument(std::string& document);

    // Checks every entry form must pass before it reaches a command.
    static bool IsPnr(const std::string& entry);
    static bool IsTicketNumber(const std::string& entry);
    static bool IsFare(const std::string& fare);

private:
    int ShowString(uint32_t id, uint32_t flags);
    int ShowText(const std::string& text, uint32_t flags);
    void ToBig5OrError(std::string& document);
    bool AppendRange(const std::string& text, size_t startDigits, std::vector<std::string>& list);
    std::string FormatCommand(int formatId, const std::vector<std::string>& values) const;
    std::string LanguageCode() const;

    MessageFunction m_showMessage;
    ClockFunction m_clock;

    std::vector<std::string> m_tickets;
    std::vector<std::string> m_fares;
    std::vector<std::string> m_receipts;
    std::string m_lastReply;
    int m_mode = 0;
    int m_pendingCommand = 0;
    std::string m_pnrSystem;
    std::string m_language;
    std::string m_timeStamp;
    std::string m_nextReceiptNo = "0";
    std::string m_firstReceiptNo = "0";
    std::string m_lastReceiptNo = "0";
    std::string m_remainingReceipts = "0";
    std::string m_currentEntry = "0";
    int m_fareShow = 0;
    int m_localInfoShow = 0;
    std::string m_agentName, m_agentAddress, m_agentPhone, m_agentFax, m_agentIconPath, m_agentRemarks;
    std::string m_template = "0";
    std::vector<std::string> m_weatherNames;
    std::unique_ptr<platform::XmlDocument> m_xml;
    std::string m_lastDecoded;
};
