/*
 * Turns each automation event into one line of text and hands it to the frame's LaterCall.
 */
#include "AutomationEvents.h"

#include "MainFrame.h"

#include <cstdio>

void AutomationEventsStandIn::StatusChange(uint32_t status, const std::string& detail)
{
    m_frame.LaterCall("StatusChange(" + std::to_string(status) + "," + detail + ")");
}

void AutomationEventsStandIn::ReceiveCurConf(const std::string& entries)
{
    std::string hex;
    char digits[8];
    // The bytes are read as unsigned so that 0xAB prints as AB, not sign-extended; bytes 01 AB
    // become "01 AB".
    for (unsigned char c : entries) {
        std::snprintf(digits, sizeof digits, hex.empty() ? "%02X" : " %02X", c);
        hex += digits;
    }
    m_frame.LaterCall("ReceiveCurConf(" + hex + ")");
}

void AutomationEventsStandIn::AddOpenSessions() { m_frame.LaterCall("AddOpenSessions"); }
