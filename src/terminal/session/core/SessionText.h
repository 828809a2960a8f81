#pragma once
// Texts a session writes or scans: the work-log masking and scrambler, the record-locator
// scan of a reply, the code tests and the split of a typed availability entry. GBK bytes;
// no state; any thread.

#include <string>
#include <string_view>
#include <vector>

// Hides the secret fields of sign-in entries, line by line: in a line that begins with ">SI",
// ">AN", or with ">AI" and holds "AIRLINE" (letters in either case), every "/"-separated
// field after the first becomes "******". Other lines are returned as they are.
std::string MaskLogEntry(std::string_view text);

// The reversible scrambler of work-log lines. Encoding turns byte i into
// ((b XOR 0x5C) + i) mod 256 written as two upper-case hex digits; decoding reverses it and
// gives "" for a text that is not whole hex pairs. (The settings library's byte scrambler of
// stored passwords is the other overload, ScrambleText(char*, size_t).)
std::string ScrambleText(std::string_view text, bool encode);

// Upper-case the C text in place; true when its first 5 (6) characters are digits or
// capital letters. A text shorter than that fails at its end.
bool IsAlnumCode5(char* text);
bool IsAlnumCode6(char* text);

// The record locator of a reply of 82-byte lines (80 cells and CR LF): the first line that
// starts with a 6-character code gives it; when no line does, the first that starts with a
// 5-character one. Lines that begin with two blanks are skipped. `out` gets the upper-cased
// code (and a NUL: room for 7 bytes); false, `out` untouched, when there is none.
bool FindPnrCodeInReply(const char* reply, char* out);
bool FindPnrCodeInReply(std::string_view reply, std::string& out);

// Cuts an availability entry ("AV:PEKSHA/12DEC", "AVRA PEK SHA") into its command word and
// parameters: ":", the full-width "：", "/" and the start-of-entry mark count as blanks;
// runs of blanks make one cut. `tokens` is emptied first.
void SplitAvCommand(std::vector<std::string>& tokens, std::string_view entry);
