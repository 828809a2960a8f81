#pragma once
// The function codes of editing and transmit keys: one table of code, function-map name and
// what the key does. Keys, menus, command text and the settings' function map all use these.
// Header-only, no Qt.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace inputengine {

// Who carries a function out: the input engine edits the screen set; the others belong to
// the session view (selection, clipboard, pages, recall) or to the undo library, and the
// engine refuses them.
enum class FunctionScope { Engine, View, Undo };

struct FunctionCode {
    int32_t code;
    std::string_view name; // the function-map name
    FunctionScope scope;
    std::string_view effect;
};

enum : int32_t {
    kDuplicateLine = 301,
    kDuplicateLineInsert = 302,
    kClearAll = 303,
    kEraseToLineEnd = 304,
    kEraseWholeLine = 305,
    kInsertLine = 306,
    kMessageWait = 307,
    kGoScreenEnd = 308,
    kGoScreenHome = 309,
    kRecentKeyPrior = 310,
    kRecentKeyNext = 311,
    kSelectToEnd = 312,
    kSelectToHome = 313,
    kSelectLeftChar = 314,
    kSelectRightChar = 315,
    kSelectLineUp = 316,
    kSelectLineDown = 317,
    kSelectAll = 318,
    kPriorPage = 319,
    kNextPage = 320,
    kGoToNextTabStop = 321,
    kGoToPriorTabStop = 322,
    kGoToLineHome = 323,
    kGoToLineEnd = 324,
    kDeleteAChar = 325,
    kBackspace = 326,
    kInsert = 327,
    kGoLeft = 328,
    kGoRight = 329,
    kSetTabStop = 330,
    kSetSoe = 331,
    kGoUp = 332,
    kGoDown = 333,
    kTextCopy = 334,
    kTextPaste = 335,
    kTextCut = 336,
    kFindString = 337,
    kUndo = 338,
    kRedo = 339,
    kCityName = 340,
    kCarriageReturn = 371,
    kReturn = 372,
    kXmit = 381,
    kEraseAllExceptAttrib = 382,
    kClearScreen = 383,
    kEraseToScreenEnd = 385,
    kDeleteLine = 386,
    kKeyboardUnlock = 390,
};

constexpr int32_t kFirstFunctionCode = 301;
constexpr int32_t kLastFunctionCode = 390;

inline constexpr auto kFunctionCodes = std::to_array<FunctionCode>({
    {kDuplicateLine, "DUPLICATE_LINE", FunctionScope::Engine,
     "the cursor's row becomes a copy of the row above; refused on protected rows"},
    {kDuplicateLineInsert, "DUPLICATE_LINE_INSERT", FunctionScope::Engine,
     "a copy of the cursor's row is inserted below it; the cursor moves onto the copy;"
     " refused on protected rows"},
    {kClearScreen, "CLEAR_SCREEN", FunctionScope::Engine,
     "blank screen, every attribute and cell flag cleared, cursor home"},
    {kClearAll, "CLEAR_ALL", FunctionScope::Engine,
     "as CLEAR_SCREEN, and the screen history is emptied"},
    {kEraseToLineEnd, "ERASE_TO_LINEEND", FunctionScope::Engine,
     "blanks the writable cells from the cursor to the end of its row"},
    {kEraseToScreenEnd, "ERASE_TO_SCREENEND", FunctionScope::Engine,
     "blanks the writable cells from the cursor to the end of the screen"},
    {kEraseWholeLine, "ERASE_WHOLELINE", FunctionScope::Engine,
     "blanks the writable cells of the cursor's row; cursor to column 0"},
    {kInsertLine, "INSERT_LINE", FunctionScope::Engine,
     "a blank row is inserted at the cursor's row; refused when the last row is not blank"
     " or on protected rows"},
    {kMessageWait, "MESSAGE_WAIT", FunctionScope::View, "shows the waiting host message"},
    {kReturn, "RETURN", FunctionScope::Engine, "cursor to column 0 of the next row"},
    {kGoScreenEnd, "GO_SCREEN_END", FunctionScope::Engine,
     "cursor after the last non-blank cell of the screen"},
    {kGoScreenHome, "GO_SCREEN_HOME", FunctionScope::Engine, "cursor to row 0, column 0"},
    {kSetSoe, "SET_SOE", FunctionScope::Engine,
     "start-of-entry mark (16) at the cursor; the cursor moves one cell on"},
    {kSetTabStop, "SET_TABSTOP", FunctionScope::Engine,
     "tab-stop mark (127) at the cursor; the cursor moves one cell on"},
    {kXmit, "XMIT", FunctionScope::Engine,
     "writes the entry from the last start-of-entry mark to the cursor as the transmit frame "
     "and locks the keyboard until the reply is painted"},
    {kKeyboardUnlock, "KEYBOARD_UNLOCK", FunctionScope::Engine, "clears every lock reason"},
    {kRecentKeyPrior, "RECENTKEY_PRIOR", FunctionScope::View, "recalls the previous entry"},
    {kRecentKeyNext, "RECENTKEY_NEXT", FunctionScope::View, "recalls the next entry"},
    {kSelectToEnd, "SELECT_TO_END", FunctionScope::View, "selects to the screen end"},
    {kSelectToHome, "SELECT_TO_HOME", FunctionScope::View, "selects to the screen start"},
    {kSelectLeftChar, "SELECT_LEFT_CHAR", FunctionScope::View, "extends the selection left"},
    {kSelectRightChar, "SELECT_RIGHT_CHAR", FunctionScope::View, "extends the selection right"},
    {kSelectLineUp, "SELECT_LINE_UP", FunctionScope::View, "extends the selection up"},
    {kSelectLineDown, "SELECT_LINE_DOWN", FunctionScope::View, "extends the selection down"},
    {kSelectAll, "SELECT_ALL", FunctionScope::View, "selects the whole screen"},
    {kPriorPage, "PRIOR_PAGE", FunctionScope::View, "shows the previous history screen"},
    {kNextPage, "NEXT_PAGE", FunctionScope::View, "shows the next history screen"},
    {kGoToNextTabStop, "GO_TO_NEXT_TABSTOP", FunctionScope::Engine,
     "cursor after the next tab-stop mark (on a host form: to the next field), round the screen"},
    {kGoToPriorTabStop, "GO_TO_PRIOR_TABSTOP", FunctionScope::Engine,
     "cursor to the start of its field, or of the field before when it is there already"},
    {kGoToLineHome, "GO_TO_LINE_HOME", FunctionScope::Engine, "cursor to column 0"},
    {kGoToLineEnd, "GO_TO_LINE_END", FunctionScope::Engine,
     "cursor after the last non-blank cell of its row"},
    {kDeleteAChar, "DELETE_A_CHAR", FunctionScope::Engine,
     "deletes the character at the cursor; the rest of the field moves left"},
    {kBackspace, "BACKSPACE", FunctionScope::Engine,
     "cursor back one character, which is blanked (overwrite) or deleted (insert)"},
    {kInsert, "INSERT", FunctionScope::Engine, "switches between overwrite and insert"},
    {kGoLeft, "GO_LEFT", FunctionScope::Engine, "cursor one character left, round the screen"},
    {kGoRight, "GO_RIGHT", FunctionScope::Engine, "cursor one character right, round the screen"},
    {kGoUp, "GO_UP", FunctionScope::Engine, "cursor one row up, round the screen"},
    {kGoDown, "GO_DOWN", FunctionScope::Engine, "cursor one row down, round the screen"},
    {kTextCopy, "TEXT_COPY", FunctionScope::View, "copies the selection"},
    {kTextPaste, "TEXT_PASTE", FunctionScope::View, "types the clipboard text"},
    {kTextCut, "TEXT_CUT", FunctionScope::View, "copies and blanks the selection"},
    {kFindString, "FIND_STRING", FunctionScope::View, "finds a text on the screen"},
    {kUndo, "UNDO", FunctionScope::Undo, "undoes the last screen edit"},
    {kRedo, "REDO", FunctionScope::Undo, "redoes the last undone edit"},
    {kCityName, "CITY_NAME", FunctionScope::Engine,
     "the three-letter city code before the cursor becomes the city's name"},
    {kCarriageReturn, "CARRIAGE_RETURN", FunctionScope::Engine, "cursor to column 0 of its row"},
    {kEraseAllExceptAttrib, "ERASE_ALL_EXCEPTATTRIB", FunctionScope::Engine,
     "blank screen, attributes kept, cursor home"},
    {kClearScreen, "ERASE_ALL_INCLUDEATTRIB", FunctionScope::Engine,
     "the same as CLEAR_SCREEN"},
    {kDeleteLine, "DELETE_LINE", FunctionScope::Engine,
     "deletes the cursor's row; the rows below move up, the last row is blanked; refused"
     " on protected rows"},
    {kGoScreenHome, "SCREEN_HOME", FunctionScope::Engine, "the same as GO_SCREEN_HOME"},
    {kGoScreenEnd, "SCREEN_END", FunctionScope::Engine, "the same as GO_SCREEN_END"},
});

// The first entry of a code (its main name).
constexpr const FunctionCode* FindFunctionCode(int32_t code)
{
    for (const FunctionCode& f : kFunctionCodes)
        if (f.code == code)
            return &f;
    return nullptr;
}

// The code of a function-map name, compared without regard to case.
constexpr std::optional<int32_t> FunctionCodeByName(std::string_view name)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (const FunctionCode& f : kFunctionCodes) {
        if (f.name.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = upper(name[i]) == f.name[i];
        if (same)
            return f.code;
    }
    return std::nullopt;
}

} // namespace inputengine
