// The terminal's browser through its tunnel: a page of the tunnel and what it loads reach the
// host with the run's token taken off; a page of another origin that points at the tunnel
// is refused there and reaches nothing.
#include "ListenerFrameFixture.h"

#include "peers/HttpServer.h"
#include "platform/browser/BrowserView.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

using namespace hostlinktest;
using listenerframe::ListenerFrame;

std::string Reply(const std::string& type, const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A 1x1 GIF.
const std::string kPicture = Hex("47 49 46 38 39 61 01 00 01 00 80 00 00 00 00 00 FF FF FF 21 F9 04 01 00 00 00 00 2C"
                                 " 00 00 00 00 01 00 01 00 00 02 02 44 01 00 3B");

class TunnelBrowser : public ListenerFrame {
protected:
    void TearDown() override
    {
        m_view.reset();
        ListenerFrame::TearDown();
    }

    bool Load(const QUrl& url)
    {
        m_view = std::make_unique<platform::BrowserView>();
        m_view->resize(400, 300);
        m_view->Navigate(url);
        return true;
    }

    bool WaitTitle(const QString& title)
    {
        return WaitUntil([&] { return m_view && m_view->Title() == title; }, std::chrono::seconds(40));
    }

    std::unique_ptr<platform::BrowserView> m_view;
};

TEST_F(TunnelBrowser, ATunnelPageItsPictureAndItsPostReachTheHostWithoutTheToken)
{
    const std::string page =
        "<html><head><title>page</title></head><body>"
        "<img id='p' src='/KavloServices/pic.gif'>"
        "<script>"
        "function post() { var x = new XMLHttpRequest(); x.open('POST', '/KavloServices/save');"
        " x.onload = function () { document.title = 'posted ' + x.status; };"
        " x.onerror = function () { document.title = 'post failed'; }; x.send('a=1&b=2'); }"
        "var p = document.getElementById('p');"
        "if (p.complete && p.naturalWidth) post(); else { p.onload = post;"
        " p.onerror = function () { document.title = 'picture failed'; }; }"
        "</script></body></html>";
    StartWithWeb("web web 1000\n", {{"web/page", Reply("text/html", page)},
                                    {"web/pic.gif", Reply("image/gif", kPicture)},
                                    {"web/save", Reply("text/plain", "saved")}});
    Load(QUrl(QString::fromStdString(Url("/KavloServices/page"))));
    ASSERT_TRUE(WaitTitle("posted 200")) << m_view->Title().toStdString() << " "
                                         << testing::PrintToString(m_host->Events());
    EXPECT_EQ(CountWeb("web GET page"), 1);
    EXPECT_EQ(CountWeb("web GET pic.gif"), 1);
    EXPECT_EQ(CountWeb("web POST save"), 1);
    for (const auto& frame : TunnelFrames())
        EXPECT_EQ(frame.frame.find("X-Kavlo-Token"), std::string::npos) << frame.frame.substr(133, 80);
}

TEST_F(TunnelBrowser, APageOfAnotherOriginGetsNothingThroughTheTunnel)
{
    StartWithWeb("web web 1000\n", {{"web/pic.gif", Reply("image/gif", kPicture)}});
    testpeers::HttpServer other;
    const std::string tunnel = Url("/KavloServices/pic.gif");
    testpeers::HttpResponse page;
    page.contentType = "text/html";
    page.body = "<html><head><title>other</title></head><body>"
                "<img src='" + tunnel + "' onload=\"document.title='loaded'\" onerror=\"document.title='refused'\">"
                "<script>fetch('" + tunnel + "', {mode: 'no-cors', method: 'POST', body: 'x'});</script>"
                "</body></html>";
    other.Route("GET", "/page", page);
    Load(QUrl(QString::fromStdString(other.Url("/page"))));
    ASSERT_TRUE(WaitTitle("refused")) << m_view->Title().toStdString();
    // The fetch is refused too, whenever it comes: the tunnel has sent nothing at all.
    ASSERT_TRUE(WaitUntil([&] { return other.Requests().size() >= 1; }));
    EXPECT_TRUE(TunnelFrames().empty()) << testing::PrintToString(m_host->Events());
}

} // namespace
