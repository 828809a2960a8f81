/*
 * The panel turns its fields and buttons into host command strings, puts them in the link's queues
 * and notifies the link's target window. Query buttons read the fields into PanelFields, let a
 * builder check them, and queue the command or show the builder's message. Booking buttons first
 * store a checked head, then open a form whose text is appended when it reports "OK". At most one
 * sub-window is tracked at a time: the old one is ended before a new one opens, and each result
 * passes through Handler, which retires the window afterwards. Sign-in details are loaded at start
 * and written back on destruction.
 */
#include "companions/HotelAid/HotelPanelDlg.h"

#include "companions/HotelAid/CityLists.h"
#include "companions/HotelAid/HotelOrderDialogs.h"
#include "companions/HotelAid/HotelResources.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace hotelaid {

namespace {

// Controls of the panel.
constexpr int kCity = 2001;
constexpr int kStar = 2002;
constexpr int kCheckIn = 2004;
constexpr int kCheckOut = 2005;
constexpr int kLowPrice = 2006;
constexpr int kHighPrice = 2007;
constexpr int kHotelName = 2008;
constexpr int kAddress = 2009;
constexpr int kLandmark = 2010;
constexpr int kFlightPnr = 2027;
constexpr int kSystem = 2028;
constexpr int kShowAddress = 2071;
constexpr int kRooms = 2073;
constexpr int kHotelNumber = 2077;
constexpr int kRoomType = 2078;

// Files in the process's current folder.
constexpr const char* kCityFile = "CITY1.csv";
constexpr const char* kLandmarkFile = "城市地标.csv";
constexpr const char* kSignInFile = "IYWB.dat";

// One colour for a run of control numbers, with firstId and lastId both included.
struct LabelColour {
    int firstId, lastId;
    int red, green, blue;
};
constexpr LabelColour kLabelColours[] = {
    {2049, 2052, 60, 20, 30},
    {2053, 2058, 20, 65, 45},
    {2059, 2067, 20, 25, 60},
};

// ReadFields passes on the position in this list, not the text, so reordering or inserting entries
// changes what the command builders receive. The first entry, position 0, is the initial choice.
const char* const kStars[] = {"所有", "一星级酒店", "准一星级酒店", "二星级酒店", "准二星级酒店", "三星级酒店",
                              "准三星级酒店", "四星级酒店", "准四星级酒店", "五星级酒店", "准五星级酒店"};
// The position matters here too: ReadFields reports 0 or 1 for these entries, and -1 for typed
// text that matches neither.
const char* const kSystems[] = {"C系统", "B系统"};

platform::WParam KindParameter(int kind)
{
    // -1 travels with every bit set.
    return static_cast<platform::WParam>(static_cast<intptr_t>(kind));
}

} // namespace

// The template must be built first, because OnInitDialog looks up its controls by number and uses
// them at once.
CHotelPanelDlg::CHotelPanelDlg(HotelLink& link) : m_link(link)
{
    platform::BuildDialog(*this, HotelDialogTemplate(kPanelTemplate));
    OnInitDialog();
}

// Writes back whatever sign-in is held, whether it came from the file or from a later sign-in
// dialog, so the next panel can offer it.
CHotelPanelDlg::~CHotelPanelDlg()
{
    SaveCredentials();
}

QComboBox* CHotelPanelDlg::Combo(int id) const
{
    return qobject_cast<QComboBox*>(platform::GetDlgItem(this, id));
}

QDateEdit* CHotelPanelDlg::Picker(int id) const
{
    return qobject_cast<QDateEdit*>(platform::GetDlgItem(this, id));
}

// Runs once, from the constructor. It fills the lists and defaults before the event filters go in,
// so filling them does not set off the focus and calendar handling.
void CHotelPanelDlg::OnInitDialog()
{
    LimitControlBytes(this, kLowPrice, 6);
    LimitControlBytes(this, kHighPrice, 6);
    LimitControlBytes(this, kAddress, 25);

    LoadCityList(kCityFile);
    for (const char* star : kStars) {
        Combo(kStar)->addItem(QString::fromUtf8(star));
    }
    Combo(kStar)->setCurrentIndex(0);
    for (const char* system : kSystems) {
        Combo(kSystem)->addItem(QString::fromUtf8(system));
    }
    Combo(kSystem)->setCurrentIndex(0);

    // A one-night stay is the default: a check-in of 31 January gives a check-out of 1 February.
    Picker(kCheckOut)->setDate(Picker(kCheckIn)->date().addDays(1));
    qobject_cast<QCheckBox*>(platform::GetDlgItem(this, kShowAddress))->setChecked(true);
    // These lists offer 1 to 10 as suggestions but start blank, since adding items can select the
    // first one. Only the room count then gets a default of 1.
    for (int id : {kRooms, kHotelNumber, kRoomType}) {
        for (int n = 1; n <= 10; ++n) {
            Combo(id)->addItem(QString::number(n));
        }
        Combo(id)->setCurrentIndex(-1);
        Combo(id)->setEditText(QString());
    }
    Combo(kRooms)->setEditText(QString::fromLatin1("1"));

    for (const LabelColour& colour : kLabelColours) {
        for (int id = colour.firstId; id <= colour.lastId; ++id) {
            // A number in the range that belongs to no label gives null here and is skipped, so
            // the ranges may have gaps.
            if (QWidget* label = qobject_cast<QLabel*>(platform::GetDlgItem(this, id))) {
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
                label->setPalette(palette);
            }
        }
    }

    // Buttons whose work needs the panel's fields or a question to the user; each pair ties a
    // control number to a member function.
    const std::pair<int, void (CHotelPanelDlg::*)()> buttons[] = {
        {2011, &CHotelPanelDlg::OnHotelQuery},  {2012, &CHotelPanelDlg::OnHotelChoice},
        {2079, &CHotelPanelDlg::OnHotelInfo},   {2024, &CHotelPanelDlg::OnSignOut},
        {3, &CHotelPanelDlg::OnClear},          {2013, &CHotelPanelDlg::OnGuestBooking},
        {2029, &CHotelPanelDlg::OnQuickBooking},
    };
    for (const auto& [id, handler] : buttons) {
        auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, id));
        // The handler is copied into the lambda by name because a structured binding can't be
        // captured directly in C++17; the copy also outlives this local table.
        connect(button, &QAbstractButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
    }
    // Paging and the plain host commands read no field.
    const std::pair<int, const char*> commands[] = {
        {2017, "OHPB"}, {2021, "OHPN"}, {2022, "OHPF"}, {2023, "OHPL"}, {2026, "MW"}, {2070, "CP"},
    };
    for (const auto& [id, command] : commands) {
        auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, id));
        // Commands starting with 'O' are the paging ones and are sent, so the call waits for the
        // target to handle them; "MW" and "CP" are posted instead.
        const bool paging = command[0] == 'O';
        connect(button, &QAbstractButton::clicked, this,
                [this, command = command, paging] { QueueCommand(kGeneralQueue, command, paging); });
    }
    // These are factories rather than windows: the dialog is made on the click, so it starts with
    // the number or sign-in remembered at that moment, not the one held when the panel was built.
    const std::pair<int, std::function<HotelSubWindow*()>> dialogs[] = {
        {2069, [this] { return new CHotelPrintDlg(this, m_lastNumber, Handler(&CHotelPanelDlg::OnPrintResult)); }},
        {2082, [this] { return new CHotelCancelDlg(this, m_lastNumber, Handler(&CHotelPanelDlg::OnCancelOrderResult)); }},
        {2018, [this] {
             return new CHotelLoginDlg(this, m_signIn.user, m_signIn.password, Handler(&CHotelPanelDlg::OnLoginResult));
         }},
        {2025, [this] { return new CHotelOrderQueryDlg(this, Handler(&CHotelPanelDlg::OnOrderQueryResult)); }},
    };
    for (const auto& [id, make] : dialogs) {
        auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, id));
        connect(button, &QAbstractButton::clicked, this, [this, make = make] {
            // The open form or dialog goes first. OpenSubWindow simply overwrites the pointer, so
            // without this the earlier window would stay open and untracked.
            EndSubWindow();
            OpenSubWindow(make());
        });
    }

    Combo(kCity)->installEventFilter(this);
    Combo(kLandmark)->installEventFilter(this);
    // In an editable combo the keyboard focus is usually in the inner edit, so key presses have to
    // be watched there as well as on the combo.
    if (QLineEdit* edit = Combo(kLandmark)->lineEdit()) {
        edit->installEventFilter(this);
    }
    // The calendar sits in its own popup window, and that window's Hide event is how eventFilter
    // learns that the user has finished picking.
    Picker(kCheckIn)->calendarWidget()->window()->installEventFilter(this);
    Picker(kCheckOut)->calendarWidget()->window()->installEventFilter(this);

    LoadCredentials();
}

// Entries arrive as GBK and are converted for display. The selection is cleared at the end so the
// panel opens with no city chosen.
void CHotelPanelDlg::LoadCityList(const std::string& path)
{
    QComboBox* city = Combo(kCity);
    for (const std::string& entry : ReadCityEntries(path)) {
        city->addItem(platform::GbkToQString(entry));
    }
    city->setCurrentIndex(-1);
    city->setEditText(QString());
}

// Refills the landmark list for one city while keeping what the user typed. Clearing the combo and
// resetting its index can both wipe the edit text, so it is saved first and restored last. If
// ReadLandmarkEntries gives no value, the list ends up empty but the text stays.
void CHotelPanelDlg::LoadLandmarks(const std::string& path, const std::string& cityCode)
{
    QComboBox* landmark = Combo(kLandmark);
    const QString typed = landmark->currentText();
    landmark->clear();
    if (std::optional<std::vector<std::string>> entries = ReadLandmarkEntries(path, cityCode)) {
        for (const std::string& entry : *entries) {
            landmark->addItem(platform::GbkToQString(entry));
        }
    }
    landmark->setCurrentIndex(-1);
    landmark->setEditText(typed);
}

void CHotelPanelDlg::LoadCredentials()
{
    m_signIn = ReadSignInFile(kSignInFile);
}

void CHotelPanelDlg::SaveCredentials()
{
    WriteSignInFile(kSignInFile, m_signIn);
}

// Moves the panel into a host window as a plain child. Qt hides a widget when its parent is set,
// so visibility is noted beforehand and restored.
void CHotelPanelDlg::AttachToHost(QWidget* host)
{
    const bool visible = isVisible();
    setParent(host, Qt::Widget);
    ShowCaption();
    if (visible) {
        show();
    }
}

// Inside a host window the panel has no frame of its own: a caption strip with its title
// and a close box stands in for it.
void CHotelPanelDlg::ShowCaption()
{
    // The shift below adds to the current positions, so a second run would push the controls down
    // again and stack another strip; the flag limits it to the first attachment.
    if (m_captionShown) {
        return;
    }
    m_captionShown = true;
    auto* strip = new QWidget(this);
    strip->setAutoFillBackground(true);
    strip->setBackgroundRole(QPalette::Highlight);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 1, 1, 1);
    auto* title = new QLabel(windowTitle(), strip);
    title->setForegroundRole(QPalette::HighlightedText);
    auto* close = new QToolButton(strip);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    close->setObjectName(QString::fromLatin1("closeBox"));
    // Clicking the close box leaves the focus where it was, so it does not count as leaving the
    // city field.
    close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(title, 1);
    layout->addWidget(close);
    connect(close, &QToolButton::clicked, this, [this] { reject(); });
    const int height = strip->sizeHint().height();
    // Each direct child moves down by the strip's height and the panel grows by the same amount.
    // With a strip 20 pixels high, a control at y 10 moves to 30 and a 300-pixel panel becomes
    // 320. The strip is a child too and must stay at the top.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != strip) {
            child->move(child->x(), child->y() + height);
        }
    }
    strip->setGeometry(0, 0, width(), height);
    setFixedSize(width(), this->height() + height);
}

// Shows or hides the panel together with its open form. Asking to show it without a host falls
// through to the hiding branch. Hiding keeps the form and its contents, and m_subWindowShown
// records that it must be shown again with the panel.
void CHotelPanelDlg::ShowPanel(bool show)
{
    if (show && m_link.host) {
        this->show();
        if (m_subWindow && !m_subWindowShown) {
            m_subWindow->show();
            m_subWindowShown = true;
        }
        // Cleared before the message goes out, so the target already sees the panel as open while
        // it handles the activation.
        m_link.closed = false;
        platform::SendMessage(m_link.target, WM_MDIACTIVATE, reinterpret_cast<platform::WParam>(this), 0);
        return;
    }
    hide();
    if (m_subWindow) {
        m_subWindow->hide();
        m_subWindowShown = false;
    }
}

// The y given is where the bottom edge goes: with y 700 and a frame 300 high, the top lands at
// 400. The height is taken at the time of the call, so a later change of size needs a new call.
void CHotelPanelDlg::PlaceAt(int x, int y)
{
    move(x, y - frameGeometry().height());
}

// Unlike reject, this ends the open form without a result, and neither marks the link closed nor
// notifies the target.
void CHotelPanelDlg::EndPanel()
{
    EndSubWindow();
    hide();
}

// Reached from the caption's close box as well as from Qt's own dismissal such as Escape. The base
// reject is not called, so the dialog's finished and rejected signals are not emitted; the link
// flag and message report the closing instead. The flag is set first so the target can read it
// while handling the message.
void CHotelPanelDlg::reject()
{
    m_link.closed = true;
    if (m_link.target != platform::kNoTarget) {
        platform::SendMessage(m_link.target, WM_HOTEL_CLOSED, 0, 0);
    }
    hide();
}

// The base class handles the event first; only then is the focus passed on to the visible
// sub-window, so clicking the panel brings the open form forward.
bool CHotelPanelDlg::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // While a form or dialog is open the user works in it.
    if (event->type() == QEvent::WindowActivate && m_subWindow && m_subWindow->isVisible()) {
        m_subWindow->raise();
        m_subWindow->activateWindow();
    }
    return handled;
}

// Watches the city, landmark and calendar widgets. It starts work on the side and leaves the
// events to the base filter, so the widgets still react normally; the landmark list is therefore
// refilled before the combo handles the press or key that opens it.
bool CHotelPanelDlg::eventFilter(QObject* watched, QEvent* event)
{
    QComboBox* landmark = Combo(kLandmark);
    // Opening the city's own list also takes the focus away, with the popup reason. That is not
    // leaving the field, so no matching is done then.
    if (watched == Combo(kCity) && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        OnCityKillFocus();
    } else if (watched == landmark && event->type() == QEvent::MouseButtonPress) {
        // The list drops down on a press of the combo's arrow (the text part is its edit).
        OnLandmarkDropDown();
    } else if ((watched == landmark || watched == landmark->lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        // F4, Alt+Down and Alt+Up are the keys that open a combo's list; other keys must not
        // trigger a reload while the user types.
        if (key->key() == Qt::Key_F4 || (alt && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up))) {
            OnLandmarkDropDown();
        }
    } else if (event->type() == QEvent::Hide) {
        // A picker's calendar closed; the checks run once it is gone.
        if (watched == Picker(kCheckIn)->calendarWidget()->window()) {
            // A zero timer runs the check from the event loop, after the popup has finished
            // hiding, so a message box does not open in the middle of it. Tying it to this panel
            // drops the call if the panel is destroyed first.
            QTimer::singleShot(0, this, [this] { OnCheckInCloseUp(); });
        } else if (watched == Picker(kCheckOut)->calendarWidget()->window()) {
            QTimer::singleShot(0, this, [this] { OnCheckOutCloseUp(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Takes a snapshot of the controls without judging it; the builders decide what is missing or
// wrong. Dates are converted from Qt's type, and prices, rooms and numbers stay as typed text.
PanelFields CHotelPanelDlg::ReadFields() const
{
    PanelFields fields;
    fields.cityText = ControlText(this, kCity);
    fields.starPosition = Combo(kStar)->currentIndex();
    fields.checkIn = ToDate(Picker(kCheckIn)->date());
    fields.checkOut = ToDate(Picker(kCheckOut)->date());
    fields.lowPrice = ControlText(this, kLowPrice);
    fields.highPrice = ControlText(this, kHighPrice);
    fields.rooms = ControlText(this, kRooms);
    fields.hotelName = ControlText(this, kHotelName);
    fields.showAddress = qobject_cast<QCheckBox*>(platform::GetDlgItem(this, kShowAddress))->isChecked();
    fields.address = ControlText(this, kAddress);
    fields.landmark = ControlText(this, kLandmark);
    fields.hotelNumber = ControlText(this, kHotelNumber);
    fields.roomType = ControlText(this, kRoomType);
    fields.flightPnr = ControlText(this, kFlightPnr);
    // Typed text that is no entry counts as no entry.
    fields.systemPosition = Combo(kSystem)->findText(Combo(kSystem)->currentText(), Qt::MatchExactly);
    return fields;
}

// Completes the typed city to a list entry on leaving the field. The entries are copied in list
// order, so the index MatchCityEntry returns is also the combo's index. A negative result means no
// match and leaves the typed text alone.
void CHotelPanelDlg::OnCityKillFocus()
{
    QComboBox* city = Combo(kCity);
    std::vector<std::string> entries;
    for (int i = 0; i < city->count(); ++i) {
        entries.push_back(platform::QStringToGbk(city->itemText(i)));
    }
    const int chosen = MatchCityEntry(entries, platform::QStringToGbk(city->currentText()));
    if (chosen >= 0) {
        city->setCurrentIndex(chosen);
        city->setEditText(city->itemText(chosen));
    }
}

// The list is reloaded on each opening because it depends on the city typed at that moment. The
// code is put in upper case before the lookup, so a city code typed in small letters gives the
// same list.
void CHotelPanelDlg::OnLandmarkDropDown()
{
    LoadLandmarks(kLandmarkFile, UpperCaseLetters(CityCodeOf(ControlText(this, kCity))));
}

// A past date is moved to today after a message. The check-out then always becomes the following
// day, replacing a longer stay chosen earlier: picking 10 March gives 11 March.
void CHotelPanelDlg::OnCheckInCloseUp()
{
    QDateEdit* checkIn = Picker(kCheckIn);
    if (checkIn->date() < QDate::currentDate()) {
        ShowHotelMessage(this, kMsgCheckInBeforeToday);
        checkIn->setDate(QDate::currentDate());
    }
    Picker(kCheckOut)->setDate(checkIn->date().addDays(1));
}

// Both checks can fire in turn. If today is the 10th, check-in the 12th and the chosen check-out
// the 8th, the first moves it to the 10th, the second finds that not after the 12th and sets the
// 13th.
void CHotelPanelDlg::OnCheckOutCloseUp()
{
    QDateEdit* checkOut = Picker(kCheckOut);
    if (checkOut->date() < QDate::currentDate()) {
        ShowHotelMessage(this, kMsgCheckOutBeforeToday);
        checkOut->setDate(QDate::currentDate());
    }
    const QDate checkIn = Picker(kCheckIn)->date();
    if (checkOut->date() <= checkIn) {
        ShowHotelMessage(this, kMsgCheckOutNotAfterCheckIn);
        checkOut->setDate(checkIn.addDays(1));
    }
}

// The three query buttons share one pattern: build from the current fields, stop with the
// builder's message if it refuses, otherwise queue. Nothing reaches the queue from a refused
// build.
void CHotelPanelDlg::OnHotelQuery()
{
    const Built query = BuildHotelQuery(ReadFields());
    if (!query.Ok()) {
        ShowHotelMessage(this, query.message);
        return;
    }
    QueueCommand(kQueryQueue, query.command, true);
}

void CHotelPanelDlg::OnHotelChoice()
{
    const Built choice = BuildHotelChoice(ReadFields());
    if (!choice.Ok()) {
        ShowHotelMessage(this, choice.message);
        return;
    }
    QueueCommand(kChoiceQueue, choice.command, true);
}

void CHotelPanelDlg::OnHotelInfo()
{
    const Built info = BuildHotelInfo(ReadFields());
    if (!info.Ok()) {
        ShowHotelMessage(this, info.message);
        return;
    }
    QueueCommand(kChoiceQueue, info.command, true);
}

void CHotelPanelDlg::OnSignOut()
{
    const int answer = platform::ShowMessageBox(this, platform::Utf8ToGbk("确认退出系统吗??"),
                                                platform::Utf8ToGbk("确认退出"), platform::MB_OKCANCEL);
    if (answer == platform::IDOK) {
        QueueCommand(kGeneralQueue, "SO", false);
    }
}

void CHotelPanelDlg::OnClear()
{
    for (int id : {kLandmark, kHotelName, kCity, kLowPrice, kHighPrice, kHotelNumber, kRoomType, kFlightPnr}) {
        SetControlText(this, id, std::string());
    }
    // Set apart from the loop because the room count goes back to its default of 1, not to blank.
    Combo(kRooms)->setEditText(QString::fromLatin1("1"));
    Picker(kCheckIn)->setDate(QDate::currentDate());
    Picker(kCheckOut)->setDate(QDate::currentDate());
}

// The head is built and checked before anything is closed, so a refusal leaves an open form
// untouched.
void CHotelPanelDlg::OnGuestBooking()
{
    const Built head = BuildBookingHead(ReadFields());
    if (!head.Ok()) {
        ShowHotelMessage(this, head.message);
        return;
    }
    EndSubWindow();
    // Must come after EndSubWindow, which clears the pending head whenever it retires a window.
    // Storing the command here also means that later edits on the panel don't change the booking
    // being filled in.
    m_pendingHead = head.command;
    OpenSubWindow(new CHotelGuestDlg(this, m_guests, Handler(&CHotelPanelDlg::OnGuestFormResult)));
}

void CHotelPanelDlg::OnQuickBooking()
{
    const Built head = BuildQuickBookingHead(ReadFields());
    if (!head.Ok()) {
        ShowHotelMessage(this, head.message);
        return;
    }
    EndSubWindow();
    m_pendingHead = head.command;
    OpenSubWindow(new CHotelPnrDlg(this, m_guests, Handler(&CHotelPanelDlg::OnPnrFormResult)));
}

// Handler retires the form only after this returns, so its fields can still be read. "OK"
// remembers the details and queues head and text as one command; any other status forgets all the
// guest details.
void CHotelPanelDlg::OnGuestFormResult(const std::string& status, const std::string& text)
{
    if (status == "OK") {
        if (auto* form = dynamic_cast<CHotelGuestDlg*>(m_subWindow.data())) {
            m_guests = form->Details();
        }
        QueueCommand(kBookingQueue, m_pendingHead + text, false);
    } else {
        m_guests = GuestDetails{};
    }
    m_pendingHead.clear();
}

// This form has no guest rows to remember, so only the three shared fields are updated or cleared.
// Names and documents kept from the guest form survive either way.
void CHotelPanelDlg::OnPnrFormResult(const std::string& status, const std::string& text)
{
    if (status == "OK") {
        if (auto* form = dynamic_cast<CHotelPnrDlg*>(m_subWindow.data())) {
            const GuestDetails details = form->Details();
            m_guests.contact = details.contact;
            m_guests.contactMobile = details.contactMobile;
            m_guests.other = details.other;
        }
        QueueCommand(kBookingQueue, m_pendingHead + text, false);
    } else {
        m_guests.contact.clear();
        m_guests.contactMobile.clear();
        m_guests.other.clear();
    }
    m_pendingHead.clear();
}

// Print and cancel share m_lastNumber, so a number used in one is offered in the other. Any status
// but "OK" clears it.
void CHotelPanelDlg::OnPrintResult(const std::string& status, const std::string& text)
{
    auto* dialog = dynamic_cast<CHotelPrintDlg*>(m_subWindow.data());
    if (status == "OK" && dialog) {
        m_lastNumber = dialog->Number();
        QueueCommand(kGeneralQueue, "OHHPT" + text, false);
    } else {
        m_lastNumber.clear();
    }
}

void CHotelPanelDlg::OnCancelOrderResult(const std::string& status, const std::string& text)
{
    auto* dialog = dynamic_cast<CHotelCancelDlg*>(m_subWindow.data());
    if (status == "OK" && dialog) {
        m_lastNumber = dialog->Number();
        QueueCommand(kGeneralQueue, "Xe" + text, false);
    } else {
        m_lastNumber.clear();
    }
}

// A status other than "OK" keeps the earlier sign-in, unlike the print and cancel results, which
// clear what they remember.
void CHotelPanelDlg::OnLoginResult(const std::string& status, const std::string& text)
{
    auto* dialog = dynamic_cast<CHotelLoginDlg*>(m_subWindow.data());
    if (status == "OK" && dialog) {
        m_signIn = SignIn{dialog->User(), dialog->Password()};
        QueueCommand(kGeneralQueue, "SI" + text, false);
    }
}

void CHotelPanelDlg::OnOrderQueryResult(const std::string& status, const std::string& text)
{
    if (status == "OK") {
        QueueCommand(kGeneralQueue, "RT" + text, false);
    }
}

// Single way out for every command. It is pushed before the target is told, so it is already in
// the queue when the message is handled; with no target it simply stays queued. With sent true the
// target handles the message before this returns, otherwise the message waits for the target's
// message loop.
void CHotelPanelDlg::QueueCommand(int kind, const std::string& command, bool sent)
{
    m_link.queues.Push(kind, command);
    if (m_link.target == platform::kNoTarget) {
        return;
    }
    if (sent) {
        platform::SendMessage(m_link.target, WM_HOTEL_COMMAND, KindParameter(kind), 0);
    } else {
        platform::PostMessage(m_link.target, WM_HOTEL_COMMAND, KindParameter(kind), 0);
    }
}

// Wraps a result method so that it runs first and the window is retired after it. The order
// matters: the methods read the window through m_subWindow and use m_pendingHead, and retiring
// clears both.
HotelSubWindow::ResultHandler CHotelPanelDlg::Handler(void (CHotelPanelDlg::*handler)(const std::string&,
                                                                                      const std::string&))
{
    return [this, handler](const std::string& status, const std::string& text) {
        (this->*handler)(status, text);
        RetireSubWindow();
    };
}

// Takes over tracking of the window, so callers must have ended any earlier one.
void CHotelPanelDlg::OpenSubWindow(HotelSubWindow* window)
{
    m_subWindow = window;
    m_subWindowShown = true;
    window->show();
    window->raise();
    window->activateWindow();
}

// Closes the open window without running a result method. It is retired first, so the panel no
// longer points to it while it ends; the local pointer stays valid because the deletion is only
// scheduled.
void CHotelPanelDlg::EndSubWindow()
{
    if (HotelSubWindow* window = m_subWindow.data()) {
        RetireSubWindow();
        window->EndWithoutResult();
    }
}

// Forgets the window and any pending booking head; with no window it does nothing, so repeated
// calls are harmless.
void CHotelPanelDlg::RetireSubWindow()
{
    if (HotelSubWindow* window = m_subWindow.data()) {
        m_subWindow = nullptr;
        m_subWindowShown = false;
        m_pendingHead.clear();
        // Deletion waits for the event loop because this often runs inside a callback from that
        // same window, which must still exist when the call returns to it.
        window->deleteLater();
    }
}

} // namespace hotelaid
