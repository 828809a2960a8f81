/*
 * Turns ticket and record replies into terminal messages: the reply is cut into rows, each row
 * becomes text and link objects, and the joined objects are wrapped once at the end. DETR rows are
 * searched for a ticket number at any position, while TSL and TPR rows must begin with one.
 * Numbers found also go to the context, whose list is cleared before the first is added.
 */
#include "terminal/colorscreen/core/PnrReplyColoring.h"

#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/session/core/SessionText.h"

#include <cctype>
#include <cstring>

namespace colorscreen {

namespace {

// Ticket lines: the number in the first 14 characters, the locator code in characters 60-65.
constexpr size_t kTicketField = 14;
// The pieces join without gaps: 14 + 45 = 59 starts the code and 59 + 6 = 65 the tail, so a change
// to one width moves the offsets after it.
constexpr size_t kMiddleBytes = 45;
constexpr size_t kCodeOffset = 59;
constexpr size_t kCodeBytes = 6;
constexpr size_t kTailOffset = 65;

std::string_view Piece(std::string_view line, size_t offset, size_t count = std::string_view::npos)
{
    // Reply rows are trimmed and often shorter than the full layout; the check gives "" where
    // substr would throw on an offset past the end.
    return offset < line.size() ? line.substr(offset, count) : std::string_view();
}

// The trimmed code, upper-cased by the code tests; `counts` when five or six of its first
// characters are letters or digits.
std::string LocatorCode(std::string_view line, bool& counts)
{
    std::string code(Piece(line, kCodeOffset, kCodeBytes));
    TrimBoth(code);
    // Piece yields at most six bytes and trimming only shortens them, so the copy fits and the
    // seventh byte stays zero as terminator. The result is read back from the buffer to keep what
    // the tests changed there.
    char buffer[kCodeBytes + 1] = {};
    std::memcpy(buffer, code.data(), code.size());
    counts = IsAlnumCode6(buffer) || IsAlnumCode5(buffer);
    return std::string(buffer, code.size());
}

std::string RenderTicketLines(IReplyColoringContext& context, std::string_view reply, bool skipEmptyLines)
{
    // Returning here leaves the context's ticket list as it was, unlike RenderDetrReply, which
    // clears it for an empty reply too.
    if (reply.empty()) {
        return {};
    }
    context.ClearTicketNumbers();
    bool locatorLayout = false;
    std::string objects;
    int row = 0;
    for (const std::string& line : SplitReplyRows(reply)) {
        // Counted before the skip below, so later rows keep their place on the screen when an
        // empty one is left out.
        ++row;
        if (skipEmptyLines && line.empty()) {
            continue;
        }
        std::string ticket;
        if (!IsTicketNumber(Piece(line, 0, kTicketField), ticket)) {
            objects += MakeTextObject(line, row, 1);
            continue;
        }
        context.AddTicketNumber(ticket);
        bool counts = false;
        const std::string code = LocatorCode(line, counts);
        // Once one ticket line has shown a locator, the later ones are cut into three pieces too,
        // even when their own code does not count. Ticket lines before it stay in two pieces.
        locatorLayout = locatorLayout || counts;
        const std::string_view head = Piece(line, 0, kTicketField);
        objects += MakeClickObject(head, "TicketNo:" + std::string(head), row, 1);
        if (locatorLayout) {
            objects += MakeTextObject(Piece(line, kTicketField, kMiddleBytes), row, 16);
            objects += MakeClickObject(code, "RtStruct:" + code, row, 59);
            objects += MakeTextObject(Piece(line, kTailOffset), row, 65);
        } else {
            objects += MakeTextObject(Piece(line, kTicketField), row, 16);
        }
    }
    return WrapTdeXmlData(objects);
}

} // namespace

std::string RenderRtLocator(std::string_view locator)
{
    // A locator shorter than six characters is used whole.
    const std::string code(locator.substr(0, 6));
    return WrapTdeXmlData(MakeTextObject("RT:", 1, 1) + MakeClickObject(code, "RtStruct:" + code, 1, 5) +
                          MakeClickObject(" ", " ", 1, 79));
}

std::string RenderDetrReply(IReplyColoringContext& context, std::string_view reply)
{
    context.ClearTicketNumbers();
    std::string objects;
    int row = 0;
    for (const std::string& line : SplitReplyRows(reply)) {
        ++row;
        std::string ticket;
        size_t at = 0;
        bool found = false;
        // Tries each position that still has 13 characters, the shortest form of a ticket number,
        // and stops at the first hit. The cast is needed because isdigit is undefined for the
        // negative values that GBK bytes can have as char.
        for (; at + 13 <= line.size(); ++at) {
            if (std::isdigit(static_cast<unsigned char>(line[at])) &&
                IsTicketNumber(std::string_view(line).substr(at, kTicketField), ticket)) {
                found = true;
                break;
            }
        }
        if (!found) {
            objects += MakeTextObject(line, row, 1);
            continue;
        }
        context.AddTicketNumber(ticket);
        objects += MakeTextObject(std::string_view(line).substr(0, at), row, 1);
        // The index counts from 0 and columns from 1: in "ET TKT 781-1234567890" the number is at
        // index 7 and its link at column 8.
        objects += MakeClickObject(ticket, "TicketNo:" + ticket, row, static_cast<int>(at) + 1);
    }
    return WrapTdeXmlData(objects);
}

std::string RenderTslReply(IReplyColoringContext& context, std::string_view reply)
{
    return RenderTicketLines(context, reply, false);
}

std::string RenderTprReply(IReplyColoringContext& context, std::string_view reply)
{
    return RenderTicketLines(context, reply, true);
}

} // namespace colorscreen
