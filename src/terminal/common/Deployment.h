#pragma once
// Values a deployment of the terminal sets for its own setting: the titles of the outside web
// systems its pages may show. A deployment may build its own Deployment.cpp in place of this
// one (cache variable KAVLO_DEPLOYMENT_SOURCE); it depends on nothing else. No Qt.

#include <array>
#include <string_view>

namespace deployment {

// The three titles (GBK) `CKavloApp::GetWebSystemKind` looks for in a page title, in order:
// kinds 1, 2 and 3.
const std::array<std::string_view, 3>& WebSystemTitles();

} // namespace deployment
