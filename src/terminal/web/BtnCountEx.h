#pragma once
// CBtnCountEx: which of the five counted features (0-4) were used since the last upload.
// Thread-safe.

#include <set>

class CBtnCountEx {
public:
    static CBtnCountEx* GetInstance();
    // Marks feature 0-4 used.
    void MarkUsed(int feature);

    // The features marked so far (tests of callers).
    std::set<int> Used() const;
};

void ResetBtnCountExForTests();
