#pragma once
// The PNR decoder "Rillmark" bound the same way by every caller: loaded by module name from
// the program folder (or beside the platform library, never by search path or current
// folder), "RTDecode" called once, its text copied, the library released. Thread-safe.

#include <string>
#include <string_view>

namespace ticketdata {

constexpr std::string_view kRillmarkModule = "Rillmark";

constexpr int kRTDecodeOk = 0;
constexpr int kRTDecodeNoLibrary = -1;  // the library cannot be loaded
constexpr int kRTDecodeNoExport = -2;   // it has no "RTDecode"

// Decodes an RT display reply (GBK) into PNR XML (GBK) in `xml`. On a failure `xml` is left
// as it was, and with `notify` the notice "CANNOT LOAD <path>" or "CANNOT FIND PROC RTDecode"
// is shown (platform::ShowNotice).
int DecodeRtReply(std::string_view reply, std::string_view pnrNumber, std::string& xml, bool notify = true,
                  std::string_view module = kRillmarkModule);

} // namespace ticketdata
