// Each reset is declared weak: a program that does not link the library holding it sees a
// null address and skips it, so one list serves every test program. The library headers
// are included so a changed signature fails to compile here rather than being skipped.
#include "support/CacheResets.h"

#include "combrel/app/CombrelMessages.h"
#include "combrel/core/TicketInfoStore.h"
#include "platform/Component.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Notice.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "printserver/common/JobLog.h"
#include "settings/SetupStore.h"
#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/colorscreen/CommonTipPanel.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/colorscreen/core/ReplyColoring.h"
#include "terminal/colorscreen/core/TdeConfig.h"
#include "terminal/colorscreen/core/WebClock.h"
#include "terminal/colorscreen/core/WebLoginForm.h"
#include "terminal/common/AirportList.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/fares/core/QPriceCache.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/records/PassportHistory.h"
#include "terminal/session/ScreenTextPublisher.h"
#include "terminal/session/core/CascadeTable.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/MultiLegsQueryDelivery.h"
#include "terminal/web/PelvoraDelivery.h"
#include "terminal/web/QxWebService.h"
#include "terminal/web/listeners/PelvoraProxy.h"
#include "terminal/web/panels/LccLog.h"

#define KAVLO_WEAK __attribute__((weak))

void ResetFileOpertorForTests() KAVLO_WEAK;
void ResetPassportHistoryForTests() KAVLO_WEAK;
void ResetMainIniFileForTests() KAVLO_WEAK;
void ResetAirportListsForTests() KAVLO_WEAK;
void ResetQPriceCacheForTests() KAVLO_WEAK;
void SetInterfaceLanguage(int curLang) KAVLO_WEAK;
void SetAppVersion(const char* version) KAVLO_WEAK;
void SetCfgVersion(const char* version) KAVLO_WEAK;
void SetSettingsOwner(uint64_t target) KAVLO_WEAK;
void setUserIndex(int index) KAVLO_WEAK;
void setCurUsingIndex(int index) KAVLO_WEAK;
void enableAddDel(char hide) KAVLO_WEAK;
void ResetSessionEncryption() KAVLO_WEAK;
void ResetCascadeTable() KAVLO_WEAK;
void ResetScreenTextPublisherForTests() KAVLO_WEAK;
// Qt: declared in terminal/shell/controls/CommonTipDlg.h, which this Qt-free list cannot include.
void ResetCommonTipDlgForTests() KAVLO_WEAK;
// Qt: declared in terminal/shell/DlgWaiting.h.
void ResetWaitingDialogForTests() KAVLO_WEAK;
// Qt: declared in terminal/shell/UpdateTipDlg.h; also ends running update downloads.
void ResetUpdateTipDlgForTests() KAVLO_WEAK;
void ResetQxWebServiceForTests() KAVLO_WEAK;
void ResetLoginMidBackForTests() KAVLO_WEAK;
// Qt: declared in terminal/assistants/DlgTrfdShow.h.
void ResetTrfdShowDlgForTests() KAVLO_WEAK;
void ResetLccLogForTests() KAVLO_WEAK;
void ResetScriptObjectsForTests() KAVLO_WEAK;
void ResetOrderPageRequestsForTests() KAVLO_WEAK;
void ResetDlgReminderForTests() KAVLO_WEAK;
void ResetFuncStatManagerForTests() KAVLO_WEAK;
void ResetBtnCountExForTests() KAVLO_WEAK;
void ResetPelvoraDeliveryForTests() KAVLO_WEAK;
// The main frame's first link-up mark and the host-link tunnel's recorded replies.
void ResetFirstLinkUpForTests() KAVLO_WEAK;
// Qt: declared in platform/browser/BrowserView.h, which this Qt-free list cannot include.
namespace platform {
void ResetTrustedOriginsForTests() KAVLO_WEAK;
}
void ResetMultiLegsQueryDeliveryForTests() KAVLO_WEAK;
void ResetOrderSchedulerDeliveryForTests() KAVLO_WEAK;
void ResetEmdDeliveryForTests() KAVLO_WEAK;
void ResetHtmlPanelStateForTests() KAVLO_WEAK;
void ResetListenersForTests() KAVLO_WEAK;

namespace builtinkeys {
void ResetStoredPasswordKeyForTests() KAVLO_WEAK;
}

namespace printserver {
void ResetJobLogForTests() KAVLO_WEAK;
}

namespace combrel {
void ResetLanguageValueForTests() KAVLO_WEAK;
}
void ResetTicketInfoStoreForTests() KAVLO_WEAK;

namespace colorscreen {
void ResetPnrCollectForTests() KAVLO_WEAK;
void ResetTdeConfigDocumentForTests() KAVLO_WEAK;
void ResetCommonTipPanelForTests() KAVLO_WEAK;
void ResetCommandNodesForTests() KAVLO_WEAK;
void ResetWebClockForTests() KAVLO_WEAK;
void ResetWebServerKindForTests() KAVLO_WEAK;
void ResetReplyColorsForTests() KAVLO_WEAK;
}

namespace platform {
void ResetComponentsForTests() KAVLO_WEAK;
void ResetMessageBoxScriptForTests() KAVLO_WEAK;
void ResetMessageTargetsForTests() KAVLO_WEAK;
void SetNoticeSink(NoticeSink sink) KAVLO_WEAK;
void UnloadLanguageModule() KAVLO_WEAK;
void ResetProfileCacheForTests() KAVLO_WEAK;
void ResetHiveCachesForTests() KAVLO_WEAK;
}

namespace testsupport {
namespace {

void DefaultInterfaceLanguage()
{
    SetInterfaceLanguage(kLanguageSimplifiedChinese);
}

// The settings library exports its entry points only: its state goes back to that of a
// fresh process through them.
void FreshSetupStore()
{
    SetAppVersion(nullptr);
    SetCfgVersion(nullptr);
    SetSettingsOwner(0);
    setUserIndex(0);
    setCurUsingIndex(0);
    enableAddDel(0);
}

void NoNoticeSink()
{
    platform::SetNoticeSink(nullptr);
}

} // namespace

void ResetLibraryCaches()
{
    struct Reset {
        bool linked;
        void (*call)();
    };
    // The terminal's records and settings first: releasing them may still read or write
    // through the platform layer below.
    const Reset resets[] = {
        {&ResetFileOpertorForTests != nullptr, &ResetFileOpertorForTests},
        {&ResetPassportHistoryForTests != nullptr, &ResetPassportHistoryForTests},
        {&ResetMainIniFileForTests != nullptr, &ResetMainIniFileForTests},
        {&ResetAirportListsForTests != nullptr, &ResetAirportListsForTests},
        {&ResetQPriceCacheForTests != nullptr, &ResetQPriceCacheForTests},
        {&ResetCommonTipDlgForTests != nullptr, &ResetCommonTipDlgForTests},
        {&ResetWaitingDialogForTests != nullptr, &ResetWaitingDialogForTests},
        {&ResetTrfdShowDlgForTests != nullptr, &ResetTrfdShowDlgForTests},
        {&ResetUpdateTipDlgForTests != nullptr, &ResetUpdateTipDlgForTests},
        {&ResetQxWebServiceForTests != nullptr, &ResetQxWebServiceForTests},
        {&ResetLoginMidBackForTests != nullptr, &ResetLoginMidBackForTests},
        {&ResetLccLogForTests != nullptr, &ResetLccLogForTests},
        {&ResetScriptObjectsForTests != nullptr, &ResetScriptObjectsForTests},
        {&ResetFuncStatManagerForTests != nullptr, &ResetFuncStatManagerForTests},
        {&ResetBtnCountExForTests != nullptr, &ResetBtnCountExForTests},
        {&ResetPelvoraDeliveryForTests != nullptr, &ResetPelvoraDeliveryForTests},
        {&ResetOrderPageRequestsForTests != nullptr, &ResetOrderPageRequestsForTests},
        {&ResetDlgReminderForTests != nullptr, &ResetDlgReminderForTests},
        {&ResetFirstLinkUpForTests != nullptr, &ResetFirstLinkUpForTests},
        {&platform::ResetTrustedOriginsForTests != nullptr, &platform::ResetTrustedOriginsForTests},
        {&ResetMultiLegsQueryDeliveryForTests != nullptr, &ResetMultiLegsQueryDeliveryForTests},
        {&ResetOrderSchedulerDeliveryForTests != nullptr, &ResetOrderSchedulerDeliveryForTests},
        {&ResetEmdDeliveryForTests != nullptr, &ResetEmdDeliveryForTests},
        {&ResetHtmlPanelStateForTests != nullptr, &ResetHtmlPanelStateForTests},
        {&ResetListenersForTests != nullptr, &ResetListenersForTests},
        {&SetInterfaceLanguage != nullptr, &DefaultInterfaceLanguage},
        {&builtinkeys::ResetStoredPasswordKeyForTests != nullptr, &builtinkeys::ResetStoredPasswordKeyForTests},
        {&SetAppVersion != nullptr, &FreshSetupStore},
        {&colorscreen::ResetPnrCollectForTests != nullptr, &colorscreen::ResetPnrCollectForTests},
        {&colorscreen::ResetTdeConfigDocumentForTests != nullptr, &colorscreen::ResetTdeConfigDocumentForTests},
        {&colorscreen::ResetCommonTipPanelForTests != nullptr, &colorscreen::ResetCommonTipPanelForTests},
        {&ResetSessionEncryption != nullptr, &ResetSessionEncryption},
        {&ResetCascadeTable != nullptr, &ResetCascadeTable},
        {&ResetScreenTextPublisherForTests != nullptr, &ResetScreenTextPublisherForTests},
        {&colorscreen::ResetCommandNodesForTests != nullptr, &colorscreen::ResetCommandNodesForTests},
        {&printserver::ResetJobLogForTests != nullptr, &printserver::ResetJobLogForTests},
        {&combrel::ResetLanguageValueForTests != nullptr, &combrel::ResetLanguageValueForTests},
        {&ResetTicketInfoStoreForTests != nullptr, &ResetTicketInfoStoreForTests},
        {&colorscreen::ResetWebClockForTests != nullptr, &colorscreen::ResetWebClockForTests},
        {&colorscreen::ResetWebServerKindForTests != nullptr, &colorscreen::ResetWebServerKindForTests},
        {&colorscreen::ResetReplyColorsForTests != nullptr, &colorscreen::ResetReplyColorsForTests},
        {&platform::ResetComponentsForTests != nullptr, &platform::ResetComponentsForTests},
        {&platform::ResetMessageBoxScriptForTests != nullptr, &platform::ResetMessageBoxScriptForTests},
        {&platform::ResetMessageTargetsForTests != nullptr, &platform::ResetMessageTargetsForTests},
        {&platform::SetNoticeSink != nullptr, &NoNoticeSink},
        {&platform::UnloadLanguageModule != nullptr, &platform::UnloadLanguageModule},
        {&platform::ResetProfileCacheForTests != nullptr, &platform::ResetProfileCacheForTests},
        {&platform::ResetHiveCachesForTests != nullptr, &platform::ResetHiveCachesForTests},
    };
    for (const Reset& r : resets) {
        if (r.linked) {
            r.call();
        }
    }
}

} // namespace testsupport
