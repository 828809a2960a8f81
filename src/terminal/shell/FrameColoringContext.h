#pragma once
// FrameColoringContext: what the reply colourings reach of the program: the search panel's adults, the RTKT
// dialog's ticket list, the airport list, the language and the string table. UI thread only.
#include "terminal/colorscreen/core/ReplyColoring.h"

class CMainFrame;

class FrameColoringContext : public colorscreen::IReplyColoringContext {
public:
    explicit FrameColoringContext(CMainFrame& frame) : m_frame(frame) {}

    std::string GetAdultCountText() const override;
    void ClearTicketNumbers() override;
    void AddTicketNumber(const std::string& ticket) override;
    const TAirportInfo* FindAirportByCode(std::string_view code) const override;
    int CurLang() const override;
    std::string LoadString(unsigned id) const override;

private:
    CMainFrame& m_frame;
};

