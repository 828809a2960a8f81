#pragma once
// The PNR decoder "Rillmark", loaded by name: turns the host's RT display of a PNR into the
// PNR XML the print pipeline reads. It knows the lines of names, infants (XN), air, open and
// surface segments, FC, FN, FP, EI and TC; other lines stay only in SOURCE, which holds the
// whole reply. Segment cities are written "origin" and "dest" (case-sensitive readers
// select //SGs/SG/*/origin). Thread-safe; no Qt.

extern "C" {

// reply: the RT display (GBK); pnrNumber: the record locator or "" (then it is taken from
// the names line). The result is GBK XML under a gb2312 declaration, valid until the calling
// thread's next call; the caller copies it and never frees it.
const char* RTDecode(const char* reply, const char* pnrNumber);

} // extern "C"
