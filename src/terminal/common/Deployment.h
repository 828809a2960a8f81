#pragma once
// Values a deployment of the terminal sets for its own setting: the titles of the outside web
// systems its pages may show, and the hosts and texts of its sign-in. A deployment may build its own Deployment.cpp in place of this
// one (cache variable KAVLO_DEPLOYMENT_SOURCE); it depends on nothing else. No Qt.

#include <array>
#include <string_view>

namespace deployment {

// The three titles (GBK) `CKavloApp::GetWebSystemKind` looks for in a page title, in order:
// kinds 1, 2 and 3.
const std::array<std::string_view, 3>& WebSystemTitles();
// The outside platform's page title (GBK) a common web panel shows as string 720.
std::string_view OutsidePlatformTitle();
// The short codes the English interface shows for web-system kinds 2 and 3, in that order.
const std::array<std::string_view, 2>& WebSystemEnglishCodes();

// The user and password the USB-key sign-in sends in place of typed ones: eight equal
// characters (the key supplies the real credentials).
std::string_view UsbKeyFiller();
// The two hosts (a name and an address) the retry reaches on 443 with encryption; every other
// retried host takes 350 without. Compared without regard to case.
const std::array<std::string_view, 2>& SecureRetryHosts();
// The two secure gateways (a name and an address) a host redirect to which takes 443 with
// encryption.
const std::array<std::string_view, 2>& SecureGateways();
// The order service's host (its endpoint is this host on port 80): the default web-service
// server and back-office centre address.
std::string_view OrderServiceHost();
// The built-in host of the web-terminal service: an account whose server is this host signs in
// through the service (compared exactly).
std::string_view WebServiceHost();
// The maker's web site, opened for host error 10011.
std::string_view MakerWebSite();
// The statistics server's host, used when "KavloUpdate.ini" names none ([Server] Host).
std::string_view StatisticsServer();

} // namespace deployment
