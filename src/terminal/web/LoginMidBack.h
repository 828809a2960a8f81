#pragma once
// CLoginMidBack: the order back-end's login; the function bar asks whether it holds a login to
// choose its tabs and rights. UI thread only.

class CLoginMidBack {
public:
    // The login object; may be none before the back office is configured.
    static CLoginMidBack* GetInstance();
    // True while a back-office serial number is held.
    bool IsLoggedIn() const;

    static void SetLoggedInForTests(bool loggedIn);
};

void ResetLoginMidBackForTests();
