#pragma once
// The other direction of CTdeMessage: a data message the program hands to the terminal
// control (raw host text, a screen of objects or a full-screen form), read into its parts.
// The terminal control draws from it; tests read back what the colourings wrote. Texts come
// out GBK with references and entities decoded (byte 16 written "&#x10;" is byte 16 again).
// TinyXML, read byte for byte; its white-space setting is process-wide.

#include <string>
#include <string_view>
#include <vector>

namespace colorscreen {

// One `Object`: position from 1, the attribute texts it carried ("" when absent), its Text
// and the payload of its Click event.
struct TdeScreenObject {
    int Row = 0;
    int Col = 0;
    std::string Color;
    bool Selectable = false;
    std::string Tab;
    std::string TabStop;
    std::string Readonly;
    std::string Password;
    std::string EditNo;
    std::string Text;
    bool HasClick = false;
    std::string ClickPayload;
};

struct TdeScreenMessage {
    bool IsRaw = false;       // a RawData message: RawText holds the host text
    std::string RawText;
    bool IsFullScreen = false; // XMLData carried the FullScreen attribute
    std::string FullScreen;
    std::string EraseScreen;
    std::string XmitRow;
    std::string XmitCol;
    std::vector<TdeScreenObject> Objects; // in document order
};

// False when the text is not a `TDE` data message with Direction "In" holding RawData or
// XMLData, or when it breaks off before its end; `out` is then left empty. An object
// without a number for Row or Col is dropped.
bool ParseTdeScreenMessage(std::string_view text, TdeScreenMessage& out);

} // namespace colorscreen

namespace colorscreen {

// What the terminal control sends, declared "<?xml version="1.0" encoding="UTF-8" ?>" with
// GBK texts (CTdeMessage reads them byte for byte), Direction "Out". Texts are escaped here.
// An entry, or a function key "Fn" with its entry (none when `entry` is empty).
std::string MakeTdeCommandMessage(std::string_view entry, std::string_view functionKey);
// An action on object `objectId` ("Click") with the payload the object carried.
std::string MakeTdeEventMessage(int objectId, std::string_view eventType, std::string_view payload);
// The input fields of a shown form, in screen order.
struct TdeFieldValue {
    int Row = 0;
    int Col = 0;
    std::string EditNo;
    std::string Text;
};
std::string MakeTdeDataMessage(const std::vector<TdeFieldValue>& fields);

} // namespace colorscreen
