/*
 * Picks a desktop program by trying names on PATH in order of preference, and launches a program
 * by its path. An empty path from the Find functions means that nothing was found, so it has to be
 * checked before StartDesktopProgram is called.
 */
#include "terminal/shell/DesktopPrograms.h"

#include "platform/Paths.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::string FindFirstProgram(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const std::string found = platform::FindProgramOnPath(name);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string FindCalculator() { return FindFirstProgram({"gnome-calculator", "kcalc", "galculator", "xcalc"}); }

std::string FindTextEditor() { return FindFirstProgram({"gedit", "kate", "mousepad"}); }

bool StartDesktopProgram(const std::string& path, const std::vector<std::string>& args)
{
    // Each entry stays one argument, so a file name with blanks needs no quoting.
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromStdString(arg);
    // Detached: the program outlives the terminal and leaves no child behind to reap.
    return QProcess::startDetached(QString::fromStdString(path), list);
}
