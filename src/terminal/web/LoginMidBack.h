#pragma once
// CLoginMidBack: the order back-end's login; the function bar asks whether it holds a login to
// choose its tabs and rights. UI thread only.

#include <string>

class CHtmlPanelDoc;

class CLoginMidBack {
public:
    // The login object; may be none before the back office is configured.
    static CLoginMidBack* GetInstance();
    // True while a back-office serial number is held.
    bool IsLoggedIn() const;
    // The back-office login server's address, and the start of its login.
    void SetBaseUrl(const std::string& url);
    const std::string& GetBaseUrl() const;
    void Start();
    // How often Start ran (the stand-in's record, for tests).
    int Starts() const;
    // The back-office panel's document (none: null).
    void SetHtmlDoc(CHtmlPanelDoc* doc);
    CHtmlPanelDoc* GetHtmlDoc() const;

    // The login's user id and serial number (empty until logged in).
    const std::string& GetUserId() const;
    const std::string& GetSerialNo() const;

    static void SetLoggedInForTests(bool loggedIn);
    static void SetLoginForTests(const std::string& userId, const std::string& serialNo);
};

void ResetLoginMidBackForTests();
