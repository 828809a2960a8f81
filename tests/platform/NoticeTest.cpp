#include "platform/Notice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using testsupport::Hex;

namespace {

// Runs `work` with stderr going to a file; returns what was written.
std::string CaptureStderr(const std::function<void()>& work)
{
    std::string path = testsupport::MakeTempFolder("stderr") + "/captured";
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return testsupport::ReadFile(path);
}

struct StderrCase {
    const char* name;
    std::string text;
    std::string caption;
    std::string line;
};

class NoticeWithoutSink : public testing::TestWithParam<StderrCase> {};

TEST_P(NoticeWithoutSink, GoesToStderrAsUtf8)
{
    platform::SetNoticeSink({});
    EXPECT_EQ(CaptureStderr([] { platform::ShowNotice(GetParam().text, GetParam().caption); }),
              GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Notice, NoticeWithoutSink,
    testing::Values(
        StderrCase{"WithCaption", Hex("C4 E3 BA C3"), "Kavlo 3", "Kavlo 3: 你好\n"},
        StderrCase{"WithoutCaption", "cannot load", "", "cannot load\n"},
        StderrCase{"GbkCaption", "x", Hex("CC E1 CA BE"), "提示: x\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Notice, SinkTakesGbkBytesAndStderrStaysQuiet)
{
    std::vector<std::pair<std::string, std::string>> seen;
    platform::SetNoticeSink([&](std::string_view text, std::string_view caption) {
        seen.emplace_back(text, caption);
    });
    std::string written = CaptureStderr([] { platform::ShowNotice(Hex("C4 E3"), "Kavlo 3"); });
    platform::SetNoticeSink({});

    EXPECT_EQ(written, "");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, Hex("C4 E3"));
    EXPECT_EQ(seen[0].second, "Kavlo 3");
    EXPECT_EQ(CaptureStderr([] { platform::ShowNotice("after"); }), "after\n") << "sink removed";
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
