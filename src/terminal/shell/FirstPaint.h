#pragma once
// For the start-up benchmark and the run command: when KAVLO_FIRST_PAINT_FILE names a file
// (or a FIFO with a reader), the line "painted" is appended to it as soon as a main window
// first paints. Without the variable nothing is installed. Call after the QApplication exists.

void ReportFirstPaintFromEnvironment();
