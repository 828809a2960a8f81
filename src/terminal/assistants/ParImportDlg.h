#pragma once
// CParImportDlg: the group passenger import dialog (template 295), a child of the main frame
// made on first use; the frame gives it the file path that message 1234 brought. UI thread only.
// TODO(K38): the dialog itself; until it lands an empty dialog that keeps its file path.

#include <QDialog>

#include <string>

class CParImportDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 295;
    explicit CParImportDlg(QWidget* parent);
    void SetFilePath(const std::string& path) { m_filePath = path; }
    const std::string& FilePath() const { return m_filePath; }

private:
    std::string m_filePath;
};
