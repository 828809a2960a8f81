#include "printlink/PrintLinkNet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

in_addr Address(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

TEST(AllowList, AdmitsListedAddressesAndNetworks)
{
    struct Case {
        const char* list;
        const char* client;
        bool admitted;
    };
    const Case cases[] = {
        {"", "10.1.2.3", true},
        {" ; ", "10.1.2.3", true},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"10.0.0.0/8;192.168.1.7", "10.200.3.4", true},
        {"10.0.0.0/8 192.168.1.7", "192.168.1.7", true},
        {"10.0.0.0/8\t192.168.1.7", "192.168.1.8", false},
        {"192.168.1.77/24", "192.168.1.200", true},
        {"0.0.0.0/0", "8.8.8.8", true},
        {"10.0.0.1/32", "10.0.0.2", false},
        {"printers.local", "10.0.0.2", false},   // no names: nothing listed, no one admitted
        {"10.0.0.1/33;10.0.0.2/x", "10.0.0.1", false},
        {"bad;10.0.0.2", "10.0.0.2", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printlink::AllowList::Parse(c.list).Admits(Address(c.client)), c.admitted)
            << "\"" << c.list << "\" " << c.client;
    }
}

} // namespace
