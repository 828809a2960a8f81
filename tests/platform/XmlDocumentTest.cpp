// XML documents: gb2312 and GBK files read as GBK, texts read in a named encoding, elements by
// tag name, nodes by XPath, child nodes, attributes and texts, documents built and written
// back, and no entity or network loading.
#include "platform/XmlDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Hex;

// 中国 in GBK; E9 46 is a GBK character outside GB 2312 (its trail byte is below A1).
const std::string kChina = Hex("D6 D0 B9 FA");
const std::string kGbkOnly = Hex("E9 46");

// The attribute and the text hold GBK bytes under a gb2312 declaration. kGbkOnly is outside that
// set, so a reader taking the declaration literally could not decode it. Results are compared as
// GBK, the encoding the document hands out.
TEST(XmlDocument, ReadsGb2312DeclaredFileAsGbk)
{
    const std::string path = testsupport::MakeTempFolder("xml") + "/format.xml";
    testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<A><B N=\"" + kChina + "\">x" +
                                     kGbkOnly + "</B><C><B>second</B></C></A>");
    platform::XmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(path)) << doc.Error();
    EXPECT_EQ(doc.Root().Name(), "A");
    // The search covers all depths in document order: the first B is a child of A, the second sits
    // inside C.
    const auto bs = doc.ElementsByTagName("B");
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(bs[0].Attribute("N"), kChina);
    EXPECT_EQ(bs[0].Text(), "x" + kGbkOnly);
    EXPECT_EQ(bs[1].Text(), "second");
    // An absent attribute reads as an empty string, so only HasAttribute can tell it from one that
    // is present but empty.
    EXPECT_FALSE(bs[0].HasAttribute("M"));
    EXPECT_EQ(bs[0].Attribute("M"), "");
    EXPECT_TRUE(doc.ElementsByTagName("b").empty());  // names are case-sensitive
}

// The text is 300 times three bytes, 900 in all, so the handling of the declaration has to hold
// well beyond the start of the input.
TEST(XmlDocument, LongGb2312DeclaredTextStaysGbkPastTheFirstChunk)
{
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += kGbkOnly + "\x80";  // 0x80 is the euro sign of the code page
    }
    platform::XmlDocument doc;
    ASSERT_TRUE(doc.LoadText("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<R>" + text + "</R>")) << doc.Error();
    EXPECT_EQ(doc.Root().Text(), text);
    platform::XmlDocument again;
    // Writing with the default encoding and loading again must give the same bytes, the euro sign
    // included.
    ASSERT_TRUE(again.LoadText(doc.Serialise())) << again.Error();
    EXPECT_EQ(again.Root().Text(), text);
}

TEST(XmlDocument, ReadsGbkAndUtf8Texts)
{
    platform::XmlDocument doc;
    ASSERT_TRUE(doc.LoadText("<?xml version=\"1.0\" encoding=\"GBK\"?><R>" + kChina + "</R>")) << doc.Error();
    EXPECT_EQ(doc.Root().Text(), kChina);
    // The same document object is loaded a second time. The UTF-8 input comes back as GBK, so
    // callers see one encoding whatever the source used.
    ASSERT_TRUE(doc.LoadText("<R>\xE4\xB8\xAD\xE5\x9B\xBD</R>")) << doc.Error();  // UTF-8 without declaration
    EXPECT_EQ(doc.Root().Text(), kChina);
}

// After a failed load the document is empty and not partly filled: Root() is null, IsLoaded() is
// false and Error() holds a message. A missing file and an empty text count as failures too.
TEST(XmlDocument, RefusesMalformedText)
{
    platform::XmlDocument doc;
    EXPECT_FALSE(doc.LoadText("<R><S></R>"));
    EXPECT_FALSE(doc.Error().empty());
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_TRUE(doc.Root().IsNull());
    EXPECT_FALSE(doc.LoadFile(testsupport::TempRoot() + "/missing.xml"));
    EXPECT_FALSE(doc.LoadText(""));
}

TEST(XmlDocument, LoadsNoExternalEntity)
{
    // The file really exists and can be read, so its text being absent from the result cannot come
    // from a missing file.
    const std::string secret = testsupport::MakeTempFolder("xxe") + "/secret.txt";
    testsupport::WriteFile(secret, "SECRET");
    platform::XmlDocument doc;
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY e SYSTEM \"file://" + secret +
                             "\">]><R>&e;</R>";
    // Refusing the text and loading it without the entity are both accepted; what counts is that
    // the file's content does not turn up.
    if (doc.LoadText(text)) {
        EXPECT_EQ(doc.Root().Text().find("SECRET"), std::string::npos);
    }
}

TEST(XmlDocument, BuildsAndWritesGbkUnderItsDeclaration)
{
    platform::XmlDocument doc;
    doc.Create("ROOT");
    platform::XmlElement child = doc.Root().AppendChild("P");
    child.SetAttribute("ID", "1");
    child.SetAttribute("NAME", "A&B " + kChina);
    // Setting an attribute again replaces its value without moving it, so ID is still written
    // before NAME in the text expected below.
    child.SetAttribute("ID", "2");  // keeps its place
    doc.Root().AppendChild("T").SetText("x<y&" + kGbkOnly);
    const std::string text = doc.Serialise("gb2312");
    // rfind with position 0 can match only at the very start, so this checks a prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n", 0), 0u) << text;
    // Markup characters are escaped while the GBK bytes are written as they are, not as numeric
    // references.
    EXPECT_NE(text.find("<P ID=\"2\" NAME=\"A&amp;B " + kChina + "\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<T>x&lt;y&amp;" + kGbkOnly + "</T>"), std::string::npos) << text;

    platform::XmlDocument again;
    ASSERT_TRUE(again.LoadText(text)) << again.Error();
    EXPECT_EQ(again.ElementsByTagName("P").front().Attribute("NAME"), "A&B " + kChina);
    EXPECT_EQ(again.ElementsByTagName("T").front().Text(), "x<y&" + kGbkOnly);
    ASSERT_EQ(again.Root().Children().size(), 2u);
    EXPECT_EQ(again.Root().Children()[1].Name(), "T");
}

// The declaration says UTF-8 but the bytes are GBK. The encoding passed to LoadText wins over the
// declaration; without that argument the declaration counts and the load fails.
TEST(XmlDocument, ReadsATextInTheEncodingNamedWhateverItsDeclarationSays)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A>" + kChina + kGbkOnly + "</A>";
    platform::XmlDocument doc;
    ASSERT_TRUE(doc.LoadText(text, "GBK")) << doc.Error();
    EXPECT_EQ(doc.Root().Text(), kChina + kGbkOnly);
    // Read as its declaration says, the same bytes are not UTF-8.
    EXPECT_FALSE(doc.LoadText(text));
}

TEST(XmlDocument, TextNotOfItsEncodingIsRefusedWithoutPrinting)
{
    platform::XmlDocument doc;
    // Standard error is captured around the load alone and released before the checks, so that
    // their own messages are not swallowed.
    testing::internal::CaptureStderr();
    // AE is a lead byte, but 30 is below the range of trail bytes, so the pair is no GBK
    // character.
    const bool loaded = doc.LoadText("<A>" + Hex("AE 30 30") + "</A>", "GBK");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(doc.Error().empty());
    EXPECT_EQ(printed, "");
}

TEST(XmlDocument, SelectsNodesByXPathInDocumentOrder)
{
    platform::XmlDocument doc;
    ASSERT_TRUE(doc.LoadText("<PNR><FNS><FN><TAX k=\"1\">50</TAX><X><TAX>no</TAX></X><TAX>90</TAX></FN></FNS>"
                             "<SGs><SG><A><dest>SHA</dest></A></SG><SG><B><DEST>CAN</DEST></B></SG></SGs></PNR>"));
    // Joins the matches as name=text with commas, so that one string checks their number, order,
    // names and values. No match gives an empty string.
    auto texts = [&](const char* xpath) {
        std::string joined;
        for (const platform::XmlElement& node : doc.SelectNodes(xpath)) {
            joined += (joined.empty() ? "" : ",") + node.Name() + "=" + node.Text();
        }
        return joined;
    };
    EXPECT_EQ(texts("/PNR/FNS/FN/TAX"), "TAX=50,TAX=90");
    EXPECT_EQ(texts("/*/FNS/FN/TAX"), "TAX=50,TAX=90");
    // The double slash also reaches the TAX inside X, which the child paths above leave out.
    EXPECT_EQ(texts("//TAX"), "TAX=50,TAX=no,TAX=90");
    EXPECT_EQ(texts("//SGs/SG/*/dest"), "dest=SHA");
    // translate() lowers just the letters D, E, S and T, so DEST becomes dest and both spellings
    // match. The plain name in the query before finds one of them.
    EXPECT_EQ(texts("//SGs/SG/*/*[translate(name(),'DEST','dest')='dest']"), "dest=SHA,DEST=CAN");
    // An attribute is returned as a node as well, with its own name and value.
    EXPECT_EQ(texts("//TAX/@k"), "k=1");
    EXPECT_EQ(texts("/PNR/FCS/FC"), "");
    // Not XPath, or not a node set: nothing.
    EXPECT_EQ(texts("/PNR/["), "");
    // The expression is valid but gives a number and not nodes, so it selects nothing.
    EXPECT_EQ(texts("count(//TAX)"), "");
    EXPECT_EQ(doc.SelectSingleNode("/PNR/FNS/FN/TAX").Text(), "50");
    EXPECT_TRUE(doc.SelectSingleNode("/PNR/NONE").IsNull());
    // A document that was never loaded can be queried too and has no matches.
    EXPECT_TRUE(platform::XmlDocument().SelectNodes("//A").empty());
}

TEST(XmlDocument, ChildNodesLeaveOutWhiteSpaceAlone)
{
    platform::XmlDocument doc;
    // The blanks before B, the tab after the CDATA section and the last line break are white space
    // alone and are dropped. The text between B and the comment keeps its surrounding blanks, so
    // five nodes remain.
    ASSERT_TRUE(doc.LoadText("<A>\n  <B>1</B> text <!--note--><![CDATA[x<y]]>\t<?pi data?>\n</A>"));
    std::string names;
    for (const platform::XmlElement& node : doc.Root().ChildNodes()) {
        names += node.Name() + (node.IsElement() ? "(element)" : "") + "=" + node.Text() + ";";
    }
    EXPECT_EQ(names, "B(element)=1;#text= text ;#comment=note;#cdata-section=x<y;pi=data;");
    // Children() counts elements only, so B is the single one among those five nodes.
    EXPECT_EQ(doc.Root().Children().size(), 1u);
    // Goes from B to the text node holding 1, which has no child nodes of its own.
    EXPECT_TRUE(doc.Root().Children()[0].ChildNodes()[0].ChildNodes().empty());
}

} // namespace
