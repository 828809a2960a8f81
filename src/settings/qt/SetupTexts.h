#pragma once
// The string ids of the settings sheet's texts, held in the SetupLangChs, SetupLangCht and
// SetupLangEn modules; Texts() picks the module by the program's CurLang. No widgets.

#include "platform/Resources.h"

#include <cstdint>

namespace setupsheet {

enum TextId : uint32_t {
    kCaption = 100, kOk, kCancel, kAdd, kDelete, kSession, kBrowse,
    kPageTitle = 110,  // 110 + page number
    kProblem = 150, kNotNumber, kTooLong, kEmpty, kSemicolon, kNotValid, kTwice, kAtMost,
    kNotSaved, kBadCharacters, kNotColour, kNotDays, kNotTime, kNotFolder, kUserInUse,
    kNoMoreUsers, kBadBatchName, kKeyTaken,
    kUserRow = 200, kUnnamedUser, kInUse,
    kServers = 210, kSelectedServer, kPort, kUserName, kPassword, kSavePassword, kCertiMode,
    kCertiPassword, kCertiUsbKey, kUseProxy, kEncrypted, kUserMark, kSalesmanName,
    kSalesmanPhone, kServerRow,
    kProxyServer = 230, kSocksPort, kHttpPort, kProxyType, kSocks, kHttp, kProxyCerti,
    kMailServer = 240, kMailCerti, kMailSystem,
    kDataSource = 250, kTable, kDbCerti, kHandlePI, kDbServer, kDbDatabase, kDbUid, kDbPwd,
    kServerTexts = 260, kSplash, kAppFlag, kScreenPages, kSealRecall,
    kLogEnable = 270, kLogPerSession, kLogToDatabase, kFileName, kFolder, kOverwrite,
    kFont = 280, kFontSize, kBold, kItalic, kBackground, kTextColour, kSample,
    kPrinterType = 290, kPrinterPort, kDefaultPrinter,
    kBatchName = 300, kShortcut, kDays, kTime, kCommands, kBatchRow,
    kKey = 310, kBinding, kBindNone, kBindFunction, kBindText,
    kFunctionKey = 320,
    kPlugInName = 330, kPlugInProgram, kPlugInArguments, kPlugInPicture, kPlugInTip,
    kPlugInType,
    kCode = 340, kName, kSecondName,
    kPinyin = 345,
    kIerSetup = 350, kIerMode, kIerSend, kIerReply, kIerDelay,
};

// The texts of the language the program runs in (CurLang of [MultiLanguage] in the program
// folder's "Kavlo3.ini": 1 traditional Chinese, 2 English, else simplified Chinese), loaded
// once. A language module that is missing falls back to the simplified-Chinese one.
const platform::ModuleStrings& Texts();
// The module name for a CurLang value.
const char* TextModuleFor(int curLang);

} // namespace setupsheet
