#pragma once
// The codes of the buttons a session view lays over its cells (member pages and rows):
// which request kind and value a code names, its row group, its caption and its clamped cell.
// No state; any thread.

// -1 below 500; 500-599 kind 0 ("ID"), 600-699 kind 1 ("CID"), 700 and above kind 2 ("ULS");
// `value` gets the code minus the kind's base.
int DecodeButtonCode(int code, int* value);

// Values below 100 stay as they are (group 0, row = value); 100-199 group 100, 200-299
// group 200, 300-399 group 300, 400 and above group 400; row = value - group.
void DecodeGroupCode(int value, int* group, int* row);

// The string id of a button's caption: 501/601/701 string 255 (previous page), 502/602/702
// string 256 (next page); codes from 800 on by the group of code - 700: groups 100 and 300
// string 322, groups 200 and 400 string 323; 0 for other codes.
unsigned ButtonCaptionId(int code);

// A button's cell, 1-based: rows clamped to 1-24, columns to 1-80.
struct ButtonCell {
    int row;
    int column;
};
ButtonCell ClampButtonCell(int row, int column);
