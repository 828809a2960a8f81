#pragma once
// The desktop's own calculator and text editor: the first of a fixed list of programs found
// on PATH, started with an argument vector (no shell).

#include <string>
#include <vector>

// The full path of the first of `names` that is an executable file in a folder of PATH;
// empty when none is.
std::string FindFirstProgram(const std::vector<std::string>& names);
// "gnome-calculator", "kcalc", "galculator", "xcalc".
std::string FindCalculator();
// "gedit", "kate", "mousepad".
std::string FindTextEditor();
// What the user is told when none of them is installed.
constexpr const char* kNoTextEditorText = "No text editor is installed (gedit, kate or mousepad).";
// Starts `path` with `args` detached from this process (its own session, no wait left
// behind); false when it could not be started.
bool StartDesktopProgram(const std::string& path, const std::vector<std::string>& args = {});
