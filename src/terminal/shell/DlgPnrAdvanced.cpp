/*
 * Edits five sign-in texts through one table, Fields, that ties each edit id to its string in
 * m_texts. SetTexts goes through it to fill the edits, and accept to read them back. Cancel leaves
 * m_texts as SetTexts left it.
 */
#include "terminal/shell/DlgPnrAdvanced.h"

#include "terminal/shell/DlgAddServer.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QLineEdit>

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    // An all-blank text must leave here, since substr would throw for npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

CDlgPnrAdvanced::CDlgPnrAdvanced(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplate);
    ConnectOkCancel(*this);
}

QLineEdit* CDlgPnrAdvanced::Edit(int id) const { return qobject_cast<QLineEdit*>(platform::GetDlgItem(this, id)); }

std::array<std::pair<int, std::string*>, 5> CDlgPnrAdvanced::Fields()
{
    // The pointers lead into this dialog's own m_texts, so writing through them changes it; a
    // missing edit leaves its text unchanged.
    return {{{kPostUrlEdit, &m_texts.postUrl},
             {kUserParamEdit, &m_texts.userParam},
             {kPswParamEdit, &m_texts.pswParam},
             {kCenterUrlEdit, &m_texts.centerUrl},
             {kDispUrlEdit, &m_texts.dispUrl}}};
}

void CDlgPnrAdvanced::SetTexts(const Texts& texts)
{
    m_texts = texts;
    for (const auto& [id, text] : Fields())
        if (QLineEdit* edit = Edit(id))
            edit->setText(platform::GbkToQString(*text));
}

void CDlgPnrAdvanced::accept()
{
    for (const auto& [id, text] : Fields())
        if (QLineEdit* edit = Edit(id))
            *text = platform::QStringToGbk(edit->text());
    m_texts.centerUrl = Trimmed(m_texts.centerUrl);
    m_texts.dispUrl = Trimmed(m_texts.dispUrl);
    QDialog::accept();
}
