#include "printserver/common/TicketQueues.h"

#include "outside/BspSpool/BspSpoolLibrary.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"
#include "platform/Text.h"
#include "ticketform/ConfigCalls.h"
#include "ticketform/TicketFormat.h"
#include "ticketform/TicketSampleGenerator.h"

#include <cctype>
#include <cstring>

namespace printserver {
namespace {

constexpr int kDefaultSegmentsPerTicket = 2;
constexpr int kTestColumns = 80;
constexpr int kTestLines = 20;

template <class Library>
Library& Loaded()
{
    static Library* library = [] {
        auto* l = new Library;  // stays loaded for the life of the process
        l->Load();
        return l;
    }();
    return *library;
}

bool PortIsFree(const char* port)
{
    SpoolWatchLibrary& watch = Loaded<SpoolWatchLibrary>();
    int task = 0;
    if (watch.addTask(port, &task, nullptr) != SV_OK) {
        return false;
    }
    int state = -1;
    int extra = 0;
    watch.queryTask(task, &state, &extra);
    watch.deleteTask(task);
    return state == 0;
}

int SegmentsPerTicket(int kind, const std::string& airline)
{
    ticketform::TicketFormatDef* format = ticketform::QRB_ReadinTicketFormat(kind, airline.c_str());
    const int segments = format->nSegments;
    ticketform::FreeTempTicketFormatDef(format);
    return segments > 0 ? segments : kDefaultSegmentsPerTicket;
}

} // namespace

int CheckPrinterDriver()
{
    SpoolWatchLibrary& watch = Loaded<SpoolWatchLibrary>();
    return watch.ioCheck ? watch.ioCheck() : 0;
}

Brimquell_Ticket_Sample EndOfPassengerMarker(int clientSlot)
{
    Brimquell_Ticket_Sample marker;
    marker.nJob = ticketdata::kEndOfPassengerJob;
    marker.nClientSlot = clientSlot;
    return marker;
}

Generation GenerateNextPassenger(TicketQueues& queues, int markerClientSlot, const ShortageHandler& onShortage)
{
    if (queues.ticketData.empty()) {
        return Generation::Idle;
    }
    TicketRecord record = queues.ticketData.front();
    if (record.segments.empty()) {
        // No airline to look the format and the stock up by.
        queues.ticketData.pop_front();
        return Generation::Skipped;
    }
    const int kind = record.nKind;
    const std::string airline = record.segments.front().strCarrier;
    const int perTicket = SegmentsPerTicket(kind, airline);
    const int count = (static_cast<int>(record.segments.size()) + perTicket - 1) / perTicket;

    ticketform::TicketNumbers numbers;
    while (ticketform::AllocateTicketNumbers(kind, airline, count, numbers) != 0) {
        if (!onShortage || !onShortage(kind, airline)) {
            return Generation::Stopped;
        }
        if (queues.ticketData.empty()) {
            return Generation::Idle;  // emptied while the operator loaded numbers
        }
    }
    record.ticketNo.strPrefix = numbers.strPrefix;
    record.ticketNo.strFirst = numbers.strFirst;
    record.ticketNo.strLast = numbers.strLast;

    std::vector<Brimquell_Ticket_Sample> samples(static_cast<size_t>(count));
    ticketform::GenerateTicketSample(&record, samples.data(), count);

    queues.ticketData.pop_front();
    queues.printed.push_back(record);
    for (const Brimquell_Ticket_Sample& sample : samples) {
        queues.tickets.push_back(sample);
    }
    Brimquell_Ticket_Sample marker = EndOfPassengerMarker(markerClientSlot);
    marker.nClientSerial = record.nClientSerial;
    queues.tickets.push_back(marker);
    return Generation::Generated;
}

std::string TicketLines(const std::string& text)
{
    std::string lines;
    for (size_t i = 0; i <= text.size() / 80; ++i) {
        lines += text.substr(i * 80, 80);
        lines += '\n';
    }
    return lines;
}

std::string ClosingDashLine()
{
    return "\n" + std::string(74, '-') + "\n";
}

std::string OpeningDashLine()
{
    return std::string(74, '-') + "\n";
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

int PrintTicketText(const std::string& text, const PrinterConfig& config, SV_JobCallback done)
{
    SpoolWatchLibrary& watch = Loaded<SpoolWatchLibrary>();
    BspSpoolLibrary& bsp = Loaded<BspSpoolLibrary>();
    if (!watch.addTask || !watch.queryTask || !watch.deleteTask || !watch.ticketPrint || !bsp.convert ||
        !bsp.free) {
        return kNoPrintLibrary;
    }
    const std::string port(config.szPort, strnlen(config.szPort, sizeof config.szPort));
    const std::string ticket = TrimRight(text) + '\f';
    if (!PortIsFree(port.c_str())) {
        return kPrinterNotReady;
    }
    unsigned char* block = nullptr;
    int length = 0;
    bsp.convert(ticket.data(), &block, static_cast<int>(ticket.size()), &length, config.nConvertOption, 0);
    std::string bytes;
    if (block) {
        if (length > 0) {
            bytes.assign(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
        }
        bsp.free(block);
    }
    if (bytes.empty()) {
        return kNoPrinterBytes;
    }
    int job = 0;
    return watch.ticketPrint(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                             port.c_str(), nullptr, done, config.nPrintOption, &job, 0);
}

ReportEntry MakeReportEntry(const TicketRecord& record)
{
    ReportEntry entry;
    entry.strName = record.passenger.strName;
    entry.strId = std::to_string(record.passenger.nElementNo);
    entry.strPrice = record.fare.strEquivFare.empty() ? record.fare.strFare : record.fare.strEquivFare;
    const ticketdata::TicketNumberSet& n = record.ticketNo;
    entry.strTicketNo = n.strPrefix + "-" + n.strFirst;
    if (n.strLast != n.strFirst) {
        entry.strTicketNo += "-" + (n.strLast.size() > 2 ? n.strLast.substr(n.strLast.size() - 2) : n.strLast);
    }
    entry.strTourCode = record.strTourCode;
    return entry;
}

ChainStep CompletePrint(TicketQueues& queues, int status,
                        const std::function<void(int kind, const std::string& airline)>& advance)
{
    ChainStep step;
    if (queues.tickets.empty()) {
        step.printNext = true;
        return step;
    }
    const Brimquell_Ticket_Sample head = queues.tickets.front();
    queues.tickets.pop_front();
    step.job = head.nJob;
    step.status = status;
    if (IsBspKind(head.nKind)) {
        step.clientSlot = head.nClientSlot;
        step.clientSerial = head.nClientSerial;
        step.text = "BSPOK";
        step.fireEvent = true;
        step.printNext = true;
        return step;
    }
    const ReportEntry entry = queues.printed.empty() ? ReportEntry{} : MakeReportEntry(queues.printed.back());
    if (advance) {
        advance(head.nKind, std::string(head.szAirline, strnlen(head.szAirline, sizeof head.szAirline)));
    }
    if (queues.tickets.empty()) {
        step.nextPassenger = true;
    } else if (queues.tickets.front().nJob >= 0) {
        step.printNext = true;
    } else {
        std::vector<char> report(kReportBufferSize, '\0');
        GenerateReport(&entry, 1, report.data(), report.size());
        step.text = report.data();
        step.fireEvent = true;
        step.clientSlot = queues.tickets.front().nClientSlot;
        step.clientSerial = queues.tickets.front().nClientSerial;
        queues.tickets.pop_front();
        step.nextPassenger = true;
    }
    return step;
}

ChainStep DropHeadAirlineTicket(TicketQueues& queues)
{
    ChainStep step;
    if (!queues.tickets.empty()) {
        queues.tickets.pop_front();
    }
    if (queues.tickets.empty()) {
        step.nextPassenger = true;
    } else if (queues.tickets.front().nJob >= 0) {
        step.printNext = true;
    } else {
        queues.tickets.pop_front();
        step.generateNow = true;
    }
    return step;
}

std::string BuildTestGrid()
{
    std::string grid(kTestColumns * kTestLines, ' ');
    auto at = [&grid](int line, int column) -> char& { return grid[static_cast<size_t>(line * kTestColumns + column)]; };
    for (int i = 0; i < kTestColumns; ++i) {
        if (i % 10 == 0) {
            at(0, i) = static_cast<char>('0' + (i / 10) % 10);
        }
        for (int line : {1, 6, 10}) {
            at(line, i) = static_cast<char>('0' + i % 10);
        }
        at(11, i) = static_cast<char>('A' + i % 26);
    }
    const std::string group = platform::Utf8ToGbk("岚桥集团研发中心");
    const std::string caption = platform::Utf8ToGbk("标准定位票样");
    grid.replace(static_cast<size_t>(3 * kTestColumns + 1), group.size(), group);
    grid.replace(static_cast<size_t>(5 * kTestColumns + 1), caption.size(), caption);
    for (int line = 0; line < kTestLines; ++line) {
        at(line, 0) = static_cast<char>('0' + line % 10);
    }
    grid.replace(grid.size() - 4, 4, std::string("\f\r\n\0", 4));
    return grid;
}

bool PrintTestTicket(SV_JobCallback done, const std::function<bool()>& retry)
{
    for (;;) {
        PrinterConfig config{};
        ticketform::GetPrinterConfig(2, "", config);
        if (PrintTicketText(BuildTestGrid().c_str(), config, done) == 0) {
            return true;
        }
        if (!retry || !retry()) {
            return false;
        }
    }
}

} // namespace printserver
