/*
 * Turns numeric button codes into request kinds, groups, rows and caption ids by plain range
 * arithmetic; ButtonCaptionId uses DecodeGroupCode once its fixed codes are handled.
 */
#include "terminal/session/core/ViewButtonCodes.h"

#include <algorithm>

int DecodeButtonCode(int code, int* value)
{
    int kind, base;
    if (code < 500)
        return -1;
    if (code < 600) {
        kind = 0, base = 500;
    } else if (code < 700) {
        kind = 1, base = 600;
    } else {
        kind = 2, base = 700;
    }
    if (value)
        *value = code - base;
    return kind;
}

void DecodeGroupCode(int value, int* group, int* row)
{
    int g = 0;
    // The top group has no upper end, so 537 gives group 400, row 137. Below it integer division
    // drops the row: 250 gives 200, and 50 gives 0.
    if (value >= 400)
        g = 400;
    else if (value >= 100)
        g = value / 100 * 100;
    if (group)
        *group = g;
    if (row)
        *row = value - g;
}

unsigned ButtonCaptionId(int code)
{
    switch (code) {
    case 501: case 601: case 701: return 255;
    case 502: case 602: case 702: return 256;
    default: break;
    }
    if (code < 800)
        return 0;
    int group = 0, row = 0;
    DecodeGroupCode(code - 700, &group, &row);
    return group == 100 || group == 300 ? 322 : 323;
}

ButtonCell ClampButtonCell(int row, int column)
{
    return {std::clamp(row, 1, 24), std::clamp(column, 1, 80)};
}
