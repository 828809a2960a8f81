#include "companions/wizard/WizardPages.h"

#include "companions/wizard/WizardChoice.h"
#include "companions/wizard/WizardSheet.h"
#include "platform/Paths.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavlowizard {
namespace {

enum class Arrangement {
    PictureLeft,  // the picture left of the text
    PictureTop,   // the picture above the text
    TwoRows,      // two rows of picture and text
    SideBySide,   // two pictures side by side above the text
    ButtonTop,    // the text only; the last page puts its picture button above it
};

struct PageRow {
    int dialogId;
    const char* title;  // UTF-8
    Arrangement arrangement;
    const char* picture1;  // bitmap ids, "" for none
    const char* picture2;
    const char* text1;  // UTF-8
    const char* text2;
};

// The pages in their order: dialogs 107-114.
const PageRow kPages[CKavloWizardSheet::kPageCount] = {
    {107, "Kavlo3 使用向导", Arrangement::PictureLeft, "15003", "",
     "Kavlo3相对于Kavlo2做了相当大的改进，界面也有比较大的变化。如果您初次接触Kavlo3，本向导将帮助您在最短的时间迅速掌握它的基本使用方法。如果您使用过旧版Kavlo，您将发现Kavlo3更好用，功能更多。\n\n点击“下一步”将开始体验Kavlo3。",
     ""},
    {108, "第一步  设置系统参数", Arrangement::PictureTop, "15000", "",
     "您首先需要进行一些必要的设置才可以正常使用Kavlo3，所有的设置都可以在参数配置对话框中完成。\n\n启动Kavlo3，点击菜单“设置”->“设置系统参数”，或者点击工具栏上的第三个按钮，都可以调出参数配置对话框。具体位置如上图绿圈所示。\n\n下续的所有操作都在参数配置对话框中进行。",
     ""},
    {109, "第二步 用户名密码设定", Arrangement::PictureTop, "15006", "",
     "首先请选择您的认证模式。如果您使用的是“地址认证”模式，请跳过这一步。\n\n如果您使用的是“密码认证”模式，那么需要在设置对话框中点击“用户设定”，然后输入正确的“用户名”和“密码”。选择“记住密码”复选框，可以免去您每次登录都需要敲入密码的麻烦。",
     ""},
    {110, "第三步  选择服务器地址及端口", Arrangement::PictureLeft, "15018", "",
     "选择 Kavlo 服务器地址及端口。\n\n从服务器地址下拉框中选择您所使用的服务器。\n如果列表中没有您可连接的服务器，点击“添加服务器”将您所使用的服务器加入列表中然后选择。\n如果您想一直使用这个服务器，点击“设为默认值”按钮。\n\n默认的端口是350，除非您可以确定您使用别的端口，否则不要修改默认值。",
     ""},
    {111, "第四步  代理服务器设定", Arrangement::PictureLeft, "15014", "",
     "代理服务器设定\n\n如果您不能直接连接到Internet（例如，您通过公司的局域网上网），您可能就需要设定代理服务器才能连接到Kavlo服务器。否则请跳过这一步。\n\n目前Kavlo支持Socks5及Http（需要代理服务器支持Http1.1协议）两种类型的代理。请先在代理类型中选择您使用的代理服务器类型，然后在服务器地址中填上服务器的IP，端口中填上服务器开放的端口号。\n\n如果您使用的代理服务器需要认证的话，去掉“不需要认证”复选框，然后填上合法的用户名和密码，并可以决定是否记住密码以便下次使用。",
     ""},
    {112, "第五步  打印设定", Arrangement::TwoRows, "15015", "15017",
     "打印设定，该设定是针对您选择菜单“文件”->“打印”或者按Ctrl+P之后Kavlo如何打印这一问题。\n\n首先需要选择您所使用的打印模式。\n如果您希望通过本机的Windows打印机进行打印，请选择“Local Windows Print”模式。\n如果您希望通过本机所连接的打票机进行打印，请选择“Loacl Print Directly”模式。\n如果您希望由另外一台计算机（该机作为Kavlo打印机服务器）处理打印，请选择“Local Network Print”模式。",
     "其次，如果您使用“Loacl Print Directly”模式，您还应设置打印端口及打印机型号。\n如果您使用“Local Network Print”模式，你还应该设置打印机服务器的IP地址，不用设置端口，同时您还可以选择是否把该机作为打印机服务器。"},
    {113, "第六步  连接", Arrangement::SideBySide, "15019", "15021",
     "通过前面的设置，您已经可以开始使用 Kavlo3 了。\n\n点击菜单“网络”->“连接通信服务器”或者点击工具栏上第一个按钮（如上左图图绿圈所示），就弹出登录对话框（如上右图所示），点击确定即可连接到服务器开始工作了。",
     ""},
    {114, "结束", Arrangement::ButtonTop, "", "",
     "谢谢您使用 Kavlo3，如果碰到了什么问题，请及时联系我们。\n\n客户服务 \n",
     ""},
};

const PageRow& RowOf(int dialogId)
{
    return kPages[dialogId - kPages[0].dialogId];
}

QLabel* PictureLabel(QWidget* page, const char* name)
{
    auto* label = new QLabel(page);
    label->setObjectName(QStringLiteral("picture") + QLatin1String(name));
    label->setPixmap(WizardPicture(QLatin1String(name)));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* TextLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A bitmap button: its picture is the bitmap named after its text with "U" added. It has
// no command.
QPushButton* PictureButton(QWidget* page, int id, const char* text)
{
    const QPixmap picture = WizardPicture(QLatin1String(text) + QLatin1Char('U'));
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(text));
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    button->setFixedSize(picture.size());
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: white; }"));
    platform::SetDlgCtrlID(button, id);
    return button;
}

void MakeWhite(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

QPixmap WizardPicture(const QString& name)
{
    return QPixmap(QStringLiteral(":/KavloWizard/") + name + QStringLiteral(".png"));
}

QString ContactLines()
{
    std::string content;
    if (!platform::ReadWholeFile(platform::ProgramFile("wizard-contacts.txt"), content)) {
        return {};
    }
    return platform::GbkToQString(content);
}

CWizardPage::CWizardPage(int dialogId, Position position, QWidget* parent)
    : QWizardPage(parent), m_dialogId(dialogId), m_position(position)
{
    const PageRow& row = RowOf(dialogId);
    setTitle(QString::fromUtf8(row.title));
    MakeWhite(this);
    platform::SetDlgCtrlID(this, dialogId);
    // The dialog's size in units of its font: 440 x 255.
    const QFont font(QStringLiteral("新宋体"), 9);
    setFont(font);
    setMinimumSize(platform::DialogUnitsToPixels(0, 0, 440, 255, platform::DialogBaseUnitsOf(font)).size());

    m_textColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_textColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(TextLabel(m_textColumn, QString::fromUtf8(row.text1)));
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    switch (row.arrangement) {
    case Arrangement::PictureLeft: {
        auto* line = new QHBoxLayout;
        line->addWidget(PictureLabel(this, row.picture1), 0, Qt::AlignTop);
        line->addWidget(m_textColumn, 1);
        layout->addLayout(line);
        break;
    }
    case Arrangement::PictureTop:
        layout->addWidget(PictureLabel(this, row.picture1));
        layout->addWidget(m_textColumn, 1);
        break;
    case Arrangement::TwoRows: {
        auto* first = new QHBoxLayout;
        first->addWidget(PictureLabel(this, row.picture1), 0, Qt::AlignTop);
        first->addWidget(m_textColumn, 1);
        auto* second = new QHBoxLayout;
        second->addWidget(PictureLabel(this, row.picture2), 0, Qt::AlignTop);
        second->addWidget(TextLabel(this, QString::fromUtf8(row.text2)), 1);
        layout->addLayout(first);
        layout->addLayout(second);
        break;
    }
    case Arrangement::SideBySide: {
        auto* pictures = new QHBoxLayout;
        pictures->addWidget(PictureLabel(this, row.picture1));
        pictures->addWidget(PictureLabel(this, row.picture2));
        pictures->addStretch(1);
        layout->addLayout(pictures);
        layout->addWidget(m_textColumn, 1);
        break;
    }
    case Arrangement::ButtonTop:
        layout->addWidget(m_textColumn, 1);
        break;
    }
}

void CWizardPage::OnSetActive()
{
    if (auto* sheet = qobject_cast<CKavloWizardSheet*>(wizard())) {
        sheet->SetWizardButtons(m_position);
    }
}

bool CWizardPage::validatePage()
{
    DoDataExchange();
    return true;
}

CWizardFirstPage::CWizardFirstPage(QWidget* parent) : CWizardPage(107, kFirstPage, parent)
{
    auto* column = static_cast<QVBoxLayout*>(TextColumn()->layout());
    column->insertWidget(0, PictureButton(TextColumn(), kIdFirstPictureButton, "IDB_BITMAP01"));
    m_dontShow = new QCheckBox(QStringLiteral("下次运行不再显示本向导"), this);
    platform::SetDlgCtrlID(m_dontShow, kIdDontShowCheck);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_dontShow, 0, Qt::AlignRight);
    connect(m_dontShow, &QCheckBox::clicked, this, &CWizardFirstPage::OnDontShowClicked);
}

void CWizardFirstPage::initializePage()
{
    m_dontShowValue = ReadWizardChoice(this) == WizardChoice::DontShow;
    m_dontShow->setChecked(m_dontShowValue);
}

void CWizardFirstPage::DoDataExchange()
{
    m_dontShowValue = m_dontShow->isChecked();
}

void CWizardFirstPage::OnDontShowClicked()
{
    DoDataExchange();
    WriteDontShowWizard(this, m_dontShowValue);
}

CWizardLastPage::CWizardLastPage(QWidget* parent) : CWizardPage(114, kLastPage, parent)
{
    auto* column = static_cast<QVBoxLayout*>(TextColumn()->layout());
    column->insertWidget(0, PictureButton(TextColumn(), kIdLastPictureButton, "IDB_BITMAP7"));
    if (auto* text = qobject_cast<QLabel*>(column->itemAt(1)->widget())) {
        text->setText(text->text() + ContactLines());
    }
}

} // namespace kavlowizard
