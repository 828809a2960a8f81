#include "terminal/common/Deployment.h"

namespace deployment {

const std::array<std::string_view, 3>& WebSystemTitles()
{
    // "机票预订平台", "航班信息查询", "旅客服务中心" in GBK.
    static const std::array<std::string_view, 3> titles = {
        "\xBB\xFA\xC6\xB1\xD4\xA4\xB6\xA9\xC6\xBD\xCC\xA8",
        "\xBA\xBD\xB0\xE0\xD0\xC5\xCF\xA2\xB2\xE9\xD1\xAF",
        "\xC2\xC3\xBF\xCD\xB7\xFE\xCE\xF1\xD6\xD0\xD0\xC4",
    };
    return titles;
}

// "国际白屏" in GBK.
std::string_view OutsidePlatformTitle() { return "\xB9\xFA\xBC\xCA\xB0\xD7\xC6\xC1"; }

const std::array<std::string_view, 2>& WebSystemEnglishCodes()
{
    static const std::array<std::string_view, 2> codes = {"LCC", "GTS"};
    return codes;
}

std::string_view UsbKeyFiller() { return "********"; }

const std::array<std::string_view, 2>& SecureRetryHosts()
{
    static const std::array<std::string_view, 2> hosts = {"gate.kavlo.example", "192.0.2.10"};
    return hosts;
}

const std::array<std::string_view, 2>& SecureGateways()
{
    static const std::array<std::string_view, 2> hosts = {"secure.kavlo.example", "192.0.2.20"};
    return hosts;
}

std::string_view OrderServiceHost() { return "order.kavlo.example"; }

std::string_view WebServiceHost() { return "qxt.kavlo.example"; }

std::string_view MakerWebSite() { return "https://www.kavlo.example/"; }

std::string_view StatisticsServer() { return "stats.kavlo.example"; }

} // namespace deployment
