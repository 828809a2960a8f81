/*
 * Tells whether every origin and destination city in a PNR XML is in a list read from a text file.
 * IsInlandRecord parses the text, picks the city elements by XPath and looks each one up in
 * m_cities. Refresh fills that set in the constructor and is called again before each lookup, so
 * an edited list takes effect without a new object. The exported factory at the end hands the
 * checker out as an untyped pointer.
 */
#include "ticketform/InlandRecord/DomesticChecker.h"

#include "platform/FileStamp.h"
#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/XmlDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>

namespace inlandrecord {

namespace {

// Element names compared without regard to case: a PNR may spell its tags either way.
std::string NameIs(std::string_view lower)
{
    std::string upper(lower);
    platform::UpperAsciiLetters(upper);
    return "translate(name(),'" + upper + "','" + std::string(lower) + "')='" + std::string(lower) + "'";
}

std::string SegmentCities(std::string_view city)
{
    // For "dest" the last step becomes *[translate(name(),'DEST','dest')='dest'], which also
    // matches "Dest" and "DEST". The city must lie exactly two levels below an sg element,
    // whatever the level between is called.
    return "//*[" + NameIs("sgs") + "]/*[" + NameIs("sg") + "]/*/*[" + NameIs(city) + "]";
}

std::string Trim(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string_view::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(begin, end - begin + 1));
}

class DomesticChecker : public IDomesticChecker {
public:
    DomesticChecker() : m_path(platform::ProgramFile(kCityFileName)) { Refresh(); }

    platform::HRESULT IsInlandRecord(std::string_view pnr, int32_t* domestic) override
    {
        if (!domestic) {
            return platform::E_POINTER;
        }
        *domestic = 0;
        platform::XmlDocument doc;
        if (!doc.LoadText(pnr, "GBK")) {
            return platform::E_FAIL;
        }
        // Destinations first, then origins; the first unknown city ends the check.
        for (std::string_view city : {"dest", "origin"}) {
            for (const platform::XmlElement& node : doc.SelectNodes(SegmentCities(city))) {
                Refresh();
                if (!m_cities.count(node.Text())) {
                    return platform::S_OK;
                }
            }
        }
        *domestic = 1;
        return platform::S_OK;
    }

private:
    // Rebuilds the set when the file changed since the last build; a missing file is told
    // and leaves the set as it was.
    void Refresh()
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) {
                ::close(fd);
            }
            platform::ShowNotice("MISSING: " + m_path);
            return;
        }
        // The stamp comes from the open descriptor and before the read, so it belongs to the very
        // file whose content follows.
        const platform::FileStamp stamp = platform::StampOf(st);
        if (m_stamp && *m_stamp == stamp) {
            ::close(fd);
            return;
        }
        std::string content;
        char buffer[8192];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            content.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        m_cities.clear();
        size_t begin = 0;
        while (begin < content.size()) {
            size_t end = content.find('\n', begin);
            if (end == std::string::npos) {
                // A last line without a line feed ends with the text: "PEK\nSHA" gives bytes 0-3
                // and 4-7, then begin is 8 and the loop stops.
                end = content.size();
            }
            std::string city = Trim(std::string_view(content).substr(begin, end - begin));
            platform::UpperAsciiLetters(city);
            m_cities.insert(std::move(city));
            begin = end + 1;
        }
        m_stamp = stamp;
    }

    std::string m_path;
    std::set<std::string> m_cities;
    std::optional<platform::FileStamp> m_stamp;
};

} // namespace

} // namespace inlandrecord

extern "C" __attribute__((visibility("default"))) void* CreateDomesticChecker()
{
    // A void* keeps no type, so the cast settles the base: the receiver must turn the pointer back
    // into IComponent*, not into the derived class.
    return static_cast<platform::IComponent*>(new inlandrecord::DomesticChecker);
}
