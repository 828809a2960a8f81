#include "ticketform/StubGlance/StubGlanceCtrl.h"

#include "platform/MessageBox.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "printserver/common/qt/DibBitmap.h"
#include "terminal/shell/controls/HyperLink.h"
#include "ticketdata/PnrXmlParser.h"
#include "ticketdata/RTDecodeBinding.h"
#include "ticketdata/TicketRecords.h"
#include "ticketform/ConfigCalls.h"
#include "ticketform/TicketFormat.h"
#include "ticketform/TicketSampleGenerator.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kDefaultFontName = "\xCB\xCE\xCC\xE5";  // 宋体
constexpr const char* kCaption = "StubGlance";
// 没有航段，无法生成票样
constexpr const char* kNoSegment = "\xC3\xBB\xD3\xD0\xBA\xBD\xB6\xCE\xA3\xAC\xCE\xDE\xB7\xA8\xC9\xFA\xB3\xC9\xC6\xB1\xD1\xF9";

// A colour value 0x00BBGGRR.
QColor ToQColor(uint32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::string TenDigits(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%010d", number);
    return text;
}

} // namespace

CStubGlanceCtrl::CStubGlanceCtrl(QWidget* parent) : QWidget(parent), m_fontName(kDefaultFontName)
{
    MakeTicketFont();
}

CStubGlanceCtrl::~CStubGlanceCtrl() = default;

void CStubGlanceCtrl::MakeTicketFont()
{
    QFont font(platform::GbkToQString(m_fontName));
    font.setPixelSize(m_fontSize > 0 ? m_fontSize : 1);
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    m_ticketFont = font;
}

void CStubGlanceCtrl::Modified()
{
    update();
}

void CStubGlanceCtrl::ClearTickets()
{
    m_tickets.clear();
}

platform::HRESULT CStubGlanceCtrl::GetPassengerNum(int16_t* value) const
{
    if (!value) {
        return platform::E_POINTER;
    }
    *value = static_cast<int16_t>(m_passengerNum);
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::SetPassengerNum(int16_t)
{
    return stubglance::kSetNotSupported;
}

platform::HRESULT CStubGlanceCtrl::GetTicketsPerPassenger(int16_t* value) const
{
    if (!value) {
        return platform::E_POINTER;
    }
    *value = static_cast<int16_t>(m_ticketsPerPassenger);
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::SetTicketsPerPassenger(int16_t)
{
    return stubglance::kSetNotSupported;
}

platform::HRESULT CStubGlanceCtrl::GetBackgroundMode(int16_t* value) const
{
    if (!value) {
        return platform::E_POINTER;
    }
    *value = m_backgroundMode;
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::SetBackgroundMode(int16_t value)
{
    m_backgroundMode = value;
    Modified();
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::GetFontSize(int16_t* value) const
{
    if (!value) {
        return platform::E_POINTER;
    }
    *value = static_cast<int16_t>(m_fontSize);
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::SetFontSize(int16_t value)
{
    m_fontSize = value;
    MakeTicketFont();
    Modified();
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::GetFontColor(int32_t* value) const
{
    if (!value) {
        return platform::E_POINTER;
    }
    *value = m_fontColor;
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::SetFontColor(int32_t value)
{
    m_fontColor = value;
    Modified();
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::GetFontName(stubglance::Variant* value) const
{
    if (!value) {
        return platform::E_POINTER;
    }
    *value = m_fontName;
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::SetFontName(const stubglance::Variant& value)
{
    const auto* name = std::get_if<std::string>(&value);
    if (!name) {
        return platform::S_OK;
    }
    m_fontName = *name;
    platform::ShowMessageBox(this, m_fontName, kCaption, platform::MB_OK);
    MakeTicketFont();
    Modified();
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::GetTicketType(int16_t* value) const
{
    if (!value) {
        return platform::E_POINTER;
    }
    *value = static_cast<int16_t>(m_ticketType);
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::SetTicketType(int16_t value)
{
    m_ticketType = value;
    ticketform::TicketFormatDef* def = ticketform::QRB_ReadinTicketFormat(m_ticketType, m_formatKey.c_str());
    m_columns = def->nColumns;
    ticketform::FreeTempTicketFormatDef(def);
    Modified();
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::GenerateStubGlance(const char* pnr, int16_t xmlCoded, int16_t ticketType,
                                                      const char* ticketingAirline)
{
    if (!pnr || !ticketingAirline) {
        return platform::S_OK;
    }
    m_pnrText = pnr;
    if (xmlCoded == 0) {
        std::string xml;
        // Without the decoder everything else stays as it was; the binding told why.
        if (ticketdata::DecodeRtReply(m_pnrText, "", xml) != ticketdata::kRTDecodeOk) {
            return platform::S_OK;
        }
        m_pnrText = xml;
    }
    m_ticketingAirline = ticketingAirline;
    m_ticketType = ticketType;

    ClearTickets();
    m_passengerNum = m_ticketsPerPassenger = m_currentPassenger = m_currentTicket = 0;
    m_hasTickets = 0;

    const ticketdata::PnrRecord pnrRecord = ticketdata::ParsePnrXml(m_pnrText.c_str(), m_ticketType);
    const std::vector<ticketdata::TicketRecord> records = ticketdata::CutTicketRecords(pnrRecord);
    m_passengerNum = static_cast<int>(records.size());
    if (records.empty()) {
        return platform::S_OK;
    }
    m_hasTickets = 1;
    const ticketdata::TicketRecord& first = records.front();
    if (first.segments.empty()) {
        platform::ShowMessageBox(this, kNoSegment, kCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
        return platform::S_OK;
    }

    m_formatKey = first.segments.front().strCarrier;
    ticketform::TicketFormatDef* def = ticketform::QRB_ReadinTicketFormat(first.nKind, m_formatKey.c_str());
    m_columns = def->nColumns;
    int perTicket = def->nSegments;
    ticketform::FreeTempTicketFormatDef(def);
    // A format that puts no segment on a ticket is taken as the usual two.
    if (perTicket < 1) {
        perTicket = ticketform::TicketFormatDef{}.nSegments;
    }
    const int segments = static_cast<int>(first.segments.size());
    const int tickets = (segments + perTicket - 1) / perTicket;
    m_ticketsPerPassenger = tickets;

    for (int i = 0; i < m_passengerNum; ++i) {
        std::vector<ticketdata::Brimquell_Ticket_Sample> samples(static_cast<size_t>(tickets));
        ticketdata::TicketRecord copy = records[static_cast<size_t>(i)];
        copy.ticketNo.strPrefix = "000";
        copy.ticketNo.strFirst = TenDigits(tickets * i + 1);
        copy.ticketNo.strLast = TenDigits(tickets * i + tickets);
        ticketform::GenerateTicketSample(&copy, samples.data(), tickets);
        m_tickets.insert(m_tickets.end(), samples.begin(), samples.end());
    }
    m_currentPassenger = m_currentTicket = 0;
    update();
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::ShowTicket(int16_t passengerIndex, int16_t ticketIndex)
{
    m_currentPassenger = passengerIndex;
    m_currentTicket = ticketIndex;
    update();
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::AddTicket(const char* ticket, int16_t* result)
{
    ticketdata::Brimquell_Ticket_Sample sample;
    ticketdata::SetSampleText(sample.grid, sizeof sample.grid, ticket ? ticket : "");
    m_tickets.push_back(sample);
    m_hasTickets = 1;
    if (result) {
        *result = 0;
    }
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::BeginAddTickets()
{
    ClearTickets();
    m_passengerNum = 0;
    m_ticketsPerPassenger = 0;
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::EndAddTickets()
{
    m_passengerNum = 1;
    m_ticketsPerPassenger = static_cast<int>(m_tickets.size());
    return platform::S_OK;
}

platform::HRESULT CStubGlanceCtrl::AboutBox()
{
    CStubGlanceAboutDlg about(this);
    about.exec();
    return platform::S_OK;
}

void CStubGlanceCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, rect());
}

void CStubGlanceCtrl::Draw(QPainter& painter, const QRect& client) const
{
    if (m_backgroundMode != 0) {
        CDibBitmap picture;
        if (picture.LoadFromFile(ticketform::TicketPictureFileName(m_ticketType, m_formatKey))) {
            // Unscaled at the top left; what the picture does not cover is left alone.
            painter.drawImage(QPoint(0, 0), picture.Image());
        } else {
            painter.fillRect(client, Qt::black);
        }
    } else {
        painter.fillRect(client, ToQColor(m_backgroundColor));
    }

    if (m_hasTickets != 1 || m_currentPassenger < 0 || m_currentPassenger > m_passengerNum - 1 ||
        m_currentTicket < 0 || m_currentTicket > m_ticketsPerPassenger - 1) {
        return;
    }
    const long long index = static_cast<long long>(m_currentPassenger) * m_ticketsPerPassenger + m_currentTicket;
    if (index > static_cast<long long>(m_tickets.size()) - 1) {
        return;
    }
    const ticketdata::Brimquell_Ticket_Sample& sample = m_tickets[static_cast<size_t>(index)];

    painter.save();
    painter.setPen(ToQColor(static_cast<uint32_t>(m_fontColor)));
    painter.setBackground(ToQColor(m_backgroundColor));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(m_ticketFont);
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.height();

    const size_t length = strnlen(sample.grid, sizeof sample.grid);
    const size_t width = m_columns > 0 ? static_cast<size_t>(m_columns) : 1;
    for (size_t i = 0; i <= length / width; ++i) {
        const size_t begin = i * width;
        const size_t count = std::min(width, length - begin);
        const QString line = platform::GbkToQString(std::string_view(sample.grid + begin, count));
        const int top = 6 + static_cast<int>(i) * lineHeight;
        painter.drawText(QPoint(10, top + metrics.ascent()), line);
    }
    painter.restore();
}

CStubGlanceAboutDlg::CStubGlanceAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于 StubGlance"));
    QFont dialogFont(QStringLiteral("宋体"));
    dialogFont.setPointSize(10);
    setFont(dialogFont);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("机票票样预览控件V0312241430"), this));
    auto* maker = new CHyperLink(this);
    maker->setText(QStringLiteral("岚桥集团"));
    maker->SetLinkTarget(kContactMail);
    platform::SetDlgCtrlID(maker, 1015);
    layout->addWidget(maker, 0, Qt::AlignLeft);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

extern "C" __attribute__((visibility("default"))) void* CreateStubGlanceCtrl()
{
    return static_cast<platform::IComponent*>(new CStubGlanceCtrl);
}
