#pragma once
// Where every field, button, label and mark of the low-price search panel sits, computed
// from the panel's client size and the interface language. No state; any thread.

// A rectangle in client pixels: left and top inside, right and bottom just outside.
struct PanelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
    bool operator==(const PanelRect&) const = default;
};

struct SearchPanelLayout {
    int q = 0, formRight = 0, rowPitch = 0, fieldLeft = 0, pickWidth = 0, buttonUnit = 0;
    int adultRight = 0, childLeft = 0;
    PanelRect formColumn, rightColumn;
    PanelRect departure, arrival, airline;
    PanelRect labelDepart, labelArrive, labelAirline, labelAdult, labelChild, labelLeave,
        labelReturn, labelCabin, labelAccount, labelDirect, labelCustFare;
    PanelRect adultCombo, childCombo, cabinCombo;   // bottoms include the drop-down lists
    PanelRect departureTime, returnTime, custCode;
    PanelRect directCheck, custFareCheck;
    PanelRect search, multiLeg, pageUp, pageDown, reset;
    PanelRect tips;
    // The swap mark: the bracket from (x0, yd) over x1 down to (x0, ya), the box on it and
    // the rectangle a click on the mark hits.
    int swapX0 = 0, swapX1 = 0, swapYd = 0, swapYa = 0;
    PanelRect swapBox, swapHit;
};

SearchPanelLayout ComputeSearchPanelLayout(int width, int height, bool english);
