#pragma once
// CPelvoraDelivery: the order web service of the back office. The sign-in road only clears
// its login state before each sign-in. UI thread only.

class CCommonHtmlDoc;

class CPelvoraDelivery {
public:
    // The service when it has been made, else null.
    static CPelvoraDelivery* Existing();
    // Forgets the login, so the service signs in again with the next user.
    void ClearLogin();
    // The order-service page the service remembers (none: null).
    void SetHtmlDoc(CCommonHtmlDoc* doc) { m_htmlDoc = doc; }
    CCommonHtmlDoc* GetHtmlDoc() const { return m_htmlDoc; }

    // Tests of callers: make the service, and count the clears.
    static void CreateForTests();
    int LoginClears() const { return m_loginClears; }

private:
    int m_loginClears = 0;
    CCommonHtmlDoc* m_htmlDoc = nullptr;
};

// CPelvoraOrderDelivery: the order pages of the same service; it remembers its page too.
class CPelvoraOrderDelivery : public CPelvoraDelivery {
public:
    static CPelvoraOrderDelivery* Existing();
    static void CreateForTests();
};

void ResetPelvoraDeliveryForTests();
