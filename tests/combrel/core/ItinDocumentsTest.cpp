// The documents the engine makes of decoded replies: each builder's output against a golden
// document, and every golden document read back by Python's xml.etree in the encoding it
// declares (BIG5 included).
#include "combrel/core/ItinProcess.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/Beep.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/XmlDocument.h"
#include "support/TestSupport.h"
#include "terminal/common/Big5Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Lines = std::vector<std::string>;

// The literals in this source are UTF-8 while the engine's documents hold GBK bytes, so Chinese
// text passes through here before it goes into a reply.
std::string G(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

// Binary mode keeps line ends as they are stored, which a byte comparison needs. A file that
// cannot be opened gives an empty string, so a missing golden document shows up as a mismatch.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Golden(const std::string& name)
{
    return testsupport::SourceDir() + "/tests/combrel/core/documents/" + name + ".xml";
}

// Two cities with different dates, the first with two days, so that the reduction to the first
// city has something to drop.
const std::string kHotel = "<HotelResponse><Cities>"
                           "<City name=\"PEK\" date=\"2026-12-28\"><WeatherInfo><DayWeather><description>" +
                           G("晴") + "</description><High>5</High></DayWeather><DayWeather><description>" + G("阴") +
                           "</description></DayWeather></WeatherInfo></City>"
                           "<City name=\"SHA\" date=\"2026-12-29\"><WeatherInfo><DayWeather><description>" +
                           G("小雨") + "</description></DayWeather></WeatherInfo></City></Cities></HotelResponse>";
// FCS, FARES and FPS are the elements StripFares empties. The departure name holds a character
// that the traditional document is expected to write differently: 剌 becomes 臘.
const std::string kItinerary = "<Response><ITINERARY><TKTN>7811234567890</TKTN><NAME>" + G("张三") +
                               "</NAME><FROM>" + G("香港赤剌角") +
                               "</FROM><FCS>CNY1234</FCS><FARES>1234</FARES><FPS>CASH</FPS>" + kHotel +
                               "</ITINERARY></Response>";

// One row of the golden test. The name also names the golden file and the file written for Python;
// mode and pending together choose the builder.
struct DocumentCase {
    const char* name;
    int mode, pending;
    std::string settings;  // "Itinerary.ini" beside the defaults
    std::string decoded;
    int beeps;
};

class ItinDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist before the library is copied into it, and the copy has to be
        // there before LoadLanguageModule looks for it. A failed ASSERT in SetUp keeps the test
        // body from running.
        const std::string folder = testsupport::UseTempProgramFolder();
        std::filesystem::copy_file(testsupport::BinDir() + "/libJourneyCn.so", folder + "/libJourneyCn.so",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(platform::LoadLanguageModule("JourneyCn")) << platform::LanguageModuleError();
        platform::SetBeepSink([this](unsigned hz, unsigned ms) { m_beeps.push_back({hz, ms}); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it must be taken away before the fixture is
        // destroyed.
        platform::SetBeepSink({});
        platform::UnloadLanguageModule();
    }
    std::unique_ptr<CItinProcess> Make(const std::string& settings)
    {
        // The settings are written and the cached profile dropped before the engine is made, or it
        // could start with the settings of the case before. The engine's message callback points
        // to the fixture, so the engine must not outlive it.
        testsupport::WriteFile(combrel::ItineraryIniPath(), settings);
        platform::ResetProfileCacheForTests();
        return std::make_unique<CItinProcess>([this](const std::string& text, uint32_t) {
            m_boxes.push_back(text);
            return 1;
        });
    }
    std::vector<std::pair<unsigned, unsigned>> m_beeps;
    Lines m_boxes;
};

// The two languages carry different values, such as logo.bmp and t.bmp, so a builder that took the
// wrong set would be noticed. CHSREMARKS mixes characters that must be escaped with a BR that must
// stay a line break.
const std::string kAgent = "[AGENTINFO]\r\nCHSNAME=" + G("张三旅行社") +
                           "\r\nCHSPHONE=010-1234\r\nCHSFAX=010-5678\r\nCHSADDRESS=" + G("北京") +
                           "\r\nCHSICONPATH=logo.bmp\r\nCHSREMARKS=FIRST & <ONLY><BR/>SECOND\r\n"
                           "CHTNAME=" + G("张三旅行社") + "\r\nCHTPHONE=1\r\nCHTFAX=2\r\nCHTADDRESS=3\r\nCHTICONPATH=t.bmp\r\n"
                           "CHTREMARKS=" + G("须知") + "\r\n";

TEST_F(ItinDocuments, EachBuilderGivesItsGoldenDocumentAndEveryOneReadsBack)
{
    // Fares off and local information on; the "eticket-no-agency" row turns both round on the same
    // reply.
    const std::string eticket = kAgent + "[ITINERARY]\r\nFARESHOW=0\r\nLOCALINFOSHOW=1\r\n";
    const DocumentCase cases[] = {
        {"receipt", 61208, 61242, "", "<Response><RECEIPT><TKTN>7812345678901</TKTN><TKT>RECEIPT TEXT</TKT></RECEIPT></Response>", 0},
        {"fareshow", 61444, 61240, "", "<Response><ITINERARY><SFARE>CNY1200.00</SFARE><AMOUNT>1200.00</AMOUNT></ITINERARY></Response>", 0},
        {"fareshow-empty", 61474, 61486, "", "<Response><ITINERARY><AMOUNT>1200.00</AMOUNT></ITINERARY></Response>", 0},
        {"void", 61209, 61243, "", "<Response><VTINV><TKT>VOID <B>7812345678901</B></TKT></VTINV></Response>", 0},
        {"void-without-tkt", 61485, 61472, "", "<Response><VTINV><RESULT>OK</RESULT></VTINV></Response>", 0},
        {"blank-void", 61445, 61454, "", "<Response><VBLANKINV><TKT>1234567890</TKT></VBLANKINV></Response>", 0},
        {"eticket", 61211, 61240, eticket, kItinerary, 1},
        {"eticket-no-agency", 61211, 61240, kAgent + "[ITINERARY]\r\nFARESHOW=1\r\nLOCALINFOSHOW=0\r\n", kItinerary, 1},
        {"itinerary", 61212, 61241, kAgent, "<Response><ITINERARY><TKTN>7811234567890</TKTN><NOTICE>OLD</NOTICE></ITINERARY></Response>", 1},
        {"pnr-itinerary", 61213, 61237, kAgent, "<Response><ITINERARY><AGENTINFO><NAME>X</NAME><CONTACTINFO/></AGENTINFO></ITINERARY></Response>", 1},
        {"eticket-cht", 61211, 61240, eticket + "[LANGUAGE]\r\nSELECT_LANGUAGE=CHT\r\n", kItinerary, 1},
    };
    const std::string out = testsupport::MakeTempFolder("documents");
    // The script gets the documents as arguments in table order, so read-back.txt depends on that
    // order: a row added or moved here changes the expected text too.
    std::vector<std::string> argv{"/usr/bin/python3", testsupport::SourceDir() + "/tests/combrel/core/read_documents.py"};
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_beeps.clear();
        auto engine = Make(c.settings);
        engine->SetMode(c.mode);
        engine->SetPendingCommand(c.pending);
        std::string document = c.decoded;
        // The mode is tested before the pending command because the two overlap: the e-ticket rows
        // have 61211 with 61240, and a test for 61240 first would send them to BuildFareShow.
        if (c.mode == 61211) {
            engine->BuildETicketItinerary(document);
        } else if (c.mode == 61212 || c.mode == 61213) {
            engine->BuildItinerary(document);
        } else if (c.mode == 61209 || c.mode == 61485) {
            engine->BuildVoidDocument(document);
        } else if (c.mode == 61445) {
            engine->BuildBlankVoidDocument(document);
        } else if (c.pending == 61240 || c.pending == 61486) {
            engine->BuildFareShow(document);
        } else {
            engine->AddReceiptHeader(document);
        }
        EXPECT_EQ(document, ReadAll(Golden(c.name)));
        EXPECT_EQ(m_beeps.size(), static_cast<size_t>(c.beeps));
        EXPECT_TRUE(m_boxes.empty());
        // What the builder gave is written out, not the golden file, so Python reads the engine's
        // own bytes even when the comparison above has failed.
        testsupport::WriteFile(out + "/" + c.name + ".xml", document);
        argv.push_back(out + "/" + c.name + ".xml");
    }
    const auto run = testsupport::RunProgram(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ReadAll(testsupport::SourceDir() + "/tests/combrel/core/documents/read-back.txt"));
}

TEST_F(ItinDocuments, TheWeatherIsReducedToTheFirstCityAndCodedOrLeftAsItCame)
{
    auto engine = Make("");
    // The description goes in unescaped, so a case can pass either a plain name or a row of
    // Weather elements.
    const auto build = [&](const std::string& description) {
        std::string document = "<Response><ITINERARY><HotelResponse><Cities><City name=\"PEK\" date=\"D\"><WeatherInfo>"
                               "<DayWeather><description>" + description +
                               "</description></DayWeather></WeatherInfo></City></Cities></HotelResponse></ITINERARY></Response>";
        engine->RestructureWeather(document);
        return document;
    };
    // The expected shape: DayWeather leaves the city and follows Cities, the city's name and date
    // attributes become its City and Date elements, and the percent sign marks where the code
    // goes.
    const std::string moved = "<Response><ITINERARY><HotelResponse><Cities><City name=\"PEK\" date=\"D\"/></Cities>"
                              "<DayWeather><description><Weather>%</Weather></description><City>PEK</City><Date>D</Date>"
                              "</DayWeather></HotelResponse></ITINERARY></Response>";
    const auto expect = [&](const std::string& code) {
        std::string text = moved;
        text.replace(text.find('%'), 1, code);
        return text;
    };
    EXPECT_EQ(build(G("晴")), expect("9"));
    EXPECT_EQ(build(G("中雨")), expect("20"));
    // The name is matched as a whole. This one begins with the name coded 9 above, yet it gives
    // "Error" and not 9.
    EXPECT_EQ(build(G("晴多云")), expect("Error"));
    EXPECT_EQ(build("<Weather>" + G("雾") + "</Weather><Weather>" + G("阵雨") + "</Weather>"),
              "<Response><ITINERARY><HotelResponse><Cities><City name=\"PEK\" date=\"D\"/></Cities>"
              "<DayWeather><description><Weather>12</Weather><Weather>18</Weather></description><City>PEK</City>"
              "<Date>D</Date></DayWeather></HotelResponse></ITINERARY></Response>");
    // "None" anywhere leaves the document exactly as it came.
    for (const std::string& none : {G("无"), "<Weather>" + G("晴") + "</Weather><Weather>" + G("无") + "</Weather>"}) {
        const std::string original = "<Response><ITINERARY><HotelResponse><Cities><City name=\"PEK\" date=\"D\"><WeatherInfo>"
                                     "<DayWeather><description>" + none +
                                     "</description></DayWeather></WeatherInfo></City></Cities></HotelResponse></ITINERARY></Response>";
        EXPECT_EQ(build(none), original);
    }
    // An error reply, and a reply that is not XML (told), stay as they are.
    for (const std::string& kept : {std::string("<Response><ErrorReason>E</ErrorReason><ITINERARY/></Response>"),
                                    std::string("<Response><ITINERARY>")}) {
        std::string document = kept;
        engine->RestructureWeather(document);
        EXPECT_EQ(document, kept);
    }
    // A single box for the whole test: it belongs to the cut-off reply. The unknown name, "None"
    // and the error reply are passed over in silence.
    EXPECT_EQ(m_boxes, Lines{"ERROR: Load XML Error!"});
}

TEST_F(ItinDocuments, FaresLoseOnlyTheirOwnValues)
{
    auto engine = Make("");
    // The digits 1234 also stand in the ticket number and in DATE, so the fares have to be emptied
    // by element and not by searching for their value. FARES lies inside SEG to show that depth
    // does not matter.
    std::string document = "<Response><ITINERARY><TKTN>7811234567890</TKTN><DATE>1234</DATE><FCS>1234</FCS>"
                           "<FPS>1234</FPS><SEG><FARES>1234</FARES></SEG><FCS/></ITINERARY></Response>";
    engine->StripFares(document);
    // An emptied element keeps its opening and closing tags, while one that came self-closing
    // stays self-closing.
    EXPECT_EQ(document, "<Response><ITINERARY><TKTN>7811234567890</TKTN><DATE>1234</DATE><FCS></FCS>"
                        "<FPS></FPS><SEG><FARES></FARES></SEG><FCS/></ITINERARY></Response>");
}

// The stylesheets the program ships show every element the builders fill. Each golden
// document goes through the stylesheet it links; the e-ticket document goes through every
// itinerary stylesheet of the template as well.
TEST_F(ItinDocuments, TheShippedStylesheetsShowWhatTheBuildersFill)
{
    const std::string shipped = testsupport::SourceDir() + "/data/temp/";
    const auto render = [&](const std::string& document, const std::string& href) {
        platform::XmlDocument dom;
        std::string page;
        // EXPECT is used because ASSERT needs a function that returns nothing. If loading fails,
        // the texts looked for in the page then fail as well.
        EXPECT_TRUE(dom.LoadText(document)) << dom.Error();
        EXPECT_TRUE(dom.Transform(shipped + href, page)) << href << ": " << dom.Error();
        return page;
    };
    const auto linked = [](const std::string& document) {
        // The 6 is the length of href=" so the result starts at the path and ends before the
        // closing quote. The document must contain a link.
        const size_t at = document.find("href=\"") + 6;
        return document.substr(at, document.find('"', at) - at);
    };
    // These are UTF-8, as the page is expected to be. The brackets in ">9<" tie the weather code
    // to an element's whole text, since a bare 9 also occurs in the ticket number. FIRST and
    // SECOND are looked for apart because a line break stands between them.
    const Lines eticketTexts{"张三旅行社", "logo.bmp", "010-1234", "010-5678", "北京", "7811234567890", "香港赤剌角",
                             "PEK 2026-12-28", ">9<", "FIRST &amp; &lt;ONLY&gt;", "SECOND"};
    const struct {
        const char* name;
        Lines texts;
    } cases[] = {
        {"eticket", eticketTexts},
        {"eticket-cht", {"張三旅行社", "t.bmp", "香港赤臘角", "PEK 2026-12-28", ">9<", "須知"}},
        {"itinerary", {"张三旅行社", "010-1234", "7811234567890", "FIRST &amp; &lt;ONLY&gt;", "SECOND"}},
        {"pnr-itinerary", {"张三旅行社", "010-5678", "北京", "FIRST &amp; &lt;ONLY&gt;", "SECOND"}},
        {"receipt", {"7812345678901", "RECEIPT TEXT"}},
        {"void", {"VOID", "7812345678901"}},
        {"void-without-tkt", {"OK"}},
        {"blank-void", {"1234567890"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = ReadAll(Golden(c.name));
        const std::string page = render(document, linked(document));
        for (const std::string& text : c.texts) {
            EXPECT_NE(page.find(text), std::string::npos) << text << " in\n" << page;
        }
    }
    const std::string eticket = ReadAll(Golden("eticket"));
    const std::string href = linked(eticket);
    size_t stylesheets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shipped + "STD")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::string document = eticket;
        // Only the link changes, so each stylesheet gets the same data; linked() then reads the
        // new path back from the document.
        document.replace(document.find(href), href.size(), "STD/" + entry.path().filename().string());
        const std::string page = render(document, linked(document));
        for (const std::string& text : eticketTexts) {
            EXPECT_NE(page.find(text), std::string::npos) << text;
        }
        ++stylesheets;
    }
    // Three names in three languages make nine. The count also keeps the test from passing on a
    // folder with too few stylesheets, where the loop would check little or nothing.
    EXPECT_EQ(stylesheets, 9u) << "ITIN, ITINOPEN and ITINbsp in three languages";
}

TEST_F(ItinDocuments, TheBig5TextDropsLineEndsAndKeepsLongLinesWhole)
{
    auto engine = Make("");
    std::string sunny = G("晴"), overcast = G("阴");
    GbToBig5String(sunny);
    GbToBig5String(overcast);
    ASSERT_EQ(sunny.size(), 2u);
    // If the conversion changed nothing, both sides below would hold the same GBK bytes and the
    // comparison would prove nothing.
    ASSERT_NE(sunny, G("晴"));
    std::string line, expected;
    for (int i = 0; i < 60000; ++i) {  // 120,000 bytes on one line
        line += G("晴");
        expected += sunny;
    }
    std::string out;
    ASSERT_TRUE(engine->ConvertToBig5(line + "\r\n" + G("阴") + "A\r\n", out));
    // 120,000 bytes for the long line, two for the overcast sign and one for the A; the two line
    // ends add nothing.
    EXPECT_EQ(out.size(), expected.size() + 3);
    // EXPECT_TRUE keeps a mismatch from printing two strings of 120,003 bytes.
    EXPECT_TRUE(out == expected + overcast + "A") << "cut or changed";
}

} // namespace
