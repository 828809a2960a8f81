#pragma once
// What the mail tests share: the current directory in a folder of the test's own (the
// component's files live there), the compound-file reader, and the driving of modal windows.

#include "platform/MessageBox.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QFileDialog;
class QWidget;
class QString;

namespace mailtest {

// While alive, the process's current directory is a new folder under the test's home.
class InTempFolder {
public:
    explicit InTempFolder(const char* name) : m_old(std::filesystem::current_path())
    {
        m_folder = testsupport::MakeTempFolder(name);
        std::filesystem::current_path(m_folder);
    }
    ~InTempFolder() { std::filesystem::current_path(m_old); }
    const std::string& Folder() const { return m_folder; }

private:
    std::filesystem::path m_old;
    std::string m_folder;
};

// The elements of a compound file as python3-olefile reads them, one line each in directory
// order: "<kind> TAB <path> TAB <size> TAB <hex>"; "not a compound file" when it is not one.
inline std::string ReadStore(const std::string& file)
{
    testsupport::ProgramRun run = testsupport::RunProgram(
        {"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/mail/read_store.py", file});
    return run.exitCode == 0 ? run.out : "not a compound file";
}

// Runs `act` on the first visible dialog titled `title` (UTF-8) once it shows, from a timer
// of the event loop the test runs or a modal window nests; gives up after 20 seconds.
void WhenShown(const char* title, std::function<void(QDialog*)> act);
// The same for the next file dialog, whatever its title.
void WhenFileDialog(std::function<void(QFileDialog*)> act);
// Clicks control `id` of a dialog; runs command `id` of its menu bar (a failure when none).
void Click(QWidget* dialog, int id);
void Command(QWidget* dialog, uint32_t id);

// The texts of the boxes a script answered, in UTF-8.
std::vector<std::string> ShownTexts(const platform::MessageBoxScript& script);

// Stops every WhenShown still waiting.
void StopWatching();

// An aiosmtpd server on loopback (tests/peers/mail/smtp_server.py) writing what it receives
// into its folder: "message-N.eml" per message.
struct SmtpServer {
    std::string folder;
    uint16_t port = 0;
    std::unique_ptr<testsupport::Child> child;
    static SmtpServer Start(const std::string& name);
    // Python's email module on message N, as JSON.
    std::string Delivered(int n = 1) const;
};

} // namespace mailtest
