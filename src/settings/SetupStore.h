#pragma once
// The settings library: fixed-size settings records per user kept in the registry, their
// defaults, the multi-user data, the key map and batch command files, and export/import of
// the whole settings branch. Records are copied whole across this boundary; their layout is
// the stored one (checked below). The terminal calls these from its UI thread; the store
// serialises access with one mutex, so other threads may call too. No Qt.

#include "printlink/IERSettings.h"  // the printer-frame protocol block, laid out by its library

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using COLORREF = uint32_t;

// Field sizes shared by several records.
constexpr int kServerCount = 30;
constexpr int kTextLen = 255;
constexpr int kPasswordLen = 257;
constexpr int kFontLinkCount = 32;
constexpr int kBatchCount = 20;
constexpr int kKeyMapCount = 120;
constexpr int kFunctionMapCount = 55;
constexpr int kMaxPlugIns = 32;
constexpr int kBuiltInUsers = 3;

// The terminal record of one user (the first 8188 bytes of MUL_KAVLO_INFO).
struct KAVLO_INFO {
    char ServerName[kServerCount][kTextLen];
    int32_t ServerPort;
    char UserName[kTextLen];
    char Password[kPasswordLen];
    int32_t SavePassword;
    int32_t CertiMode;      // 0 password, 1 USB key
    int32_t UseProxy;
    int32_t Encrypted;
    int32_t ServerNo;       // index of the selected server
};

struct MUL_KAVLO_INFO {
    char ServerName[kServerCount][kTextLen];
    int32_t ServerPort;
    char UserName[kTextLen];
    char Password[kPasswordLen];
    int32_t SavePassword;
    int32_t CertiMode;
    int32_t UseProxy;
    int32_t Encrypted;
    int32_t ServerNo;
    char UserMrak[kTextLen];
    char SalesmanName[kTextLen];
    char SalesmanPhone[kTextLen];
};

struct MAIL_INFO {
    char ServerName[256];
    int32_t ServerPort;
    char UserName[kTextLen];
    char Password[kPasswordLen];
    int32_t SavePassword;
    int32_t NeedCerti;
    int32_t UseSystemDfault;   // 1: hand mail to the desktop's mail client
};

struct DB_INFO {
    char DataSourceName[kTextLen];
    char TableName[kTextLen];
    char UserName[kTextLen];
    char Password[kTextLen];
    int32_t SavePassword;
    int32_t NeedCerti;
    char HandlePI[kTextLen];
    char DBServer[kTextLen];
    char DBDatabase[kTextLen];
    char DBUID[kTextLen];
    char DBPWD[256];
};

struct PROXY_INFO {
    char ProxyName[256];
    int32_t ServerPort[2];     // SOCKS and HTTP proxy ports
    char UserName[kTextLen];
    char Password[kPasswordLen];
    int32_t SavePassword;
    int32_t Type;
    int32_t NeedCerti;
};

// The link-colour table.
using FONT_LINK_TABLE = COLORREF[kFontLinkCount];

struct MULTI_USER_INFOS {
    MUL_KAVLO_INFO KavloInfo[kBuiltInUsers];
    MAIL_INFO MailInfo[kBuiltInUsers];
    DB_INFO DBInfo[kBuiltInUsers];
    PROXY_INFO ProxyInfo[kBuiltInUsers];
};

struct EXTERNAL_USER_INFO {
    MUL_KAVLO_INFO KavloInfo;
    MAIL_INFO MailInfo;
    DB_INFO DBInfo;
    PROXY_INFO ProxyInfo;
};

// Nine 32-bit options: [0] server texts in boxes (1), [2] show splash, [5] copied as a flag
// when 1, [6] screen pages kept, [7] seal recall.
struct OTHERS_INFO {
    int32_t Value[9];
};

struct WORK_LOG_INFO {
    int32_t Enable;
    int32_t PerSession;
    int32_t ToDatabase;
    char FileName[kTextLen];
    char Folder[kTextLen];
    int32_t Overwrite;
    int32_t Reserved[3];
};

struct SESSION_LOG_INFO {
    int32_t Enabled;
    char FileName[kTextLen];
    char Folder[kTextLen];
    int32_t Overwrite;
    int32_t Reserved1[2];
    int32_t ToDatabase;
    int32_t Reserved2;
};

struct LOGFONTA {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};

struct FONT_COLOR {
    LOGFONTA Font;
    COLORREF Background;
    COLORREF Text;
};

struct DIRECT_PRINT_INFO {
    uint8_t Reserved0[4];
    uint8_t Mode;              // 1 and 2: printer-port modes
    uint8_t Port;              // 0-3 COM1-COM4, 4-7 LPT1-LPT4, 8 default printer
    uint8_t Reserved1[270];
    int32_t ServesPrinter;     // this desktop serves the shared printer
    char RelayServer[260];
    uint8_t PortTaskPrinter[28];
    uint8_t PrinterType;
    uint8_t Reserved2[7];
    IERSettings IER;
};

struct SESSION_PRINT_INFO {
    uint8_t Reserved[200];
    int32_t PrintType;
    int32_t Port;              // 0-3 COM, 4-7 LPT, 8 default printer
    uint8_t Reserved2[36];
};

struct PLUGIN_INFO {
    char KeyName[33];
    char ExePath[kTextLen];
    char ParaList[kTextLen];
    char BmpPath[kTextLen];
    char Tips[kTextLen];
    char Type[kTextLen];
};

// In memory the texts are pointers the library allocates with malloc; the caller frees them.
// (The stored form of this record held 4-byte pointers; no stored copy exists here.)
struct BATCH_INFO {
    char Name[512];
    char Shortcut[32];
    char* Command;
    int32_t Flag;
    int32_t WeekDays[7];       // Monday to Sunday
    char* Time;
    char* Session;
};

// One key binding. In "Keymap.umk" each takes 558 bytes (the record without its padding).
struct KEY_MAP_ITEM {
    char Name[32];
    int32_t FunctionCode;      // 0: key not defined; else 301-390
    int32_t ActionKind;        // 403: types Text
    int32_t Reserved;
    int32_t HasText;
    char Text[510];
};

struct FUNCTION_MAP_ITEM {
    char Name[512];
    int32_t Keys[3];           // key-map entry numbers; 0 or 255: none
};

constexpr size_t kKeyMapFileRecord = 558;
constexpr int32_t kNoKey = 255;
constexpr int32_t kActionText = 403;

// Messages sent to the owner window given to ShowGlobalProp.
constexpr uint32_t kMsgLoadUsers = 1404;
constexpr uint32_t kMsgSaveUsers = 1405;
constexpr uint32_t kMsgLoadVersions = 1406;
constexpr uint32_t kMsgUserIndex = 1408;

// Scrambler masks for stored passwords: XOR with 0x80 for every byte but the last, 0xFF for
// the last. A text byte may meet its mask (0x80 is a GBK character), so the hive records
// scramble whole fixed fields, whose length is known without looking for a NUL.
constexpr uint8_t kScrambleMask = 0x80;
constexpr uint8_t kScrambleLastMask = 0xFF;

// --- versions ---
void SetAppVersion(const char* version);
void SetCfgVersion(const char* version);
const char* GetAppVersion();
const char* GetCfgVersion();
// 1 when a is newer, -1 when older, 0 when equal; "" is older than any version; missing
// numbers count as 0 ("3.9" equals "3.9.0.0").
int CompareVersionTexts(const char* a, const char* b);

// --- stored-password scrambler (applying it twice restores the text) ---
void ScrambleText(char* text, size_t length);

// --- records of the selected user ---
void GetKavloInfo(KAVLO_INFO* out);
void GetMulKavloInfo(MUL_KAVLO_INFO* out);
void SetKavloInfo(const MUL_KAVLO_INFO* in);
void GetMailInfo(MAIL_INFO* out);
void SetMailInfo(const MAIL_INFO* in);
void GetDBInfo(DB_INFO* out);
void SetDBInfo(const DB_INFO* in);
void GetProxyInfo(PROXY_INFO* out);
void SetProxyInfo(const PROXY_INFO* in);

// --- records of the program ---
void GetIERInfo(IERSettings* out);
void SetIERInfo(const IERSettings* in);
void GetDirectPrint(DIRECT_PRINT_INFO* out);
void SetDirectPrint(const DIRECT_PRINT_INFO* in);
void GetOthers(OTHERS_INFO* out);
void SetOthers(const OTHERS_INFO* in);
void GetGWorkLog(WORK_LOG_INFO* out);
void SetGWorkLog(const WORK_LOG_INFO* in);
void GetPlugIn(PLUGIN_INFO* list, int* count);   // list holds kMaxPlugIns entries
// Replaces the PlugIn subkeys of the machine hive by the list (at most kMaxPlugIns; a key
// name must be non-empty, unique and hold no "\\"); false, nothing changed, when it is not.
bool SetPlugIn(const PLUGIN_INFO* list, int count);

// --- per-session records (defaults are written when missing) ---
void GetSWorkLog(int session, SESSION_LOG_INFO* out);
void SetSWorkLog(int session, const SESSION_LOG_INFO* in);
void GetFont_Color(int session, FONT_COLOR* out);
void SetFont_Color(int session, const FONT_COLOR* in);
void GetSessionPrint(int session, SESSION_PRINT_INFO* out);
void SetSessionPrint(int session, const SESSION_PRINT_INFO* in);
// The same records, a missing one as its defaults without writing them: the settings sheet
// reads with these, so that Cancel leaves the hive as it was.
void PeekSWorkLog(int session, SESSION_LOG_INFO* out);
void PeekFont_Color(int session, FONT_COLOR* out);
void PeekSessionPrint(int session, SESSION_PRINT_INFO* out);

// --- link colours ---
void GetFontLink(FONT_LINK_TABLE out);
void SetFontLink(const FONT_LINK_TABLE in);
void SetFontLinkDefault(FONT_LINK_TABLE out);

// --- defaults ---
void SetDefaultMulKavloInfo(MUL_KAVLO_INFO* out);
void SetDefaultMailInfo(MAIL_INFO* out);
void SetDefaultDBInfo(DB_INFO* out);
void SetDefaultProxyInfo(PROXY_INFO* out);

// --- multi-user data ---
void GetMultiUserInfos(MULTI_USER_INFOS* out);
void SetMultiUserInfos(const MULTI_USER_INFOS* in);
bool getExternalUserInfo(std::vector<EXTERNAL_USER_INFO>& out);
bool setExternalUserInfo(const std::vector<EXTERNAL_USER_INFO>& in);
int getExternalUserCount();
int allocateUser();
bool deleteUser(int index);
void setUserIndex(int index);
int getUserIndex();
void setCurUsingIndex(int index);
int getCurUsingIndex();
void enableAddDel(char hide);
char isAddDelHidden();

// --- key map, function map, batch files (program folder) ---
void GetKeyMap(KEY_MAP_ITEM out[kKeyMapCount]);
void GetFunctionMap(FUNCTION_MAP_ITEM out[kFunctionMapCount]);
void GetBatchInfo(BATCH_INFO out[kBatchCount]);
// The same records, with the key map as GetBatchInfo would leave it in `keys`, writing
// nothing (the settings sheet reads so, and writes the key map only on OK).
void PeekBatchInfo(BATCH_INFO out[kBatchCount], KEY_MAP_ITEM keys[kKeyMapCount]);
// Writes "Keymap.umk" whole; false when it could not be written.
bool SetKeyMap(const KEY_MAP_ITEM in[kKeyMapCount]);
// Writes the batch list and one command file per record with a name (records end at the
// first without one); the command files of the slots left empty are removed. Refused (false,
// nothing written) when a record holds a text the files cannot keep (BatchFieldError).
bool SetBatchInfo(const BATCH_INFO in[kBatchCount]);
// Why a record cannot be stored in the batch files, as the field's name ("name",
// "shortcut", "session", "time", "days" or "command"); nullptr when it can. The
// command-file head has no escape, so ";" may not stand in the session or time text, a
// name may hold no "==>" and no line end, and no head text may hold a line end.
const char* BatchFieldError(const BATCH_INFO& record);
// The key name of a key-map entry ("Esc", "Ctrl+F3", "Ctrl+0"); "" for entries without one.
const char* KeyMapEntryName(int index);

// --- export and import of the settings branch ---
int ExportInfoToFile(const char* path);
int ImportInfoFromFile(const char* path);
// True when the bytes are a whole export that ImportInfoFromFile would take.
bool IsSettingsImage(const char* data, size_t size);
// Imports a backup file as ImportInfoFromFile does: 1 on success, 0 when the file cannot be
// read, is not a whole settings image or cannot be stored. Shows no box (the caller does).
int LoadAllConfFromFile(const char* path);

// --- airline and city code files of the program folder (GBK) ---
struct AirlineCode {
    std::string code, name, secondName;
};
struct CityCode {
    std::string pinyin, name, code;
};
constexpr int kMaxCityCodes = 4998;
// "AirLine.txt": lines "code,name,second name" CR LF. A missing file gives no entries.
std::vector<AirlineCode> ReadAirLineFile();
bool WriteAirLineFile(const std::vector<AirlineCode>& codes);
// "city-pinyin.txt": lines "pinyin name(CODE)" CR LF, written sorted by code.
std::vector<CityCode> ReadCityPinyinFile();
bool WriteCityPinyinFile(std::vector<CityCode> codes);
// Why an entry cannot be written ("code", "name", "second name", "pinyin"); nullptr if fine.
const char* AirlineCodeError(const AirlineCode& code);
const char* CityCodeError(const CityCode& code);

// --- the settings sheet (settings/qt/SetupSheet.h holds ShowGlobalProp) ---
// The receiver of 1404-1406 and 1408 (a platform message target id); 0: none.
void SetSettingsOwner(uint64_t target);

static_assert(sizeof(KAVLO_INFO) == 8188);
static_assert(offsetof(KAVLO_INFO, ServerPort) == 7652);
static_assert(offsetof(KAVLO_INFO, UserName) == 7656);
static_assert(offsetof(KAVLO_INFO, Password) == 7911);
static_assert(offsetof(KAVLO_INFO, SavePassword) == 8168);
static_assert(offsetof(KAVLO_INFO, CertiMode) == 8172);
static_assert(offsetof(KAVLO_INFO, UseProxy) == 8176);
static_assert(offsetof(KAVLO_INFO, Encrypted) == 8180);
static_assert(offsetof(KAVLO_INFO, ServerNo) == 8184);
static_assert(sizeof(MUL_KAVLO_INFO) == 8956);
static_assert(offsetof(MUL_KAVLO_INFO, UserMrak) == 8188);
static_assert(offsetof(MUL_KAVLO_INFO, SalesmanName) == 8443);
static_assert(offsetof(MUL_KAVLO_INFO, SalesmanPhone) == 8698);
static_assert(sizeof(MAIL_INFO) == 784);
static_assert(offsetof(MAIL_INFO, ServerPort) == 256);
static_assert(offsetof(MAIL_INFO, UserName) == 260);
static_assert(offsetof(MAIL_INFO, Password) == 515);
static_assert(offsetof(MAIL_INFO, SavePassword) == 772);
static_assert(offsetof(MAIL_INFO, NeedCerti) == 776);
static_assert(offsetof(MAIL_INFO, UseSystemDfault) == 780);
static_assert(sizeof(DB_INFO) == 2304);
static_assert(offsetof(DB_INFO, TableName) == 255);
static_assert(offsetof(DB_INFO, UserName) == 510);
static_assert(offsetof(DB_INFO, Password) == 765);
static_assert(offsetof(DB_INFO, SavePassword) == 1020);
static_assert(offsetof(DB_INFO, NeedCerti) == 1024);
static_assert(offsetof(DB_INFO, HandlePI) == 1028);
static_assert(offsetof(DB_INFO, DBPWD) == 2048);
static_assert(sizeof(PROXY_INFO) == 788);
static_assert(offsetof(PROXY_INFO, ServerPort) == 256);
static_assert(offsetof(PROXY_INFO, UserName) == 264);
static_assert(offsetof(PROXY_INFO, Password) == 519);
static_assert(offsetof(PROXY_INFO, SavePassword) == 776);
static_assert(offsetof(PROXY_INFO, Type) == 780);
static_assert(offsetof(PROXY_INFO, NeedCerti) == 784);
static_assert(sizeof(MULTI_USER_INFOS) == 38496);
static_assert(offsetof(MULTI_USER_INFOS, MailInfo) == 26868);
static_assert(offsetof(MULTI_USER_INFOS, DBInfo) == 29220);
static_assert(offsetof(MULTI_USER_INFOS, ProxyInfo) == 36132);
static_assert(sizeof(EXTERNAL_USER_INFO) == 12832);
static_assert(offsetof(EXTERNAL_USER_INFO, MailInfo) == 8956);
static_assert(offsetof(EXTERNAL_USER_INFO, DBInfo) == 9740);
static_assert(offsetof(EXTERNAL_USER_INFO, ProxyInfo) == 12044);
static_assert(sizeof(OTHERS_INFO) == 36);
static_assert(sizeof(WORK_LOG_INFO) == 540);
static_assert(offsetof(WORK_LOG_INFO, PerSession) == 4);
static_assert(offsetof(WORK_LOG_INFO, ToDatabase) == 8);
static_assert(offsetof(WORK_LOG_INFO, FileName) == 12);
static_assert(offsetof(WORK_LOG_INFO, Folder) == 267);
static_assert(offsetof(WORK_LOG_INFO, Overwrite) == 524);
static_assert(sizeof(SESSION_LOG_INFO) == 536);
static_assert(offsetof(SESSION_LOG_INFO, FileName) == 4);
static_assert(offsetof(SESSION_LOG_INFO, Folder) == 259);
static_assert(offsetof(SESSION_LOG_INFO, Overwrite) == 516);
static_assert(offsetof(SESSION_LOG_INFO, ToDatabase) == 528);
static_assert(sizeof(LOGFONTA) == 60);
static_assert(offsetof(LOGFONTA, lfFaceName) == 28);
static_assert(offsetof(FONT_COLOR, Background) == 60);
static_assert(offsetof(FONT_COLOR, Text) == 64);
static_assert(sizeof(FONT_COLOR) == 68);
static_assert(sizeof(FONT_LINK_TABLE) == 128);
static_assert(sizeof(IERSettings) == 192);
static_assert(sizeof(DIRECT_PRINT_INFO) == 768);
static_assert(offsetof(DIRECT_PRINT_INFO, Mode) == 4);
static_assert(offsetof(DIRECT_PRINT_INFO, Port) == 5);
static_assert(offsetof(DIRECT_PRINT_INFO, ServesPrinter) == 276);
static_assert(offsetof(DIRECT_PRINT_INFO, RelayServer) == 280);
static_assert(offsetof(DIRECT_PRINT_INFO, PortTaskPrinter) == 540);
static_assert(offsetof(DIRECT_PRINT_INFO, PrinterType) == 568);
static_assert(offsetof(DIRECT_PRINT_INFO, IER) == 576);
static_assert(sizeof(SESSION_PRINT_INFO) == 244);
static_assert(offsetof(SESSION_PRINT_INFO, PrintType) == 200);
static_assert(offsetof(SESSION_PRINT_INFO, Port) == 204);
static_assert(sizeof(PLUGIN_INFO) == 1308);
static_assert(offsetof(KEY_MAP_ITEM, FunctionCode) == 32);
static_assert(offsetof(KEY_MAP_ITEM, ActionKind) == 36);
static_assert(offsetof(KEY_MAP_ITEM, HasText) == 44);
static_assert(offsetof(KEY_MAP_ITEM, Text) + sizeof(KEY_MAP_ITEM::Text) == kKeyMapFileRecord);
static_assert(sizeof(KEY_MAP_ITEM) == 560);
static_assert(sizeof(FUNCTION_MAP_ITEM) == 524);
