// The preview control made by CLSID from its module, filled sample by sample and from PNRs,
// rendered offscreen into images (pixel rows, background) and into PDF read back with
// pdftotext.
#include "ticketform/StubGlance/StubGlance.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "support/TestSupport.h"
#include "support/UrlOpenerRecorder.h"
#include "ticketform/TicketFormTestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::S_OK;
using stubglance::IStubGlance;

constexpr QRgb kMarker = 0xFF0000FF;  // what the control leaves unpainted stays blue
constexpr QSize kSize(1000, 160);

// A PNR of `passengers` adults and `segments` connected segments of CA.
std::string PnrXml(int passengers, int segments)
{
    const char* names[] = {"LI/AYI", "WANG/ER", "ZHAO/SAN"};
    const char* cities[] = {"PEK", "SHA", "CAN", "PEK", "SHA", "PEK"};
    std::string xml = "<PNR><PNRNO>ABC123</PNRNO><NMs>";
    for (int p = 0; p < passengers; ++p) {
        xml += "<NM><NAME>" + std::string(names[p]) + "</NAME><ELEMENTNO>" + std::to_string(p + 1) + "</ELEMENTNO></NM>";
    }
    xml += "</NMs><SGs>";
    for (int s = 0; s < segments; ++s) {
        xml += "<SG><NORMAL><ELEMENTNO>" + std::to_string(passengers + s + 1) + "</ELEMENTNO><AIRLINEP>CA</AIRLINEP>"
               "<FLTNO>150" + std::to_string(s) + "</FLTNO><CLASS>Y</CLASS><ORIGIN>" + cities[s] + "</ORIGIN><DEST>" +
               cities[s + 1] + "</DEST><DEPTIME>0800</DEPTIME><ACTCODE>HK3</ACTCODE>"
               "<DATE><DAY>12</DAY><MONTH>MAR</MONTH></DATE></NORMAL></SG>";
    }
    return xml + "</SGs></PNR>";
}

class StubGlanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stubglance::RegisterStubGlance());
        std::string error;
        m_control = platform::CreateComponent<IStubGlance>(stubglance::kClsid, &error);
        ASSERT_TRUE(m_control) << error;
        m_control->Widget()->resize(kSize);
    }

    QImage Render()
    {
        QImage image(kSize, QImage::Format_ARGB32);
        image.fill(kMarker);
        m_control->Widget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    // What pdftotext reads from the control printed into a PDF.
    std::string PdfText()
    {
        const std::string path = testsupport::MakeTempFolder("pdf" + std::to_string(m_pdfs++)) + "/preview.pdf";
        {
            QPdfWriter writer(QString::fromStdString(path));
            writer.setResolution(96);
            QPainter painter(&writer);
            m_control->Widget()->render(&painter);
        }
        const testsupport::ProgramRun run = testsupport::RunProgram({"pdftotext", "-layout", path, "-"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    static bool AllOf(const QImage& image, QRgb colour)
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != colour) {
                    return false;
                }
            }
        }
        return true;
    }

    // The rightmost text pixel in rows [top, bottom), or -1.
    static int RightEdge(const QImage& image, int top, int bottom)
    {
        int right = -1;
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                if (c.red() > 128 && c.green() < 100) {
                    right = std::max(right, x);
                }
            }
        }
        return right;
    }

    // The line height the control's default ticket font has on an image.
    static int LineHeight()
    {
        QFont font(QStringLiteral("宋体"));
        font.setPixelSize(16);
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
        QImage device(1, 1, QImage::Format_ARGB32);
        return QFontMetrics(font, &device).height();
    }

    void Add(const std::vector<std::string>& tickets)
    {
        for (const std::string& ticket : tickets) {
            int16_t result = -1;
            EXPECT_EQ(m_control->AddTicket(ticket.c_str(), &result), S_OK);
            EXPECT_EQ(result, 0);
        }
    }

    int16_t Passengers() const
    {
        int16_t value = -1;
        EXPECT_EQ(m_control->GetPassengerNum(&value), S_OK);
        return value;
    }
    int16_t PerPassenger() const
    {
        int16_t value = -1;
        EXPECT_EQ(m_control->GetTicketsPerPassenger(&value), S_OK);
        return value;
    }

    platform::MessageBoxScript m_boxes;
    ticketformtest::Notices m_notices;
    std::unique_ptr<IStubGlance> m_control;
    int m_pdfs = 0;
};

TEST_F(StubGlanceTest, NewControlHasItsDefaultsAndPaintsOnlyItsBackground)
{
    int16_t mode = 0, size = 0, type = 0;
    int32_t colour = 0;
    stubglance::Variant name;
    EXPECT_EQ(Passengers(), 0);
    EXPECT_EQ(PerPassenger(), 0);
    EXPECT_EQ(m_control->GetBackgroundMode(&mode), S_OK);
    EXPECT_EQ(m_control->GetFontSize(&size), S_OK);
    EXPECT_EQ(m_control->GetFontColor(&colour), S_OK);
    EXPECT_EQ(m_control->GetFontName(&name), S_OK);
    EXPECT_EQ(m_control->GetTicketType(&type), S_OK);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(colour, 0x000A0AFF);
    EXPECT_EQ(name, stubglance::Variant(platform::Utf8ToGbk("宋体")));
    EXPECT_EQ(type, 1);
    // No picture is configured: a black background and nothing on it.
    EXPECT_TRUE(AllOf(Render(), qRgb(0, 0, 0)));
    EXPECT_EQ(m_control->GetPassengerNum(nullptr), platform::E_POINTER);
}

TEST_F(StubGlanceTest, MadeByItsProgIdToo)
{
    EXPECT_TRUE(platform::CreateComponent<IStubGlance>(stubglance::kProgId));
}

TEST_F(StubGlanceTest, TicketsAddedOneByOneAreShownByIndex)
{
    EXPECT_EQ(m_control->BeginAddTickets(), S_OK);
    Add({"FIRST TICKET", "SECOND TICKET", "THIRD TICKET"});
    // Counts wait for the end of the additions.
    EXPECT_EQ(Passengers(), 0);
    EXPECT_EQ(PerPassenger(), 0);
    EXPECT_EQ(m_control->EndAddTickets(), S_OK);
    EXPECT_EQ(Passengers(), 1);
    EXPECT_EQ(PerPassenger(), 3);

    EXPECT_EQ(m_control->ShowTicket(0, 2), S_OK);
    std::string text = PdfText();
    EXPECT_NE(text.find("THIRD TICKET"), std::string::npos) << text;
    EXPECT_EQ(text.find("FIRST"), std::string::npos) << text;

    // Without BeginAddTickets the list grows; the counts follow at the next end.
    Add({"FOURTH TICKET"});
    EXPECT_EQ(PerPassenger(), 3);
    EXPECT_EQ(m_control->EndAddTickets(), S_OK);
    EXPECT_EQ(PerPassenger(), 4);
    m_control->ShowTicket(0, 3);
    text = PdfText();
    EXPECT_NE(text.find("FOURTH TICKET"), std::string::npos) << text;
}

TEST_F(StubGlanceTest, IndexesOutsideTheListShowOnlyTheBackground)
{
    m_control->BeginAddTickets();
    m_control->EndAddTickets();
    EXPECT_EQ(Passengers(), 1);
    EXPECT_EQ(PerPassenger(), 0);
    EXPECT_TRUE(AllOf(Render(), qRgb(0, 0, 0)));

    Add({"ONLY TICKET"});
    m_control->EndAddTickets();
    m_control->ShowTicket(0, 0);
    EXPECT_FALSE(AllOf(Render(), qRgb(0, 0, 0)));
    for (auto [passenger, ticket] : {std::pair<int16_t, int16_t>{5, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
        m_control->ShowTicket(passenger, ticket);
        EXPECT_TRUE(AllOf(Render(), qRgb(0, 0, 0))) << passenger << "," << ticket;
    }
}

TEST_F(StubGlanceTest, ReadOnlyPropertiesRefuseToBeSet)
{
    Add({"X"});
    m_control->EndAddTickets();
    EXPECT_EQ(m_control->SetPassengerNum(7), stubglance::kSetNotSupported);
    EXPECT_EQ(m_control->SetTicketsPerPassenger(7), stubglance::kSetNotSupported);
    EXPECT_EQ(stubglance::kSetNotSupported, static_cast<platform::HRESULT>(0x800A017F));
    EXPECT_EQ(Passengers(), 1);
    EXPECT_EQ(PerPassenger(), 1);
}

TEST_F(StubGlanceTest, FontNameTakesOnlyATextAndShowsIt)
{
    Add({"FONT TEST LINE"});
    m_control->EndAddTickets();
    const QImage before = Render();

    EXPECT_EQ(m_control->SetFontName(stubglance::Variant(int32_t{12})), S_OK);
    EXPECT_EQ(m_control->SetFontName(stubglance::Variant()), S_OK);
    EXPECT_TRUE(m_boxes.Shown().empty());
    stubglance::Variant name;
    m_control->GetFontName(&name);
    EXPECT_EQ(name, stubglance::Variant(platform::Utf8ToGbk("宋体")));
    EXPECT_EQ(Render(), before);

    m_boxes.Answer({platform::IDOK});
    EXPECT_EQ(m_control->SetFontName(stubglance::Variant(std::string("DejaVu Serif"))), S_OK);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "DejaVu Serif");
    EXPECT_EQ(m_boxes.Shown()[0].Buttons(), platform::MB_OK);
    m_control->GetFontName(&name);
    EXPECT_EQ(name, stubglance::Variant(std::string("DejaVu Serif")));
    EXPECT_NE(Render(), before);
}

TEST_F(StubGlanceTest, GridIsDrawnInLinesOfTheColumns)
{
    const int h = LineHeight();
    struct Case {
        size_t bytes;
        bool thirdLine;
    };
    for (const Case c : {Case{200, true}, Case{160, false}}) {
        m_control->BeginAddTickets();
        Add({std::string(c.bytes, 'X')});
        m_control->EndAddTickets();
        m_control->ShowTicket(0, 0);
        const QImage image = Render();
        const int line0 = RightEdge(image, 6, 6 + h);
        const int line1 = RightEdge(image, 6 + h, 6 + 2 * h);
        const int line2 = RightEdge(image, 6 + 2 * h, 6 + 3 * h);
        SCOPED_TRACE(c.bytes);
        EXPECT_GT(line0, 10);
        EXPECT_EQ(line0, line1);
        EXPECT_EQ(RightEdge(image, 0, 6), -1);
        EXPECT_EQ(RightEdge(image, 6 + 3 * h, kSize.height()), -1);
        if (c.thirdLine) {
            // 40 of 80 columns: half the width from x 10, within one character.
            const double half = (line0 - 10) / 2.0;
            EXPECT_NEAR(line2 - 10, half, (line0 - 10) / 80.0 + 1);
        } else {
            EXPECT_EQ(line2, -1);
        }
        EXPECT_EQ(QColor(image.pixel(5, 6 + h / 2)), QColor(Qt::black));
    }
}

TEST_F(StubGlanceTest, ThePictureOfTheStockIsTheBackground)
{
    QImage stock(300, 100, QImage::Format_RGB32);
    stock.fill(Qt::white);
    const std::string picture = testsupport::MakeTempFolder("pictures") + "/stock.bmp";
    ASSERT_TRUE(stock.save(QString::fromStdString(picture), "BMP"));
    testsupport::WriteFile(PrintConfigPath(), "[Printer]\nPictureFile=" + picture + "\n");

    QImage image = Render();
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(299, 99), qRgb(255, 255, 255));
    // Unscaled: the rest of the control is not painted.
    EXPECT_EQ(image.pixel(300, 50), kMarker);
    EXPECT_EQ(image.pixel(100, 100), kMarker);

    // Mode 0: the plain black background whatever the picture.
    EXPECT_EQ(m_control->SetBackgroundMode(0), S_OK);
    EXPECT_TRUE(AllOf(Render(), qRgb(0, 0, 0)));

    // A picture that does not load: black, and the text still drawn.
    m_control->SetBackgroundMode(1);
    testsupport::WriteFile(picture, "BM not really a picture");
    Add({"STILL DRAWN"});
    m_control->EndAddTickets();
    image = Render();
    EXPECT_EQ(image.pixel(700, 150), qRgb(0, 0, 0));
    EXPECT_GT(RightEdge(image, 6, 6 + LineHeight()), 10);
    EXPECT_NE(PdfText().find("STILL DRAWN"), std::string::npos);
}

// How many pixels of the widget's picture are `color`.
int PixelsOf(QWidget& widget, QColor color)
{
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) == color;
        }
    }
    return count;
}

TEST_F(StubGlanceTest, AboutBoxNamesTheControlAndLinksItsMaker)
{
    // The link control's own colours: not yet visited, then visited.
    const QColor linkColour(0, 0, 238), visitedColour(85, 26, 139);
    testsupport::UrlOpenerRecorder mailer({"mailto"});
    QString title;
    QStringList texts;
    int linkId = 0, unvisited = 0, visitedBefore = 0, visitedAfter = 0;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        QLabel* maker = nullptr;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            texts << label->text();
            if (label->text() == QStringLiteral("岚桥集团")) {
                maker = label;
            }
        }
        if (maker) {
            linkId = platform::GetDlgCtrlID(maker);
            unvisited = PixelsOf(*maker, linkColour);
            visitedBefore = PixelsOf(*maker, visitedColour);
            const QPointF centre = QRectF(maker->rect()).center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, maker->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, maker->mapToGlobal(centre), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(maker, &press);
            QApplication::sendEvent(maker, &release);
            visitedAfter = PixelsOf(*maker, visitedColour);
        }
        static_cast<QDialog*>(box)->accept();
    });
    EXPECT_EQ(m_control->AboutBox(), S_OK);
    EXPECT_EQ(title, QStringLiteral("关于 StubGlance"));
    EXPECT_TRUE(texts.contains(QStringLiteral("机票票样预览控件V0312241430"))) << texts.join("|").toStdString();
    ASSERT_TRUE(texts.contains(QStringLiteral("岚桥集团"))) << texts.join("|").toStdString();
    EXPECT_EQ(linkId, 1015);
    EXPECT_GT(unvisited, 0);
    EXPECT_EQ(visitedBefore, 0);
    EXPECT_EQ(mailer.Opened(), std::vector<QString>{QStringLiteral("mailto:rd@brimquell.example")});
    EXPECT_GT(visitedAfter, 0);
}

class StubGlanceGenerateTest : public StubGlanceTest {
protected:
    void SetUp() override
    {
        StubGlanceTest::SetUp();
        ticketformtest::UseFormat("preview");
    }
    std::string Shown(int16_t passenger, int16_t ticket)
    {
        m_control->ShowTicket(passenger, ticket);
        return PdfText();
    }
};

TEST_F(StubGlanceGenerateTest, SamplesPerPassengerWithNumbersRunningOn)
{
    const std::string xml = PnrXml(3, 5);
    EXPECT_EQ(m_control->GenerateStubGlance(xml.c_str(), 1, 2, "CA"), S_OK);
    EXPECT_EQ(Passengers(), 3);
    EXPECT_EQ(PerPassenger(), 3);
    int16_t type = 0;
    m_control->GetTicketType(&type);
    EXPECT_EQ(type, 2);

    const char* names[] = {"LI/AYI", "WANG/ER", "ZHAO/SAN"};
    const char* numbers[] = {"999-0000000001-03", "999-0000000004-06", "999-0000000007-09"};
    for (int16_t p = 0; p < 3; ++p) {
        for (int16_t t = 0; t < 3; ++t) {
            const std::string text = Shown(p, t);
            EXPECT_NE(text.find(numbers[p]), std::string::npos) << p << "," << t << "\n" << text;
            EXPECT_NE(text.find(names[p]), std::string::npos) << p << "," << t << "\n" << text;
        }
    }
    // The third ticket holds the fifth segment alone.
    EXPECT_NE(Shown(0, 2).find("SHA"), std::string::npos);
    m_control->ShowTicket(2, 3);
    EXPECT_TRUE(AllOf(Render(), qRgb(0, 0, 0)));

    // A new generation shows its first ticket.
    m_control->ShowTicket(2, 2);
    const std::string two = PnrXml(2, 1);
    m_control->GenerateStubGlance(two.c_str(), 1, 2, "CA");
    EXPECT_EQ(Passengers(), 2);
    EXPECT_EQ(PerPassenger(), 1);
    const std::string text = PdfText();
    EXPECT_NE(text.find("LI/AYI"), std::string::npos) << text;
    EXPECT_EQ(text.find("ZHAO/SAN"), std::string::npos) << text;
}

TEST_F(StubGlanceGenerateTest, NoSegmentIsToldAndLeavesTheListEmpty)
{
    m_boxes.Answer({platform::IDOK});
    const std::string xml = PnrXml(3, 0);
    m_control->GenerateStubGlance(xml.c_str(), 1, 2, "CA");
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(platform::GbkToUtf8(m_boxes.Shown()[0].text), "没有航段，无法生成票样");
    EXPECT_EQ(m_boxes.Shown()[0].Icon(), platform::MB_ICONINFORMATION);
    EXPECT_EQ(Passengers(), 3);
    EXPECT_EQ(PerPassenger(), 0);
    EXPECT_TRUE(AllOf(Render(), qRgb(0, 0, 0)));
}

TEST_F(StubGlanceGenerateTest, HostDisplayIsDecodedFirst)
{
    const char* reply = " 1.ZHANG/SAN NX8Q2\n 2.  CA1501 Y   MO12MAR  PEKSHA HK1   0800 1010\n";
    m_control->GenerateStubGlance(reply, 0, 2, "CA");
    EXPECT_EQ(Passengers(), 1);
    EXPECT_EQ(PerPassenger(), 1);
    EXPECT_NE(PdfText().find("ZHANG/SAN"), std::string::npos);
}

TEST_F(StubGlanceGenerateTest, WithoutTheDecoderTheStateStaysAsItWas)
{
    const std::string xml = PnrXml(3, 5);
    m_control->GenerateStubGlance(xml.c_str(), 1, 2, "CA");
    m_control->ShowTicket(1, 1);
    const std::string before = PdfText();

    const std::string folder = testsupport::UseTempProgramFolder();
    testsupport::WriteFile(folder + "/libRillmark.so", "not a library");
    m_notices.texts.clear();
    m_control->GenerateStubGlance(" 1.ZHANG/SAN NX8Q2\n", 0, 3, "MU");
    ASSERT_EQ(m_notices.texts.size(), 1u);
    EXPECT_EQ(m_notices.texts[0].rfind("CANNOT LOAD ", 0), 0u) << m_notices.texts[0];
    EXPECT_EQ(Passengers(), 3);
    EXPECT_EQ(PerPassenger(), 3);
    int16_t type = 0;
    m_control->GetTicketType(&type);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(PdfText(), before);
}

TEST_F(StubGlanceGenerateTest, HostDisplayTakenForXmlGivesNoPassenger)
{
    const std::string xml = PnrXml(1, 1);
    m_control->GenerateStubGlance(xml.c_str(), 1, 2, "CA");
    ASSERT_EQ(Passengers(), 1);
    m_notices.texts.clear();
    m_control->GenerateStubGlance(" 1.ZHANG/SAN NX8Q2\n", 1, 2, "CA");
    EXPECT_FALSE(m_notices.texts.empty());
    EXPECT_EQ(Passengers(), 0);
    EXPECT_EQ(PerPassenger(), 0);
    EXPECT_TRUE(AllOf(Render(), qRgb(0, 0, 0)));
}

TEST_F(StubGlanceGenerateTest, MissingArgumentsChangeNothing)
{
    const std::string xml = PnrXml(2, 2);
    m_control->GenerateStubGlance(xml.c_str(), 1, 2, "CA");
    m_control->GenerateStubGlance(nullptr, 1, 3, "CA");
    m_control->GenerateStubGlance(xml.c_str(), 1, 3, nullptr);
    int16_t type = 0;
    m_control->GetTicketType(&type);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(Passengers(), 2);
    EXPECT_EQ(PerPassenger(), 1);
}

TEST_F(StubGlanceGenerateTest, TicketTypeReadsItsFormatsColumns)
{
    // The preview format has 40 columns: 80 bytes are then two lines of 40.
    Add({std::string(80, 'X')});
    m_control->EndAddTickets();
    m_control->ShowTicket(0, 0);
    const int h = LineHeight();
    QImage image = Render();
    const int wide = RightEdge(image, 6, 6 + h);
    EXPECT_EQ(RightEdge(image, 6 + h, 6 + 2 * h), -1);

    EXPECT_EQ(m_control->SetTicketType(2), S_OK);
    image = Render();
    const int narrow = RightEdge(image, 6, 6 + h);
    EXPECT_EQ(RightEdge(image, 6 + h, 6 + 2 * h), narrow);
    EXPECT_NEAR(narrow - 10, (wide - 10) / 2.0, (wide - 10) / 80.0 + 1);
}

} // namespace
