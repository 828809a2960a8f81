/*
 * Keeps an XML settings tree in memory, reads and overwrites its texts by path, and turns a
 * hot-key text into the tree's list of hot keys. Lookups by path share one helper that never
 * creates elements, so a path missing from the tree reads as "" and refuses a write. One lazily
 * made instance serves the whole process, without a lock, so callers have to stay on one thread.
 * Hot-key text goes through a map sorted by key, then a translation of function names, and
 * replaces the tree's list in one step at the end.
 */
#include "terminal/colorscreen/core/TdeConfig.h"

#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/common/TextHelpers.h"

#include <tinyxml.h>

#include <algorithm>

namespace colorscreen {

// Its elements decide which paths SetText can reach later: a setting left out here cannot be added
// through a path, only refused.
const std::string_view kDefaultTdeConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Color><BackGround>0x000000</BackGround><Text>0x00FF00</Text>"
    "<HistoryBackGround>0x505050</HistoryBackGround><HistoryText>0x00FF00</HistoryText></Color><Font>Fixedsys</Font>"
    "<FontSize>11</FontSize><Mode>Insert</Mode><HistoryLine>500</HistoryLine><SplitterWindow>0</SplitterWindow>"
    "<CmdListType>Window</CmdListType><HotKeys><HotKey><Key>F12</Key><Function>XMIT</Function></HotKey><HotKey>"
    "<Key>CtrlF12</Key><Function>KEYBOARD_UNLOCK</Function></HotKey></HotKeys></Config>";

namespace {

// Returns the pointer itself by reference, so that the getter can fill it and the test reset can
// empty it.
std::unique_ptr<TdeConfigDocument>& SharedDocument()
{
    static std::unique_ptr<TdeConfigDocument> document;
    return document;
}

// Walks down from Config one name at a time: "Color/Text" goes Config, Color, Text. Each step
// takes the first child of that name, so repeated elements such as HotKey cannot be told apart by
// path. The result is null as soon as a step finds nothing.
TiXmlElement* FindPath(TiXmlDocument& document, std::string_view path)
{
    TiXmlElement* element = document.FirstChildElement("Config");
    std::vector<std::string> names;
    SplitString(path, "/", names, false);
    for (const std::string& name : names) {
        if (element == nullptr) {
            break;
        }
        element = element->FirstChildElement(name.c_str());
    }
    return element;
}

std::string ElementText(const TiXmlElement* element)
{
    // GetText gives null for an element without a leading text, so a missing element and an empty
    // one both come out as "".
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

void AppendTextChild(TiXmlElement& parent, const char* name, const std::string& text)
{
    TiXmlElement child(name);
    // InsertEndChild stores a copy, so the text has to be in the child before the child goes into
    // the parent; the local elements may then go out of scope.
    child.InsertEndChild(TiXmlText(text.c_str()));
    parent.InsertEndChild(child);
}

std::string Trimmed(std::string_view text)
{
    std::string out(text);
    return TrimBoth(out);
}

} // namespace

const std::vector<std::string>& TdeCommandNames()
{
    // Entries must be upper case, because ApplyHotKeyText upper-cases a given name before it
    // searches here.
    static const std::vector<std::string> names = {
        "DUPLICATE_LINE", "DUPLICATE_LINE_INSERT", "CLEAR_SCREEN", "CLEAR_ALL", "ERASE_TO_LINEEND",
        "ERASE_TO_SCREENEND", "ERASE_WHOLELINE", "INSERT_LINE", "MESSAGE_WAIT", "RETURN", "GO_SCREEN_END",
        "GO_SCREEN_HOME", "SET_SOE", "SET_TABSTOP", "XMIT", "KEYBOARD_UNLOCK", "RECENTKEY_PRIOR",
        "RECENTKEY_NEXT", "SELECT_TO_END", "SELECT_TO_HOME", "SELECT_LEFT_CHAR", "SELECT_RIGHT_CHAR",
        "SELECT_LINE_UP", "SELECT_LINE_DOWN", "SELECT_ALL", "PRIOR_PAGE", "NEXT_PAGE", "GO_TO_NEXT_TABSTOP",
        "GO_TO_PRIOR_TABSTOP", "GO_TO_LINE_HOME", "GO_TO_LINE_END", "DELETE_A_CHAR", "BACKSPACE", "INSERT",
        "GO_LEFT", "GO_RIGHT", "GO_UP", "GO_DOWN", "TEXT_COPY", "TEXT_PASTE", "TEXT_CUT", "FIND_STRING", "UNDO",
        "REDO"};
    return names;
}

TdeConfigDocument::TdeConfigDocument() : m_document(std::make_unique<TiXmlDocument>())
{
    // Inside texts nothing is laid out, so white space is never the document's own.
    TiXmlBase::SetCondenseWhiteSpace(false);
    m_document->Parse(std::string(kDefaultTdeConfig).c_str());
}

TdeConfigDocument::~TdeConfigDocument() = default;

bool TdeConfigDocument::SetText(std::string_view path, std::string_view text)
{
    TiXmlElement* element = FindPath(*m_document, path);
    if (element == nullptr) {
        return false;
    }
    // Clear deletes child elements as well as text: a path that names a container, such as
    // "Color", would lose BackGround and its other settings.
    element->Clear();
    element->InsertEndChild(TiXmlText(std::string(text).c_str()));
    return true;
}

std::string TdeConfigDocument::GetText(std::string_view path) const
{
    return ElementText(FindPath(*m_document, path));
}

std::vector<std::pair<std::string, std::string>> TdeConfigDocument::HotKeys() const
{
    std::vector<std::pair<std::string, std::string>> out;
    const TiXmlElement* hotKeys = FindPath(*m_document, "HotKeys");
    // A HotKey without a Key or Function child still gives a pair, with "" for that half.
    for (const TiXmlElement* key = hotKeys != nullptr ? hotKeys->FirstChildElement("HotKey") : nullptr;
         key != nullptr; key = key->NextSiblingElement("HotKey")) {
        out.emplace_back(ElementText(key->FirstChildElement("Key")), ElementText(key->FirstChildElement("Function")));
    }
    return out;
}

bool TdeConfigDocument::ReplaceHotKeys(const std::vector<std::pair<std::string, std::string>>& hotKeys)
{
    TiXmlElement* parent = FindPath(*m_document, "HotKeys");
    if (parent == nullptr) {
        return false;
    }
    // Reached only once the parent is known to exist, so a false result leaves the old hot keys in
    // place.
    parent->Clear();
    for (const auto& [key, function] : hotKeys) {
        TiXmlElement hotKey("HotKey");
        AppendTextChild(hotKey, "Key", key);
        AppendTextChild(hotKey, "Function", function);
        parent->InsertEndChild(hotKey);
    }
    return true;
}

std::string TdeConfigDocument::Print() const
{
    TiXmlPrinter printer;
    // TiXmlPrinter indents and breaks lines by default and writes while it visits, so both
    // settings must come before Accept.
    printer.SetIndent("");
    printer.SetLineBreak("");
    m_document->Accept(&printer);
    return printer.CStr();
}

TdeConfigDocument& TheTdeConfigDocument()
{
    std::unique_ptr<TdeConfigDocument>& document = SharedDocument();
    // After a reset the next call builds a new document from the default text; a reference taken
    // before the reset is no longer valid.
    if (!document) {
        document = std::make_unique<TdeConfigDocument>();
    }
    return *document;
}

void ResetTdeConfigDocumentForTests()
{
    SharedDocument().reset();
}

HotKeySetup ApplyHotKeyText(std::string_view text, TdeConfigDocument& document)
{
    HotKeySetup setup;
    std::vector<std::string> pieces;
    SplitString(text, ";", pieces, false);
    for (const std::string& piece : pieces) {
        // Only the first "=" separates, so a key may contain one itself: "XMIT=Ctrl=" gives the
        // key "Ctrl=". Without any "=" the key stays empty and the piece is skipped.
        const size_t equals = piece.find('=');
        const std::string key = equals == std::string::npos ? std::string() : Trimmed(std::string_view(piece).substr(equals + 1));
        if (key.empty()) {
            continue;
        }
        setup.HotKeyMap[key] = piece.substr(0, equals);
    }

    const std::vector<std::string>& names = TdeCommandNames();
    std::vector<std::pair<std::string, std::string>> hotKeys;
    // The map runs in key order, not text order, and that order numbers the extra functions:
    // "foo=F2;bar=F1" makes bar FUNCTION1 and foo FUNCTION2.
    for (const auto& [key, given] : setup.HotKeyMap) {
        std::string function = Trimmed(given);
        const std::string upper = UpperAscii(function);
        if (upper == "ERASE_ALL_EXCEPTATTRIB" || upper == "ERASE_ALL_INCLUDEATTRIB") {
            function = "CLEAR_SCREEN";
        } else if (std::find(names.begin(), names.end(), upper) != names.end()) {
            // An unknown name takes one slot per key, even when two keys name the same function.
            // Once all 22 slots are taken, a further one goes into the document under its own
            // trimmed text.
            function = upper;
        } else if (setup.ExtraFunctions.size() < kMaxExtraFunctions) {
            setup.ExtraFunctions.push_back(function);
            function = "FUNCTION" + std::to_string(setup.ExtraFunctions.size());
        }
        hotKeys.emplace_back(key, function);
    }
    // No FUNCTIONn reached the document in this case, so the extra names are dropped; HotKeyMap is
    // still returned and Configure stays false.
    if (!document.ReplaceHotKeys(hotKeys)) {
        setup.ExtraFunctions.clear();
        return setup;
    }
    setup.Configure = !setup.HotKeyMap.empty();
    return setup;
}

} // namespace colorscreen
