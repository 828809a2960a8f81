#include "terminal/shell/DesktopPrograms.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::string FindFirstProgram(const std::vector<std::string>& names)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    for (const std::string& name : names) {
        size_t start = 0;
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            start = end + 1;
            // An empty entry would mean the current folder: never searched.
            if (folder.empty())
                continue;
            const std::string candidate = folder + "/" + name;
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return {};
}

std::string FindCalculator() { return FindFirstProgram({"gnome-calculator", "kcalc", "galculator", "xcalc"}); }

std::string FindTextEditor() { return FindFirstProgram({"gedit", "kate", "mousepad"}); }

bool StartDesktopProgram(const std::string& path, const std::vector<std::string>& args)
{
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromStdString(arg);
    // Detached: the program outlives the terminal and leaves no child behind to reap.
    return QProcess::startDetached(QString::fromStdString(path), list);
}
