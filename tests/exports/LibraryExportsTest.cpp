// Each library the suite loads by name leaves exactly its entry points visible, read from its
// dynamic symbol table with nm. Symbols of the standard library (std::, __gnu_cxx::) and of
// Qt's classes that their headers give default visibility come with any C++ library and are
// not counted.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ExportCase {
    const char* name;
    const char* file;
    std::set<std::string> entryPoints; // names without their parameter lists
};

bool OfAQtClass(const std::string& symbol)
{
    for (const char* prefix : {"typeinfo for ", "typeinfo name for ", "vtable for "}) {
        const size_t length = std::string(prefix).size();
        if (symbol.rfind(prefix, 0) == 0 && symbol.size() > length + 1 && symbol[length] == 'Q' &&
            std::isupper(static_cast<unsigned char>(symbol[length + 1]))) {
            return true;
        }
    }
    return false;
}

bool FromTheStandardLibrary(std::string symbol)
{
    // An instantiated function template is shown with its return type first
    // ("void std::vector<...>::_M_realloc_insert<...>(...)"): the name follows the last
    // space before the parameter list.
    size_t parameters = symbol.find('(');
    size_t space = symbol.rfind(' ', parameters);
    if (parameters != std::string::npos && space != std::string::npos && symbol.find('<') > space) {
        symbol = symbol.substr(space + 1);
    } else if (parameters != std::string::npos && space != std::string::npos) {
        // The return type may itself hold a template's spaces; the name starts behind the
        // first space outside angle brackets.
        int depth = 0;
        for (size_t i = 0; i < parameters; ++i) {
            depth += symbol[i] == '<' ? 1 : symbol[i] == '>' ? -1 : 0;
            if (symbol[i] == ' ' && depth == 0 && symbol.compare(i + 1, 5, "std::") == 0) {
                symbol = symbol.substr(i + 1);
                break;
            }
        }
    }
    for (const char* prefix : {"std::", "__gnu_cxx::", "typeinfo for std::", "typeinfo name for std::",
                               "vtable for std::", "guard variable for std::"}) {
        if (symbol.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// "ns::Class::Run[abi:cxx11](int) const" -> "ns::Class::Run".
std::string WithoutSignature(std::string symbol)
{
    symbol = symbol.substr(0, symbol.find('('));
    size_t abi = symbol.find("[abi:");
    return abi == std::string::npos ? symbol : symbol.substr(0, abi);
}

std::set<std::string> Exports(const std::string& file)
{
    auto run = testsupport::RunProgram({"nm", "-D", "--defined-only", "-C", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> names;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <type> <name>"
        size_t type = line.find(' ');
        if (type == std::string::npos || line.size() < type + 3) {
            continue;
        }
        std::string symbol = line.substr(type + 3);
        // Section bounds the linker itself defines in some modules, and the type data of Qt's
        // own classes that a sanitized build emits for its type checks.
        if (symbol == "__bss_start" || symbol == "_edata" || symbol == "_end" || OfAQtClass(symbol)) {
            continue;
        }
        if (!FromTheStandardLibrary(symbol)) {
            names.insert(WithoutSignature(symbol));
        }
    }
    return names;
}

class LibraryExports : public testing::TestWithParam<ExportCase> {};

std::string Listed(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& n : names) {
        text += (text.empty() ? "" : ", ") + n;
    }
    return text;
}

TEST_P(LibraryExports, AreTheEntryPointsOnly)
{
    const std::set<std::string> exported = Exports(GetParam().file);
    const std::set<std::string>& wanted = GetParam().entryPoints;
    std::set<std::string> extra, missing;
    std::set_difference(exported.begin(), exported.end(), wanted.begin(), wanted.end(),
                        std::inserter(extra, extra.end()));
    std::set_difference(wanted.begin(), wanted.end(), exported.begin(), exported.end(),
                        std::inserter(missing, missing.end()));
    EXPECT_TRUE(extra.empty()) << "exported beyond the entry points: " << Listed(extra);
    EXPECT_TRUE(missing.empty()) << "entry points not exported: " << Listed(missing);
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryExports, testing::Values(
    ExportCase{"AirTunnel", KAVLO_LIB_AirTunnel,
               {"AirTunnelInit", "AirTunnelConnect", "AirTunnelDisconnect", "AirTunnelClose", "AirTunnelSend",
                "AirTunnelKeepAlive", "AirTunnelQueryNews", "AirTunnelSendHash", "AirTunnelSendImgIdentify"}},
    ExportCase{"AirTunnelKey", KAVLO_LIB_AirTunnelKey,
               {"AirTunnelInit", "AirTunnelConnect", "AirTunnelDisconnect", "AirTunnelClose", "AirTunnelSend",
                "AirTunnelKeepAlive", "AirTunnelQueryNews", "AirTunnelSendHash", "AirTunnelSendImgIdentify"}},
    ExportCase{"ProxyGate", KAVLO_LIB_ProxyGate,
               {"proxygate::Connection::Connection", "proxygate::Connection::~Connection",
                "proxygate::Connection::Open", "proxygate::Connection::Send", "proxygate::Connection::Post",
                "proxygate::Connection::Close", "proxygate::Connection::OnIoThread", "proxygate::FailureName"}},
    ExportCase{"HotelAid", KAVLO_LIB_HotelAid, {"SetDlgParent", "ShowDlg", "SetPos", "CloseDlg", "IsDlgClosed", "GetHC"}},
    ExportCase{"Kavlo", KAVLO_LIB_Kavlo, {"CtrlKeyFunc", "CtrlInputFrameFunc", "KavloCityTableLoaded"}},
    // The factory, and the interface's type that a caller's dynamic_cast compares.
    ExportCase{"NolkMail", KAVLO_LIB_NolkMail,
               {"CreateNolkMailObject", "typeinfo for mail::IMail", "typeinfo name for mail::IMail",
                "vtable for mail::IMail"}},
    ExportCase{"KavloGlyph", KAVLO_LIB_KavloGlyph,
               {"GBtoBig5", "Big5toGB", "vGetPinYin", "vCtrlPinYin", "bGetPrtCityCode", "bCtrlCityCode",
                "kavloglyph::GbToBig5Text", "kavloglyph::Big5ToGbText"}},
    ExportCase{"SetupStore", KAVLO_LIB_SetupStore,
               {"SetAppVersion", "SetCfgVersion", "GetAppVersion", "GetCfgVersion", "CompareVersionTexts",
                "ScrambleText", "GetKavloInfo", "GetMulKavloInfo", "SetKavloInfo", "GetMailInfo", "SetMailInfo",
                "GetDBInfo", "SetDBInfo", "GetProxyInfo", "SetProxyInfo", "GetIERInfo", "SetIERInfo",
                "GetDirectPrint", "SetDirectPrint", "GetOthers", "SetOthers", "GetGWorkLog", "SetGWorkLog",
                "GetPlugIn", "GetSWorkLog", "SetSWorkLog", "GetFont_Color", "SetFont_Color", "GetSessionPrint",
                "SetSessionPrint", "GetFontLink", "SetFontLink", "SetFontLinkDefault", "SetDefaultMulKavloInfo",
                "SetDefaultMailInfo", "SetDefaultDBInfo", "SetDefaultProxyInfo", "GetMultiUserInfos",
                "SetMultiUserInfos", "getExternalUserInfo", "setExternalUserInfo", "getExternalUserCount",
                "allocateUser", "deleteUser", "setUserIndex", "getUserIndex", "setCurUsingIndex",
                "getCurUsingIndex", "enableAddDel", "isAddDelHidden", "GetKeyMap", "GetFunctionMap",
                "GetBatchInfo", "KeyMapEntryName", "ExportInfoToFile", "ImportInfoFromFile", "IsSettingsImage",
                "SetSettingsOwner", "SetPlugIn", "SetKeyMap", "SetBatchInfo", "BatchFieldError",
                "LoadAllConfFromFile", "ReadAirLineFile", "WriteAirLineFile", "ReadCityPinyinFile",
                "WriteCityPinyinFile", "AirlineCodeError", "CityCodeError", "PeekSWorkLog",
                "PeekFont_Color", "PeekSessionPrint", "PeekBatchInfo"}},
    ExportCase{"InlandRecord", KAVLO_LIB_InlandRecord, {"CreateDomesticChecker"}},
    ExportCase{"ReplyParse", KAVLO_LIB_ReplyParse, {"CreateRT"}},
    ExportCase{"StubGlance", KAVLO_LIB_StubGlance, {"CreateStubGlanceCtrl"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
