#pragma once
// "Config" loaded by name from the program folder, its calls resolved. A missing library
// or call leaves the pointer null; callers check.

#include "outside/Config/Config.h"
#include "platform/Module.h"

struct ConfigLibrary {
    bool Load()
    {
        if (!module.Load("Config")) {
            return false;
        }
        getPrintMode = module.Get<QRB_GetPrintModeFunction>("QRB_GetPrintMode");
        getPrinterConfig = module.Get<QRB_GetPrinterConfigFunction>("QRB_GetPrinterConfig");
        showConfigDlg = module.Get<QRB_ShowConfigDlgFunction>("QRB_ShowConfigDlg");
        allocateTktNo = module.Get<QRB_AllocateTktNoFunction>("QRB_AllocateTktNo");
        advanceTktNo = module.Get<QRB_AdvanceTktNoFunction>("QRB_AdvanceTktNo");
        getTicketFormatFileName = module.Get<QRB_GetFileNameFunction>("QRB_GetTicketFormatFileName");
        getTicketPictureFileName = module.Get<QRB_GetFileNameFunction>("QRB_GetTicketPictureFileName");
        findArilineInfo = module.Get<QRB_FindArilineInfoFunction>("QRB_FindArilineInfo");
        findCityFullName = module.Get<QRB_FindCityFullNameFunction>("QRB_FindCityFullName");
        return true;
    }

    platform::Module module;
    QRB_GetPrintModeFunction* getPrintMode = nullptr;
    QRB_GetPrinterConfigFunction* getPrinterConfig = nullptr;
    QRB_ShowConfigDlgFunction* showConfigDlg = nullptr;
    QRB_AllocateTktNoFunction* allocateTktNo = nullptr;
    QRB_AdvanceTktNoFunction* advanceTktNo = nullptr;
    QRB_GetFileNameFunction* getTicketFormatFileName = nullptr;
    QRB_GetFileNameFunction* getTicketPictureFileName = nullptr;
    QRB_FindArilineInfoFunction* findArilineInfo = nullptr;
    QRB_FindCityFullNameFunction* findCityFullName = nullptr;
};
