#include "terminal/ciphers/ItemKey.h"

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "terminal/ciphers/Base64.h"

#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char* kKey = "Software\\Brimquell\\Combrel";
constexpr const char* kValue = "ItemKey";

bool IsKeyText(const std::string& text)
{
    return Base64Decode(text).size() == 32;
}

std::string ReadKey()
{
    auto text = platform::RegGetString(platform::Hive::CurrentUser, kKey, kValue);
    return text && IsKeyText(*text) ? *text : std::string();
}

// An exclusive lock on a file beside the user hive, held while it lives.
class KeyLock {
public:
    explicit KeyLock(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~KeyLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

std::string ItemKeyText()
{
    std::string text = ReadKey();
    if (!text.empty()) {
        return text;
    }
    const std::string hive = platform::RegHivePath(platform::Hive::CurrentUser);
    const size_t slash = hive.rfind('/');
    if (slash == std::string::npos || !platform::MakeFolders(hive.substr(0, slash), 0700)) {
        return {};
    }
    KeyLock lock(hive.substr(0, slash) + "/ItemKey.lock");
    if (!lock.Held()) {
        return {};
    }
    // Another program may have made it while this one waited for the lock.
    text = ReadKey();
    if (!text.empty()) {
        return text;
    }
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    text = Base64Encode(bytes, sizeof bytes);
    if (!platform::RegSetString(platform::Hive::CurrentUser, kKey, kValue, text)) {
        return {};
    }
    return text;
}
