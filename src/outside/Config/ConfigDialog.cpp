#include "outside/Config/ConfigDialog.h"

#include "outside/Config/Config.h"
#include "outside/Config/ConfigStore.h"
#include "outside/Config/PrintConfigFile.h"

#include "platform/Profile.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

using namespace configstore;

namespace {

// Each field carries its ini key as its object name.
QLineEdit* AddText(QFormLayout* form, const QString& label, const char* key, const std::string& value)
{
    auto* edit = new QLineEdit(platform::GbkToQString(value));
    edit->setObjectName(QString::fromLatin1(key));
    form->addRow(label, edit);
    return edit;
}

QLineEdit* AddDigits(QFormLayout* form, const QString& label, const char* key, const std::string& value)
{
    QLineEdit* edit = AddText(form, label, key, value);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), edit));
    return edit;
}

std::string Gbk(const QLineEdit* edit) { return platform::QStringToGbk(edit->text().trimmed()); }

} // namespace

CConfigDlg::CConfigDlg(QWidget* parent, int kind, std::string airline, bool showStock)
    : QDialog(parent), m_kind(kind), m_airline(std::move(airline)), m_showStock(showStock)
{
    setWindowTitle(QStringLiteral("打票机配置"));
    auto* form = new QFormLayout;
    PrintMode mode{};
    QRB_GetPrintMode(&mode);
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("Mode"));
    m_mode->addItem(QStringLiteral("本地打票机"), 1);
    m_mode->addItem(QStringLiteral("网络打印服务器"), 2);
    m_mode->setCurrentIndex(mode.nMode == 2 ? 1 : 0);
    form->addRow(QStringLiteral("打印方式"), m_mode);
    m_server = AddText(form, QStringLiteral("服务器地址"), "Server", mode.szServer);

    PrinterConfig config{};
    QRB_GetPrinterConfig(kind, m_airline.c_str(), &config);
    m_iata = AddText(form, QStringLiteral("IATA号"), "IATA", config.szIata);
    m_issuePlace = AddText(form, QStringLiteral("出票地"), "IssuePlace", config.szIssuePlace);
    m_office = AddText(form, QStringLiteral("OFFICE号"), "Office", config.szOffice);
    m_device = AddText(form, QStringLiteral("打票机号"), "Device", config.szDevice);
    m_agent = AddText(form, QStringLiteral("代理人"), "Agent", config.szAgent);
    m_port = AddText(form, QStringLiteral("打印端口"), "Port", config.szPort);
    m_printOption = new QSpinBox;
    m_printOption->setObjectName(QStringLiteral("PrintOption"));
    m_printOption->setRange(0, 1000000);
    m_printOption->setValue(config.nPrintOption);
    form->addRow(QStringLiteral("打印选项"), m_printOption);
    m_convertOption = new QSpinBox;
    m_convertOption->setObjectName(QStringLiteral("ConvertOption"));
    m_convertOption->setRange(0, 1000000);
    m_convertOption->setValue(config.nConvertOption);
    form->addRow(QStringLiteral("转换选项"), m_convertOption);

    if (m_showStock) {
        const Stock stock = ReadStock(kind, m_airline);
        m_prefix = AddDigits(form, QStringLiteral("票号前缀"), "Prefix", stock.prefix);
        m_next = AddDigits(form, QStringLiteral("当前票号"), "Next", stock.next);
        m_last = AddDigits(form, QStringLiteral("最后票号"), "Last", stock.last);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CConfigDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::string CConfigDlg::PrinterSectionFor(const std::string& key) const
{
    const std::vector<std::string> chain = PrinterSections(m_kind, m_airline);
    for (const std::string& section : chain) {
        if (platform::ReadProfileString(section, key, "\n", PrintConfigPath()) != "\n") {
            return section;
        }
    }
    return chain.front();
}

bool CConfigDlg::Save()
{
    bool ok = WriteValue("PrintMode", "Mode", std::to_string(m_mode->currentData().toInt())) &&
              WriteValue("PrintMode", "Server", Gbk(m_server));
    const std::pair<const char*, std::string> printer[] = {
        {"IATA", Gbk(m_iata)},     {"IssuePlace", Gbk(m_issuePlace)},
        {"Office", Gbk(m_office)}, {"Device", Gbk(m_device)},
        {"Agent", Gbk(m_agent)},   {"Port", Gbk(m_port)},
        {"PrintOption", std::to_string(m_printOption->value())},
        {"ConvertOption", std::to_string(m_convertOption->value())}};
    for (const auto& [key, value] : printer) {
        ok = ok && WriteValue(PrinterSectionFor(key), key, value);
    }
    if (m_showStock) {
        const std::string section = StockSection(m_kind, m_airline, true);
        ok = ok && WriteValue(section, "Prefix", Gbk(m_prefix)) && WriteValue(section, "Next", Gbk(m_next)) &&
             WriteValue(section, "Last", Gbk(m_last));
    }
    if (!ok) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("无法保存打票机配置：") + QString::fromStdString(PrintConfigPath()));
    }
    return ok;
}

void CConfigDlg::OnOK()
{
    if (Save()) {
        accept();
    }
}

extern "C" int QRB_ShowConfigDlg(void* parent, int kind, const char* airline, int flag)
{
    // A dialog needs the GUI thread of a running application.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        return -1;
    }
    CConfigDlg dialog(static_cast<QWidget*>(parent), kind, airline ? airline : "", flag != 0);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
