/*
 * Builds the About box from its template, then fills in the version and address labels and turns
 * two template items into links. Each control is looked up by its id and skipped when it is
 * missing, so the box still opens with the rest.
 */
#include "AboutDlg.h"

#include "controls/HyperLink.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr uint32_t kServiceSite = 41480;
constexpr uint32_t kHomeSite = 41479;
constexpr uint32_t kAgentVersion = 420;
constexpr int kOk = 1;
} // namespace

CAboutDlg::CAboutDlg(const std::string& versionText, const std::string& address, QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplateId);
    m_serviceLink = MakeLink(kServiceLinkId, kServiceSite);
    m_homeLink = MakeLink(kHomeLinkId, kHomeSite);
    if (auto* version = qobject_cast<QLabel*>(platform::GetDlgItem(this, kVersionId)))
        version->setText(platform::GbkToQString(versionText + platform::LoadString(kAgentVersion)));
    if (auto* where = qobject_cast<QLabel*>(platform::GetDlgItem(this, kAddressId)))
        where->setText(platform::GbkToQString(address));
    if (auto* ok = qobject_cast<QPushButton*>(platform::GetDlgItem(this, kOk))) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
}

// Gives null when the template has no such item, so ServiceLink and HomeLink can return null. The
// target is set before the link attaches to the item.
CHyperLink* CAboutDlg::MakeLink(int id, uint32_t targetString)
{
    QWidget* item = platform::GetDlgItem(this, id);
    if (!item)
        return nullptr;
    auto* link = new CHyperLink(this);
    link->SetLinkTarget(platform::LoadString(targetString));
    link->SubclassDlgItem(item);
    return link;
}
