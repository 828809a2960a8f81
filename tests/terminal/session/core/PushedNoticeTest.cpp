// The host's pushed notices: which replies are notices, their five fields, the addresses
// that may become links, and the page written from untrusted fields.
#include "terminal/session/core/PushedNotice.h"

#include <gtest/gtest.h>

namespace {

TEST(PushedNotice, ReadsEveryMessageOfResponseDataAndNothingElse)
{
    // The second message leaves out three elements, which must come back as empty strings and not
    // make the message invalid.
    const auto notices = ReadPushedNotices(
        "<Response><Data>"
        "<Message><Type>News</Type><From>Hotel</From><Url>https://h.example/a?x=1&amp;y=2</Url>"
        "<Body>\xBE\xC6\xB5\xEA 50%</Body><Option>1</Option></Message>"
        "<Message><Type>WebPage</Type><From>Car</From></Message>"
        "</Data></Response>");
    // The result is tested first because the lines below dereference it.
    ASSERT_TRUE(notices);
    ASSERT_EQ(notices->size(), 2u);
    // The initializer goes by position: type, from, address, body, option. The entity in the
    // address is decoded, while the GBK bytes of the body pass through unchanged.
    EXPECT_EQ((*notices)[0], (ScrollMsg{"News", "Hotel", "https://h.example/a?x=1&y=2", "\xBE\xC6\xB5\xEA 50%", "1"}));
    EXPECT_EQ((*notices)[1], (ScrollMsg{"WebPage", "Car", "", "", ""}));

    // Wrong root, a message outside Data, no message at all, unclosed markup and plain text give
    // no result instead of an empty list, so the caller can treat them as ordinary replies.
    for (const char* ordinary : {"1. CA1501 PEKSHA", "<Response><Data/></Response>", "<Response><Message/></Response>",
                                 "<Reply><Data><Message/></Data></Reply>", "<Response><Data><Message>", ""})
        EXPECT_FALSE(ReadPushedNotices(ordinary)) << ordinary;
}

TEST(PushedNotice, OnlyHttpAndHttpsAddressesWithAHostAreLinks)
{
    // The scheme is matched without regard to case, and a path is not required.
    for (const char* yes : {"http://a.example/", "HTTPS://a.example/p?q=1", "https://a.example"})
        EXPECT_TRUE(IsWebAddress(yes)) << yes;
    // Two entries have a proper scheme but an empty host. The quote and the blank are refused
    // although scheme and host are fine, since a quote could end the href attribute.
    for (const char* no : {"javascript:alert(1)", "file:///etc/passwd", "https://", "http:///x", "ftp://a.example/",
                           "https://a.example/\"onmouseover=x", "https://a.example/ x", "a.example", ""})
        EXPECT_FALSE(IsWebAddress(no)) << no;
}

TEST(PushedNotice, PageEscapesEveryFieldAndLinksOnlyWebAddresses)
{
    // Holds the five characters that matter in markup: both angle brackets, both quotes and the
    // ampersand. It goes into four fields, while the address stays valid so that the link is
    // written.
    const std::string hostile = "<script>alert('x')</script>&\"";
    const std::string escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;";
    const std::string page = BuildMessagePage({hostile, hostile, "https://h.example/?a=1&b=2", hostile, hostile});
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find(hostile), std::string::npos);
    // Type (title and attribute), From, Body and Option: each escaped where it lands.
    size_t count = 0;
    // Counts the places where the escaped text lands: the type twice, the other three fields once,
    // 2 + 3 = 5. The link caption checked below is the From field's one.
    for (size_t at = page.find(escaped); at != std::string::npos; at = page.find(escaped, at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
    EXPECT_NE(page.find("<a href=\"https://h.example/?a=1&amp;b=2\">" + escaped + "</a>"), std::string::npos);
    // GBK arrives as UTF-8 in the page it declares.
    EXPECT_NE(BuildMessagePage({"News", "", "", "\xBE\xC6\xB5\xEA", ""}).find("\xE9\x85\x92\xE5\xBA\x97"),
              std::string::npos);

    // A refused address loses both the link and its own text, but the rest of the notice must
    // still be shown.
    const std::string unlinked = BuildMessagePage({"News", "Hotel", "javascript:alert(1)", "Body", ""});
    EXPECT_EQ(unlinked.find("<a "), std::string::npos);
    EXPECT_EQ(unlinked.find("javascript:"), std::string::npos);
    EXPECT_NE(unlinked.find(">Body<"), std::string::npos);
}

} // namespace
