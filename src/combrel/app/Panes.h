#pragma once
// The frame's two panes: the function panel on the left and the document view on the right.

#include "ItineraryView.h"
#include "LeftView.h"
