#pragma once
// CPelvoraDelivery: the order web service of the back office. The sign-in road only clears
// its login state before each sign-in. UI thread only.

class CPelvoraDelivery {
public:
    // The service when it has been made, else null.
    static CPelvoraDelivery* Existing();
    // Forgets the login, so the service signs in again with the next user.
    void ClearLogin();

    // Tests of callers: make the service, and count the clears.
    static void CreateForTests();
    int LoginClears() const { return m_loginClears; }

private:
    int m_loginClears = 0;
};

void ResetPelvoraDeliveryForTests();
