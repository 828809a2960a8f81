#pragma once
// CQxWebService: the web-terminal service the function bar and the frame ask whether the
// current user signs in through it and which functions that user may open. QxFunctionSwitches
// holds the eleven function switches the service's sign-in grants. UI thread only.

#include <array>
#include <string>

// The eleven function switches (types 1 to 11), as the service's sign-in or a fixed pattern
// sets them.
class QxFunctionSwitches {
public:
    static constexpr int kCount = 11;
    static void Set(const std::array<int, kCount>& values);
    // The switch of `type` (1-11); 0 outside that range.
    static int Get(int type);
};

class CQxWebService {
public:
    static CQxWebService* GetInstance();

    // True only when `userName` is the current account's user and that account signs in
    // through this service.
    bool CheckServerHost(const std::string& userName) const;
    // The stored switch of `type` (1-11); non-zero means allowed.
    int IsFunctionEnabled(int type) const;

    // For tests of callers: the user the service takes as its own (empty: none).
    static void SetServiceUserForTests(const std::string& userName);
};

// Forgets the test user and sets every switch to 1 again.
void ResetQxWebServiceForTests();
