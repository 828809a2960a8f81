#pragma once
// CFuncStatManager: the function-use counters uploaded by the statistics timer. Counter names
// are GBK. Thread-safe.

#include <map>
#include <string>

class CFuncStatManager {
public:
    static CFuncStatManager* GetInstance();
    // Adds 1 to the named counter.
    void AddCount(const std::string& name);

    // The counters so far, by name (tests of callers).
    std::map<std::string, int> Counts() const;
};

void ResetFuncStatManagerForTests();
