// The library's exports and the panel's life: made when the library is loaded, destroyed
// when it is unloaded.
#include "companions/HotelAid/HotelAid.h"

#include "companions/HotelAid/HotelPanelDlg.h"

#include <QApplication>

namespace {

class HotelLibrary {
public:
    HotelLibrary()
    {
        if (QApplication::instance()) {
            m_panel = new hotelaid::CHotelPanelDlg(m_link);
        }
    }
    ~HotelLibrary()
    {
        // Unloaded after the application ended: nothing may touch a widget any more.
        if (QApplication::instance()) {
            delete m_panel.data();
        }
    }

    hotelaid::HotelLink& Link() { return m_link; }
    // The panel; made again when its host took it down with itself.
    hotelaid::CHotelPanelDlg* Panel(bool make = false)
    {
        if (!m_panel && make && QApplication::instance()) {
            m_panel = new hotelaid::CHotelPanelDlg(m_link);
        }
        return m_panel.data();
    }

private:
    hotelaid::HotelLink m_link;
    QPointer<hotelaid::CHotelPanelDlg> m_panel;
};

HotelLibrary library;

} // namespace

extern "C" bool SetDlgParent(QWidget* host, platform::TargetId target)
{
    hotelaid::CHotelPanelDlg* panel = host && target != platform::kNoTarget ? library.Panel(true) : nullptr;
    if (!panel) {
        return false;
    }
    library.Link().host = host;
    library.Link().target = target;
    panel->AttachToHost(host);
    return true;
}

extern "C" void ShowDlg(bool show)
{
    if (hotelaid::CHotelPanelDlg* panel = library.Panel()) {
        panel->ShowPanel(show);
    }
}

extern "C" void SetPos(int x, int y)
{
    if (hotelaid::CHotelPanelDlg* panel = library.Panel()) {
        panel->PlaceAt(x, y);
    }
}

extern "C" void CloseDlg()
{
    if (hotelaid::CHotelPanelDlg* panel = library.Panel()) {
        panel->EndPanel();
    }
}

extern "C" bool IsDlgClosed()
{
    return library.Link().closed;
}

extern "C" bool GetHC(int kind, char* buffer, unsigned size)
{
    return library.Link().queues.Fetch(kind, buffer, size);
}
