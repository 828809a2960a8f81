#pragma once
// Runs a Rewind call script through the library's exports and renders what the terminal
// would see after each call as text rows:
//   > <call>                          the call as written
//   ! <caption>: <text>               each message shown
//   = <result> pos <w>,<row>,<col> out <blocks>   for undo and redo: the position array
//                                     (prefilled with 9,9,9) and the blocks handed out
//   x<row> |<extra line>|             the snapshot's extra lines, UTF-8, blanks trimmed
//   t<row> |<screen row>|             non-blank rows of the snapshot's screen text
//   rec <w>,<row>,<col> undo <0|1> redo <0|1> e<done>/<undone> u<done>/<undone>
//                                     the newest edit's cursor, CanUndo, CanRedo, list sizes
// A where of area 1 in insert mode prints as "1i". Calls (numbers in C syntax; texts in
// single quotes, UTF-8, written to the library as GBK; \r and \n escapes):
//   init <where> <row> <col> <n> ['<extra rows split by |>'] ['<screen row 0>']
//        a row "@N:text" starts at column N
//   char <where> <row> <col> '<byte>' | 0xNN
//   string <where> <row> <col> '<text>'
//   del <where> <row> <col> <mode>
//   range <w1> <r1> <c1> <w2> <r2> <c2>
//   work <where> <row> <col> '<screen row 0>'
//   can                               prints "= undo <0|1> redo <0|1>"
//   undo | redo | close | newid <old> <new> | key <k>
//   repeat <count> <call>             the call <count> times, rows once at the end
// Every block handed out is compared with the snapshot and freed with FreeRewindBlock.
// The script runs on key 7 unless it says otherwise, and closes its keys at the end.

#include <string>
#include <vector>

namespace rewindtest {

std::string RunScript(const std::vector<std::string>& calls);

} // namespace rewindtest
