#pragma once
// What the panel's forms and dialogs share: each is a modeless window owned by the panel,
// built from one of the library's templates, that ends by telling the panel "OK" or
// "CANCEL" with a text and then closes. The close box, Escape and the cancel button give
// "CANCEL" with an empty text. Main thread only.

#include "companions/HotelAid/HotelCommands.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <string>

class QComboBox;

namespace hotelaid {

// Sub-window kinds, as the panel records its open one.
enum SubWindowKind : int {
    kNoSubWindow = 0,
    kGuestForm = 1,
    kQuickForm = 2,
    kPrintItinerary = 3,
    kCancelOrder = 4,
    kSignIn = 5,
    kOrderQuery = 6,
};

class HotelSubWindow : public QDialog {
public:
    using ResultHandler = std::function<void(const std::string& status, const std::string& text)>;

    HotelSubWindow(QWidget* owner, uint32_t templateId, SubWindowKind kind, ResultHandler handler);

    SubWindowKind Kind() const { return m_kind; }

    // Closes the window without a result (the panel opens another one or is ended).
    void EndWithoutResult();

    // "CANCEL" with an empty text: the close box, Escape and the cancel buttons.
    void reject() override;

protected:
    // The confirm button (id 1): checks, then Deliver("OK", ...) or stays open.
    virtual void OnOK() = 0;
    // Tells the panel and closes.
    void Deliver(const std::string& status, const std::string& text);

private:
    SubWindowKind m_kind;
    ResultHandler m_handler;
};

// The GBK text of control `id` of `dialog` (an edit box or a combo box), and setting it.
std::string ControlText(const QWidget* dialog, int id);
void SetControlText(QWidget* dialog, int id, const std::string& gbk);
// Limits edit box `id` to `maxBytes` GBK bytes.
void LimitControlBytes(QWidget* dialog, int id, int maxBytes);
// Combo box `id` filled with UTF-8 entries.
QComboBox* FillCombo(QWidget* dialog, int id, std::initializer_list<const char*> entries);

Date ToDate(const QDate& date);
QDate ToQDate(const Date& date);

} // namespace hotelaid
