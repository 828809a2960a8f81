#pragma once
// The terminal control's configuration: the default text, the 44 function names the
// control runs, the document every control host of the process shares (changed in place
// by the setters, printed without line breaks for the control) and the hot-key text of the
// main frame turned into the document's hot keys. User-interface thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TiXmlDocument;

namespace colorscreen {

extern const std::string_view kDefaultTdeConfig;

// "DUPLICATE_LINE" ... "REDO", in the control's order.
const std::vector<std::string>& TdeCommandNames();

// Extra functions a hot-key text may name; entry n-1 is the control's "FUNCTIONn".
constexpr size_t kMaxExtraFunctions = 22;

class TdeConfigDocument {
public:
    TdeConfigDocument(); // parsed from kDefaultTdeConfig
    ~TdeConfigDocument();
    TdeConfigDocument(const TdeConfigDocument&) = delete;
    TdeConfigDocument& operator=(const TdeConfigDocument&) = delete;

    // The text of the element at a path under Config ("Color/Text", "FontSize"); false,
    // nothing changed, when an element on the path is missing.
    bool SetText(std::string_view path, std::string_view text);
    std::string GetText(std::string_view path) const;

    // The hot keys as (key, function) pairs in document order.
    std::vector<std::pair<std::string, std::string>> HotKeys() const;
    // Config/HotKeys emptied and refilled; false when the document has no such element.
    bool ReplaceHotKeys(const std::vector<std::pair<std::string, std::string>>& hotKeys);

    // Declaration and elements on one line, no indentation.
    std::string Print() const;

private:
    std::unique_ptr<TiXmlDocument> m_document;
};

// The document of the process, made on first use.
TdeConfigDocument& TheTdeConfigDocument();
void ResetTdeConfigDocumentForTests();

struct HotKeySetup {
    std::map<std::string, std::string> HotKeyMap; // key text to function name as given
    std::vector<std::string> ExtraFunctions;
    bool Configure = false; // the document changed and goes to the control
};

// Pieces "function=key;": the key trimmed (a piece without one is skipped, a key given
// twice keeps its last function); each function named by the control's name in any case
// ("ERASE_ALL_EXCEPTATTRIB" and "ERASE_ALL_INCLUDEATTRIB" are "CLEAR_SCREEN"), any other
// becomes "FUNCTIONn" with its text kept in ExtraFunctions, up to 22 of them. The
// document's hot keys are replaced; an empty text clears them and configures nothing.
HotKeySetup ApplyHotKeyText(std::string_view text, TdeConfigDocument& document);

} // namespace colorscreen
