/*
 * Computes every rectangle of the search panel in one pass from a few base measures: form width,
 * row pitch, label width and button unit. The form's rows hang on the row pitch and the right-hand
 * buttons on the button unit, so changing a base measure moves everything built on it.
 */
#include "terminal/fares/core/SearchPanelLayout.h"

SearchPanelLayout ComputeSearchPanelLayout(int width, int height, bool english)
{
    SearchPanelLayout l;
    const int W = width, H = height;
    l.q = W / 4;
    // The form takes about two thirds of the width: at 404 pixels q is 101 and F is 267.
    const int F = static_cast<int>(l.q * 2.65);
    const int r = H / 7;
    const int L = english ? 54 : 42;
    const int w = F - 30 - L;
    const int p = (H - 100) / 4;
    // The two halves of a shared row. With F = 267 and L = 42, w is 195, the left field ends at
    // 111 and the right one starts at 168; both are 69 wide. English moves cL further right,
    // giving the label between them 10 more pixels.
    const int aR = L + w / 2 - 28;
    const int cL = F - 30 + (english ? 38 : 28) - w / 2;
    l.formRight = F;
    l.rowPitch = r;
    l.fieldLeft = L;
    l.pickWidth = w;
    l.buttonUnit = p;
    l.adultRight = aR;
    l.childLeft = cL;

    l.formColumn = {0, 0, F, H};
    l.rightColumn = {F, 0, W, H};
    l.departure = {L, 10, F - 30, r};
    l.arrival = {L, r + 10, F - 30, 2 * r};
    l.airline = {L, 2 * r + 10, F - 30, 3 * r};
    l.labelDepart = {5, 10, L - 5, r};
    l.labelArrive = {5, r + 15, L - 5, 2 * r - 5};
    l.labelAirline = {5, 2 * r + 15, L - 5, 3 * r - 5};
    l.labelAdult = {5, 3 * r + 10, L - 5, 4 * r};
    l.adultCombo = {L, 3 * r + 10, aR, 8 * r};
    l.labelChild = {aR + 18, 3 * r + 10, cL - 10, 4 * r};
    l.childCombo = {cL, 3 * r + 10, F - 30, 8 * r};
    l.labelLeave = {5, 4 * r + 10, L - 5, 5 * r};
    l.departureTime = {L, 4 * r + 10, aR, 5 * r};
    l.labelReturn = {aR + 18, 4 * r + 10, cL - 10, 5 * r};
    l.returnTime = {cL, 4 * r + 10, F - 30, 5 * r};
    l.labelCabin = {5, 5 * r + 10, L - 5, 6 * r - 5};
    l.cabinCombo = {L, 5 * r + 10, F - 153, 10 * r + 10};
    l.directCheck = {F - 138, 6 * r - 22, F - 125, 6 * r - 9};
    l.labelDirect = {F - 120, 6 * r - 27, F - 30, 6 * r - 4};
    l.labelAccount = {5, 6 * r + 11, L - 5, 7 * r - 9};
    l.custCode = {L, 6 * r + 6, F - 153, 7 * r - 4};
    l.custFareCheck = {F - 138, 7 * r - 26, F - 125, 7 * r - 13};
    l.labelCustFare = {F - 120, 7 * r - 31, F - 30, 7 * r - 8};
    l.search = {F + 10, 10, F + 120, p + 10};
    l.multiLeg = {F + 10, p + 20, F + 120, p + 20 + p / 2};
    // Top of the page buttons, 10 below multiLeg. At H = 420, p is 80 and t is 150; reset then
    // ends at 310, above the tips at 340.
    const int t = p + 30 + p / 2;
    l.pageUp = {F + 10, t, F + 62, t + p - 5};
    l.pageDown = {F + 67, t, F + 119, t + p - 5};
    l.reset = {F + 10, t + p + 5, F + 120, t + 2 * p};
    l.tips = {F + 2, H - 80, W, H};

    const int h = r - 10;
    // The mark's ends are the vertical centres of the departure and arrival fields.
    l.swapYd = 10 + h / 2;
    l.swapYa = r + 10 + h / 2;
    l.swapX0 = F - 28;
    l.swapX1 = l.swapX0 + 12;
    l.swapHit = {l.swapX0, l.swapYd + 3, l.swapX1 + 8, l.swapYa + 3};
    const int half = english ? 12 : 8;
    const int m = (l.swapYa - l.swapYd) / 2;
    // Centred between the two ends and 16 high when their distance is even: ends at 35 and 95 give
    // 57 to 73.
    l.swapBox = {l.swapX1 - half, l.swapYd + m - 8, l.swapX1 + half, l.swapYa - m + 8};
    return l;
}
