// Menu and toolbar commands of the frame, by id.
#include "MainFrame.h"

#include "KavloApp.h"

#include "platform/MessageBox.h"
#include "controls/MDITabs.h"
#include "platform/qt/TextQt.h"
#include "settings/SetupStore.h"
#include "terminal/records/FileOpertor.h"

#include <QFileDialog>

#include <map>

namespace {

constexpr uint32_t kCmdExportSettings = 32823;
constexpr uint32_t kCmdImportSettings = 32824;

// The file a dialog of the settings commands gives; empty when it was cancelled. Patterns
// match either letter case; the dialog is Qt's own, so it looks the same on every desktop.
std::string ChooseSettingsFile(QWidget* parent, bool save)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(save ? "exportSettingsDialog" : "importSettingsDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QString cfg = "SystemBack Files (*.[Cc][Ff][Gg])";
    const QString ebk = "SystemBack Files (*.[Ee][Bb][Kk])";
    const QString all = "All Files (*)";
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({cfg, all});
        dialog.setDefaultSuffix("CFG");
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({cfg, ebk, all});
        dialog.setDefaultSuffix("EBK");
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return platform::QStringToGbk(dialog.selectedFiles().first());
}

// The last three characters of the name, upper-cased, after trailing blanks.
std::string KindOf(std::string path)
{
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) {
        path.pop_back();
    }
    std::string kind = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : kind) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return kind;
}

} // namespace

void CMainFrame::OnCommand(uint32_t id)
{
    // The frame's command table; later work adds its rows.
    using Handler = void (*)(CMainFrame&);
    static const std::map<uint32_t, Handler> table = {
        // 32838 "显示 Kavlo 向导(&W)...", whatever the stored choice
        {kCmdShowWizard, [](CMainFrame& f) { f.m_app.RunWizard(&f); }},
        {kCmdExportSettings, [](CMainFrame& f) { f.OnExportSettings(); }},
        {kCmdImportSettings, [](CMainFrame& f) { f.OnImportSettings(); }},
        {kCmdShowLogWindow, [](CMainFrame& f) { f.OnShowLogWindow(); }},
        {kCmdConnect, [](CMainFrame& f) { f.OnConnect(); }},
        {kCmdDisconnect, [](CMainFrame& f) { f.OnDisconnectCommand(); }},
        {kCmdPrintSetup, [](CMainFrame& f) { f.m_app.DoPrintSetup(); }},
        {kCmdAbout, [](CMainFrame& f) { f.m_app.OnAbout(); }},
        // The new-window command belongs to the active web panel.
        {CHtmlPanelView::kIdWindowNew, [](CMainFrame& f) {
             if (auto* panel = qobject_cast<CHtmlPanelFrame*>(f.m_mdiArea ? f.m_mdiArea->activeSubWindow() : nullptr))
                 panel->View()->OnWindowNew();
         }},
    };
    const auto row = table.find(id);
    if (row != table.end()) {
        row->second(*this);
        return;
    }
    // Commands whose handlers come with later work.
    LaterCall("Command " + std::to_string(id));
}

void CMainFrame::OnExportSettings()
{
    std::string path = ChooseSettingsFile(this, true);
    if (path.empty()) {
        return;
    }
    if (!FileOpertor::GetInstance()->SaveAllToFile(path.c_str())) {
        platform::ShowMessageBox(this, "Export File Error!", "Kavlo 3", platform::MB_OK);
    }
}

void CMainFrame::OnImportSettings()
{
    std::string path = ChooseSettingsFile(this, false);
    if (path.empty()) {
        return;
    }
    std::string kind = KindOf(path);
    if (kind == "EBK") {
        if (LoadAllConfFromFile(path.c_str()) != 1) {
            platform::ShowMessageBox(this, "Import File Error!", "Kavlo 3", platform::MB_OK);
            return;
        }
        FileOpertor::GetInstance()->SaveAllToFile(nullptr);
    } else if (kind == "CFG") {
        // A refused file is told by the import itself.
        FileOpertor::GetInstance()->ImportConfigFile(path.c_str());
    }
    RestoreUserAccounts();
}
