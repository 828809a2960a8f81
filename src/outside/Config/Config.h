#pragma once
// The print configuration library "Config", loaded by name: print mode, printer texts per
// (ticket kind, airline), printer port and options, ticket number stock, ticket-format and
// picture file names, airline and city look-ups. Everything lives in the GBK ini file
// "PrintConfig.ini" in the user's config folder (PrintConfigFile.h). Texts are GBK; an
// airline may be empty or null. Calls are thread-safe; QRB_ShowConfigDlg needs the Qt GUI
// thread of a running QApplication.

#include <cstddef>
#include <cstdint>

extern "C" {

// Filled by QRB_GetPrintMode.
struct PrintMode {
    int32_t nMode;        // 1 local ticket printer, 2 network print server
    char szServer[100];   // the server's address
};
static_assert(sizeof(PrintMode) == 104);

// Filled by QRB_GetPrinterConfig; every text NUL-ended.
struct PrinterConfig {
    char szIata[100];          // 0: IATA number
    char szIssuePlace[200];    // 100: place of issue
    char szOffice[100];        // 300
    char szDevice[100];        // 400: device (printer number)
    char szAgent[100];         // 500
    char szTicketPrefix[300];  // 600: airline prefix of the current ticket number
    char szTicketSerial[412];  // 900: serial of the current ticket number
    int32_t nPrintOption;      // 1312: handed to SV_TicketPrint
    char szPort[200];          // 1316: printer port name ("LPT1")
    int32_t nConvertOption;    // 1516: handed to BspSpool
};
static_assert(sizeof(PrinterConfig) == 1520);
static_assert(offsetof(PrinterConfig, szIssuePlace) == 100 && offsetof(PrinterConfig, szOffice) == 300 &&
              offsetof(PrinterConfig, szDevice) == 400 && offsetof(PrinterConfig, szAgent) == 500 &&
              offsetof(PrinterConfig, szTicketPrefix) == 600 && offsetof(PrinterConfig, szTicketSerial) == 900 &&
              offsetof(PrinterConfig, nPrintOption) == 1312 && offsetof(PrinterConfig, szPort) == 1316 &&
              offsetof(PrinterConfig, nConvertOption) == 1516);

// Size of each text buffer the callers hand to the allocation and look-up calls.
constexpr size_t kConfigTextSize = 100;

// 0 after filling *mode.
int QRB_GetPrintMode(PrintMode* mode);
// 0 after filling *config for (kind, airline).
int QRB_GetPrinterConfig(int kind, const char* airline, PrinterConfig* config);
// The modal configuration dialog; 1 when saved, 0 when cancelled, -1 without a GUI.
int QRB_ShowConfigDlg(void* parent, int kind, const char* airline, int flag);
// 0 when `count` consecutive numbers of the stock for (kind, airline) are free: first and
// last serial and the airline prefix go into three buffers of 100 bytes. Nonzero: too few.
int QRB_AllocateTktNo(int kind, const char* airline, int count, char* first, char* last, char* prefix);
// One number of the stock has been used. 0 when the stock moved on.
int QRB_AdvanceTktNo(int kind, const char* airline);
// Paths, valid until the calling thread's next call of the same function.
const char* QRB_GetTicketFormatFileName(int kind, const char* airline);
const char* QRB_GetTicketPictureFileName(int kind, const char* airline);
// what 3: the airline's name; 2: its accounting code. 0 when found (out then holds it).
int QRB_FindArilineInfo(int table, const char* airline, int what, char* out);
// chinese 1: the Chinese name; 0: the English name. 0 when found.
int QRB_FindCityFullName(const char* city, char* out, int chinese);

using QRB_GetPrintModeFunction = int(PrintMode*);
using QRB_GetPrinterConfigFunction = int(int, const char*, PrinterConfig*);
using QRB_ShowConfigDlgFunction = int(void*, int, const char*, int);
using QRB_AllocateTktNoFunction = int(int, const char*, int, char*, char*, char*);
using QRB_AdvanceTktNoFunction = int(int, const char*);
using QRB_GetFileNameFunction = const char*(int, const char*);
using QRB_FindArilineInfoFunction = int(int, const char*, int, char*);
using QRB_FindCityFullNameFunction = int(const char*, char*, int);

} // extern "C"
