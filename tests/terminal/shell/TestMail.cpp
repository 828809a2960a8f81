// A mail component for the tests, registered under the mail class id: SendMail appends
// "<content> <attachment flag> <count> <list or null>" to "mail.calls" of the program folder
// and answers TEST_MAIL_RESULT (a number, default 0).
#include "mail/IMail.h"
#include "platform/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using platform::HRESULT;

class TestMail : public mail::IMail {
public:
    HRESULT get_bstrMailServerAddress(std::string*) override { return platform::S_OK; }
    HRESULT put_bstrMailServerAddress(const char*) override { return platform::S_OK; }
    HRESULT get_bstrUesrname(std::string*) override { return platform::S_OK; }
    HRESULT put_bstrUesrname(const char*) override { return platform::S_OK; }
    HRESULT get_bstrPassword(std::string*) override { return platform::S_OK; }
    HRESULT put_bstrPassword(const char*) override { return platform::S_OK; }
    HRESULT get_bNeedCerti(long*) override { return platform::S_OK; }
    HRESULT put_bNeedCerti(long) override { return platform::S_OK; }
    HRESULT get_bAttachmentAllowed(long*) override { return platform::S_OK; }
    HRESULT SendMail(const char* content, long attachment, int count, const std::vector<std::string>* list) override
    {
        if (FILE* file = std::fopen(platform::ProgramFile("mail.calls").c_str(), "a")) {
            std::fprintf(file, "%s %ld %d %s\n", content ? content : "(null)", attachment, count, list ? "list" : "null");
            std::fclose(file);
        }
        const char* result = std::getenv("TEST_MAIL_RESULT");
        return result ? static_cast<HRESULT>(std::strtoll(result, nullptr, 0)) : platform::S_OK;
    }
    HRESULT get_bstrMailServerPort(int*) override { return platform::S_OK; }
    HRESULT put_bstrMailServerPort(int) override { return platform::S_OK; }
    HRESULT GetDefaultAttribute() override { return platform::S_OK; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* CreateTestMailObject()
{
    return static_cast<platform::IComponent*>(new TestMail);
}
