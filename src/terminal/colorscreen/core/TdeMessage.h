#pragma once
// One message the terminal control sent to the program: an entry or a function key
// (COMMAND), an action on a screen object (EVENT) or the input fields of a full-screen
// form (DATA). The control host makes a CTdeMessage per received text on the user-interface
// thread, parses it once, reads it and lets it go; the message owns the object it built.
// Texts are GBK. Parsing uses TinyXML, whose white-space setting is process-wide.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace colorscreen {

enum TdeDirection : int {
    kTdeDirectionNone = -1, // before a parse
    kTdeDirectionIn = 0,
    kTdeDirectionOut = 1,
};

enum TdeKind : int {
    kTdeKindNone = -1, // before a parse
    kTdeKindCommand = 0,
    kTdeKindEvent = 1,
    kTdeKindData = 2,
};

class CTdeObject {
public:
    virtual ~CTdeObject() = default;
};

// An entry the user transmitted, or the name of a function key ("F3").
class CTdeCommand : public CTdeObject {
public:
    const std::string& GetRawData() const { return m_rawData; }
    void SetRawData(std::string text) { m_rawData = std::move(text); }
    const std::string& GetFunctionKey() const { return m_functionKey; }
    void SetFunctionKey(std::string key) { m_functionKey = std::move(key); }

private:
    std::string m_rawData;
    std::string m_functionKey;
};

// The object acted on, the event name ("Click") and the payload the object carried.
class CTdeEvent : public CTdeObject {
public:
    const std::string& GetObjectId() const { return m_objectId; }
    void SetObjectId(std::string id) { m_objectId = std::move(id); }
    const std::string& GetEventType() const { return m_eventType; }
    void SetEventType(std::string type) { m_eventType = std::move(type); }
    const std::string& GetContent() const { return m_content; }
    void SetContent(std::string content) { m_content = std::move(content); }

private:
    std::string m_objectId;
    std::string m_eventType;
    std::string m_content;
};

// One input field of a full-screen form as the user left it.
struct TdeEditField {
    int Row = 0;
    int Col = 0;
    int EditNo = 0;
    std::string Text;
};

// The input fields of a form in document order, with the form's full-screen value and the
// screen size, which the parser never changes.
class CTdeData : public CTdeObject {
public:
    int GetFullScreen() const { return m_fullScreen; }
    int GetRows() const { return m_rows; }
    int GetCols() const { return m_cols; }

    void AddEditField(const TdeEditField& field) { m_fields.push_back(field); }
    std::vector<TdeEditField>& GetEditFields() { return m_fields; }
    const std::vector<TdeEditField>& GetEditFields() const { return m_fields; }

    // The last field's text without blanks and "_" at either end, upper-cased (GBK pairs
    // kept); "" without fields.
    std::string GetLastEditText() const;

private:
    int m_fullScreen = 1;
    int m_rows = 24;
    int m_cols = 80;
    std::vector<TdeEditField> m_fields;
};

class CTdeMessage {
public:
    // True when the text holds a `TDE` element with a known Direction and Type. A kind
    // may still come without an object: a COMMAND without RawData and IK_FUNCTION, or
    // one the reader could not read to the end (its entry might be cut short); an EVENT
    // without Event. A DATA message always has its CTdeData.
    bool Parse(const std::string& text);

    int GetDirection() const { return m_direction; }
    int GetKind() const { return m_kind; }
    // The owned object, or null when the message has none of that kind.
    CTdeCommand* GetCommand() const;
    CTdeEvent* GetEvent() const;
    CTdeData* GetData() const;

    // Whether Parse reads the declaration "<?xml version="1.0" encoding="UTF-8" ?>" as
    // GBK (the control writes GBK under it). On from construction.
    bool GetRelabelDeclaration() const { return m_relabel; }
    void SetRelabelDeclaration(bool relabel) { m_relabel = relabel; }

    // The input fields of a DATA message, read from its text: every "<Object" ... "</Object>"
    // with "EditNo=" gives Row, Col, EditNo and its decoded Text; an "<Object" without
    // "</Object>" ends the scan.
    static std::unique_ptr<CTdeData> ParseData(std::string_view text);

private:
    int m_direction = kTdeDirectionNone;
    int m_kind = kTdeKindNone;
    std::unique_ptr<CTdeObject> m_object;
    bool m_relabel = true;
};

} // namespace colorscreen
