#pragma once
// Notices from code that has no window (a library reporting at load time). Until a program
// installs a sink (its message-box function, once its main window exists), notices go to
// stderr as UTF-8. No Qt; thread-safe.

#include <functional>
#include <string_view>

namespace platform {

// Text and caption are GBK.
using NoticeSink = std::function<void(std::string_view text, std::string_view caption)>;

void ShowNotice(std::string_view text, std::string_view caption = {});

// Installs (or, with an empty function, removes) the sink.
void SetNoticeSink(NoticeSink sink);

} // namespace platform
