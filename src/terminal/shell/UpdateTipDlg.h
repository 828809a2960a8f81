#pragma once
// CUpdateTipDlg: the yellow one-line strip at the top of the main frame that offers a
// downloaded update (template 285, or 12001 for a compulsory one, without the ignore link):
// the release notes, the upgrade, or ignoring this version. It also starts the download
// thread and checks the cache. One object per process, reached through GetUpdateTipDlg(); its
// strip window is made again by every CheckAndShow that offers and belongs to the frame.
// UI thread only.

#include <QDialog>
#include <QPointer>

#include <string>

class CMainFrame;

class CUpdateTipDlg {
public:
    static constexpr unsigned kTemplateNormal = 285, kTemplateCompulsory = 12001;
    static constexpr int kTextLead = 1047, kLinkDetail = 1048, kTextNow = 1049, kTextOr = 1050,
                         kLinkIgnore = 1051, kLinkUpgrade = 1052;
    static constexpr uint32_t kAskUpgrade = 197, kAskCaption = 198;
    // The upgrade program of the program folder.
    static constexpr const char* kUpgradeProgram = "KavloUpdate";

    CUpdateTipDlg();

    // The frame the strip lies on; set by the frame before each use.
    void SetFrame(CMainFrame* frame) { m_frame = frame; }
    // Logs the start and runs the download on a thread of its own.
    void StartDownload();
    // Offers the downloaded version when there is one to offer; removes a stale cache.
    void CheckAndShow();
    void HideTip();
    // A left click on control `id` of the strip.
    void OnControlClicked(int id);
    // The strip's window; null before the first offer.
    QDialog* Window() const { return m_window; }
    bool IsShown() const { return m_window && m_window->isVisible(); }
    // The template the strip was last made from; 0 before the first offer.
    unsigned TemplateId() const { return m_templateId; }

private:
    QPointer<CMainFrame> m_frame;
    QPointer<QDialog> m_window;
    unsigned m_templateId = 0;
    std::string m_installedIni;  // "UpdateCache.ini" beside the program
    std::string m_cacheIni;      // the cache's "UpdateCache.ini"
};

// The process-wide strip, made on first use.
CUpdateTipDlg* GetUpdateTipDlg();
// Ends running downloads (waiting for their threads) and drops the strip.
void ResetUpdateTipDlgForTests();
