// Function-use statistics of the main frame: the timer's upload on a worker, the close's
// upload on this thread, and the leaving user's counts moved into the pending body.
#include "MainFrame.h"

#include "terminal/web/BtnCountEx.h"
#include "terminal/web/FuncStatManager.h"

void CMainFrame::CountUnusedButtons()
{
    CBtnCountEx* marks = CBtnCountEx::GetInstance();
    marks->CountUnused();
    marks->ResetUnused();
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    if (stats->PrepareUpload())
        stats->SubtractUploaded();
}

void CMainFrame::UploadStatistics()
{
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    // The running upload still reads the body it was given.
    if (stats->IsUploading())
        return;
    if (stats->PrepareUpload())
        stats->StartUploadThread();
}

void CMainFrame::UploadStatisticsNow()
{
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    stats->WaitForUpload();
    if (stats->PrepareUpload())
        stats->Upload();
}
