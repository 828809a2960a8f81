#pragma once
// CAboutDlg (template 100): the program's version, this computer's address and links to the
// maker's two web sites. Shown modally by command 57664.

#include <QDialog>

#include <cstdint>
#include <string>

class CHyperLink;

class CAboutDlg : public QDialog {
public:
    static constexpr uint32_t kTemplateId = 100;
    static constexpr int kServiceLinkId = 1015, kHomeLinkId = 1016, kVersionId = 1023, kAddressId = 1018;

    // versionText: the program's version text; address: this computer's address text (GBK).
    CAboutDlg(const std::string& versionText, const std::string& address, QWidget* parent = nullptr);

    CHyperLink* ServiceLink() const { return m_serviceLink; }
    CHyperLink* HomeLink() const { return m_homeLink; }

private:
    CHyperLink* MakeLink(int id, uint32_t targetString);

    CHyperLink* m_serviceLink = nullptr;
    CHyperLink* m_homeLink = nullptr;
};
