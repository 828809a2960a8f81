#pragma once
// For the start-up benchmark: when KAVLO_FIRST_PAINT_FD names an open descriptor, the line
// "painted" is written there as soon as a main window first paints, and it is closed.
// Without the variable nothing is installed. Call after the QApplication exists.

void ReportFirstPaintFromEnvironment();
