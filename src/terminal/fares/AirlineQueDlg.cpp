#include "terminal/fares/AirlineQueDlg.h"

#include "terminal/fares/CityListDlg.h"
#include "terminal/fares/DlgCustCode.h"
#include "terminal/fares/core/CityListRows.h"

#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/shell/controls/ButtonST.h"
#include "terminal/shell/controls/OwnerDrawListBox.h"
#include "terminal/shell/controls/RichEditST.h"
#include "terminal/shell/controls/XTFlatComboBox.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/MultiLegsQueryDelivery.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextFrame>

#include <algorithm>

namespace {

// Prompts and texts of the panel.
constexpr uint32_t kCityPrompt = 90, kAirlinePrompt = 91, kCustCodePrompt = 122, kTimePrompt = 123;
constexpr uint32_t kSearchText = 131, kPageUpText = 124, kPageDownText = 125, kResetText = 126;
constexpr uint32_t kCabinTexts[] = {132, 133, 134, 135};
constexpr uint32_t kCountSuffix = 646;
constexpr int kMaxRows = CCityListDlg::kMaxItems;

// Virtual keys of the fields' navigation keys.
constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkUp = 0x26, kVkDown = 0x28;

std::string TrimmedCopy(const std::string& text)
{
    std::string out = text;
    TrimBoth(out);
    return out;
}

} // namespace

CAirlineQueDlg::CAirlineQueDlg() : m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    m_target = platform::RegisterTarget(
        "CAirlineQueDlg",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
}

CAirlineQueDlg::~CAirlineQueDlg()
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
    }
    // The popups tell the panel they hide while they go.
    m_cityPopup.reset();
    m_custCodePopup.reset();
    platform::UnregisterTarget(m_target);
}

bool CAirlineQueDlg::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    const bool built = platform::BuildDialog(*this, kTemplateId);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    OnInitDialog();
    return built;
}

bool CAirlineQueDlg::English() const { return GetInterfaceLanguage() == kLanguageEnglish; }

std::string CAirlineQueDlg::Prompt(uint32_t id) const { return platform::LoadString(id); }

QRect CAirlineQueDlg::ToQRect(const PanelRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

CRichEditST* CAirlineQueDlg::Field(int controlId) const
{
    switch (controlId) {
    case IDC_DEPARTURE: return m_departure;
    case IDC_ARRIVAL: return m_arrival;
    case IDC_AIRLINE: return m_airline;
    case IDC_CUSTCODE: return m_custCode;
    case IDC_LEAVE_TIME: return m_leaveTime;
    case IDC_RETURN_TIME: return m_returnTime;
    default: return nullptr;
    }
}

void CAirlineQueDlg::OnInitDialog()
{
    setMouseTracking(true);
    m_font = CreateArialFont(15, false);
    ComputeLayout();
    const SearchPanelLayout& l = m_layout;
    m_departure = CreateFieldEdit(IDC_DEPARTURE, kDepartureField, kCityPrompt, l.departure);
    m_arrival = CreateFieldEdit(IDC_ARRIVAL, kArrivalField, kCityPrompt, l.arrival);
    m_airline = CreateFieldEdit(IDC_AIRLINE, kAirlineField, kAirlinePrompt, l.airline);
    m_custCode = CreateFieldEdit(IDC_CUSTCODE, kCustCodeField, kCustCodePrompt, l.custCode);
    m_leaveTime = CreateFieldEdit(IDC_LEAVE_TIME, kNoField, kTimePrompt, l.departureTime);
    m_returnTime = CreateFieldEdit(IDC_RETURN_TIME, kNoField, kTimePrompt, l.returnTime);

    m_cityPopup = std::make_unique<CCityListDlg>();
    m_cityPopup->SetOwnerWindow(this, m_target);
    m_cityPopup->Create(this);
    m_custCodePopup = std::make_unique<CDlgCustCode>();
    m_custCodePopup->Create(this);
    m_custCodePopup->SetTargetEdit(m_custCode, m_target);

    // Takes the focus from the fields so that empty ones show their prompts; a widget Qt
    // can focus must be shown, so it is shown with no size.
    m_focusSink = new QPushButton(this);
    platform::SetDlgCtrlID(m_focusSink, IDC_FOCUS_SINK);
    m_focusSink->setGeometry(0, 0, 0, 0);
    m_focusSink->setFocusPolicy(Qt::StrongFocus);

    m_search = CreateCommandButton(IDC_SEARCH, kSearchText, l.search);
    m_pageUp = CreateCommandButton(IDC_PAGE_UP, kPageUpText, l.pageUp);
    m_pageDown = CreateCommandButton(IDC_PAGE_DOWN, kPageDownText, l.pageDown);
    m_reset = CreateCommandButton(IDC_RESET, kResetText, l.reset);
    connect(m_search, &QAbstractButton::clicked, this, [this] { OnLowPriceSearch(); });
    connect(m_pageUp, &QAbstractButton::clicked, this, [this] { OnPage("SPB:"); });
    connect(m_pageDown, &QAbstractButton::clicked, this, [this] { OnPage("SPN:"); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { OnReset(); });

    m_directOnly = qobject_cast<QCheckBox*>(platform::GetDlgItem(this, IDC_DIRECT_ONLY));
    m_custFareOnly = qobject_cast<QCheckBox*>(platform::GetDlgItem(this, IDC_CUSTFARE_ONLY));
    if (!m_directOnly) {
        m_directOnly = new QCheckBox(this);
        platform::SetDlgCtrlID(m_directOnly, IDC_DIRECT_ONLY);
    }
    if (!m_custFareOnly) {
        m_custFareOnly = new QCheckBox(this);
        platform::SetDlgCtrlID(m_custFareOnly, IDC_CUSTFARE_ONLY);
    }
    // Their labels are painted beside them.
    m_directOnly->setText({});
    m_custFareOnly->setText({});
    m_adults = ReplaceCombo(IDC_ADULTS);
    m_children = ReplaceCombo(IDC_CHILDREN);
    m_cabin = ReplaceCombo(IDC_CABIN);
    FillCombos();
    OnCtlColor();
    PlaceControls();
}

CRichEditST* CAirlineQueDlg::CreateFieldEdit(int id, int fieldId, uint32_t promptId, const PanelRect& rect)
{
    auto* field = new CRichEditST(this);
    platform::SetDlgCtrlID(field, id);
    field->setGeometry(ToQRect(rect));
    field->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The text sits 6 pixels lower than the edit's own top.
    QTextFrameFormat frame = field->document()->rootFrame()->frameFormat();
    frame.setMargin(1);
    frame.setTopMargin(6);
    field->document()->rootFrame()->setFrameFormat(frame);
    const std::string prompt = Prompt(promptId);
    field->SetPromptText(prompt);
    field->SetCharHeight(190);
    field->AppendColoredText(prompt, CRichEditST::kPromptGrey, QStringLiteral("Arial"));
    field->SetNotifyWindow(m_target);
    field->SetFieldId(fieldId);
    field->show();
    return field;
}

CButtonST* CAirlineQueDlg::CreateCommandButton(int id, uint32_t textId, const PanelRect& rect)
{
    auto* button = new CButtonST(this);
    platform::SetDlgCtrlID(button, id);
    button->setText(platform::GbkToQString(platform::LoadString(textId)));
    button->setGeometry(ToQRect(rect));
    StyleCommandButton(button);
    button->show();
    return button;
}

void CAirlineQueDlg::StyleCommandButton(CButtonST* button)
{
    for (uint8_t index : {0, 2, 4}) {
        button->SetStateColor(index, kButtonBlue);
    }
    for (uint8_t index : {1, 3, 5}) {
        button->SetStateColor(index, Qt::white);
    }
    button->setFont(m_font);
}

CXTFlatComboBox* CAirlineQueDlg::ReplaceCombo(int id)
{
    auto* combo = new CXTFlatComboBox(this);
    if (QWidget* placed = platform::GetDlgItem(this, id)) {
        delete placed;
    }
    platform::SetDlgCtrlID(combo, id);
    SetComboFont(combo);
    combo->show();
    return combo;
}

void CAirlineQueDlg::SetComboFont(CXTFlatComboBox* combo)
{
    QFont font = CreateArialFont(13, false);
    font.setWeight(QFont::Thin);
    combo->setFont(font);
}

void CAirlineQueDlg::FillCombos()
{
    const std::string suffix = English() ? std::string() : platform::LoadString(kCountSuffix);
    for (int n = 1; n <= 9; ++n) {
        m_adults->addItem(platform::GbkToQString(std::to_string(n) + suffix));
    }
    for (int n = 0; n <= 4; ++n) {
        m_children->addItem(platform::GbkToQString(std::to_string(n) + suffix));
    }
    for (uint32_t id : kCabinTexts) {
        m_cabin->addItem(platform::GbkToQString(platform::LoadString(id)));
    }
    m_adults->setCurrentIndex(0);
    m_children->setCurrentIndex(0);
    m_cabin->setCurrentIndex(0);
}

void CAirlineQueDlg::OnCtlColor()
{
    for (CXTFlatComboBox* combo : {m_adults, m_children}) {
        QPalette palette = combo->palette();
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
            palette.setColor(QPalette::Active, role, kComboText);
            palette.setColor(QPalette::Inactive, role, kComboText);
        }
        palette.setColor(QPalette::Base, Qt::white);
        combo->setPalette(palette);
    }
}

platform::LResult CAirlineQueDlg::OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case kMsgFieldChanged:   // 1225: a pick or time field's text, trimmed
        return OnFieldTextChanged(*reinterpret_cast<const std::string*>(wParam), static_cast<int>(lParam));
    case kMsgCustCodeChanged:   // 1244: the customer-code field, or the popup after a deletion
        return OnCustCodeTextChanged(wParam ? *reinterpret_cast<const std::string*>(wParam) : std::string());
    case kMsgFieldKey:   // 1227: a navigation key of a field, or a clicked popup row
        return OnFieldKey(static_cast<int>(wParam), static_cast<int>(lParam));
    case kMsgCityListHidden:   // 1226
        m_cityListShown = false;
        return 0;
    case kMsgOpenMultiLegs:   // 1224
        OpenMultiLegs(false);
        return 0;
    default:
        return 0;
    }
}

void CAirlineQueDlg::UpdateCityRowHeight()
{
    m_cityRowHeight = m_arrival->height() * 4 / 5;
}

QRect CAirlineQueDlg::GetFieldScreenRect(int field) const
{
    const CRichEditST* edit = field == kDepartureField ? m_departure : field == kArrivalField ? m_arrival : m_airline;
    return QRect(mapToGlobal(edit->geometry().topLeft()), edit->size());
}

platform::LResult CAirlineQueDlg::OnFieldTextChanged(const std::string& text, int field)
{
    if (!m_cityPopup) {
        return 0;
    }
    if (m_activeField == kNoField) {
        m_activeField = field;
    }
    if (field != m_activeField) {
        m_cityPopup->RemoveMouseHook();
        m_cityPopup->hide();
        m_cityListShown = false;
    }
    UpdateCityRowHeight();
    m_cityPopup->SetAirlineMode(false);
    switch (field) {
    case kDepartureField:
    case kArrivalField: {
        CAirportList& reference = field == kDepartureField ? m_departureList : m_arrivalList;
        if (!RefreshMatches(m_chosen[field], text, m_matches[field], reference)) {
            return 0;
        }
        m_cityPopup->SetItems(m_matches[field]);
        break;
    }
    case kAirlineField:
        m_cityPopup->SetAirlineMode(true);
        if (!RefreshMatches(m_chosen[field], AirlineSearchText(text), m_matches[field], m_airlineList)) {
            return 0;
        }
        m_cityPopup->SetItems(m_matches[field]);
        break;
    default:
        return 0;
    }
    const int rows = std::clamp(static_cast<int>(m_matches[field].size()), 1, kMaxRows);
    QRect place = GetFieldScreenRect(field);
    place.moveTop(place.bottom() + 1);
    place.setHeight((rows + 1) * m_cityRowHeight);
    m_cityPopup->SetRowHeight(m_cityRowHeight);
    if (m_cityPopup->isVisible()) {
        m_cityPopup->setGeometry(place);
    } else {
        m_cityPopup->setGeometry(place);
        m_cityPopup->show();
        m_cityPopup->InstallMouseHook();
        m_cityListShown = true;
        ActivateField(field);
    }
    m_activeField = field;
    m_cityPopup->update();
    return 1;
}

std::string CAirlineQueDlg::DisplayText(const TAirportInfo& record, int field) const
{
    const AirportListKind kind = field == kAirlineField ? kAirportListAirlines : kAirportListAirports;
    return PickDisplayText(record.code, DisplayNameOf(record, kind, English()));
}

bool CAirlineQueDlg::RefreshMatches(int& chosen, const std::string& text, std::vector<TAirportInfo*>& matches,
                                    CAirportList& reference)
{
    const std::string upper = ToUpperGbk(text);
    const int field = &matches - m_matches.data();
    const auto copyFirstMatches = [&] {
        const std::vector<TAirportInfo*>* found = reference.Search(text);
        matches.clear();
        if (found) {
            matches.assign(found->begin(), found->begin() + std::min<size_t>(found->size(), kMaxRows));
        }
    };
    if (chosen != kNoChoice) {
        if (chosen < 0 || chosen >= static_cast<int>(matches.size())) {
            return false;
        }
        const TAirportInfo& record = *matches[chosen];
        if (DisplayText(record, field) != text) {
            // The agent edited a picked entry.
            m_cityPopup->SetFilterText(upper);
            copyFirstMatches();
            chosen = kNoChoice;
            m_cityPopup->SetSelectedIndex(0);
        } else {
            m_cityPopup->SetFilterText(record.code);
            m_cityPopup->SetSelectedIndex(chosen);
        }
        return true;
    }
    m_cityPopup->SetFilterText(upper);
    copyFirstMatches();
    chosen = kNoChoice;
    m_cityPopup->SetSelectedIndex(0);
    return true;
}

platform::LResult CAirlineQueDlg::OnFieldKey(int key, int field)
{
    if (key == kVkTab) {
        HideCityList();
        switch (field) {
        case kDepartureField: ActivateField(kArrivalField); break;
        case kArrivalField: ActivateField(kAirlineField); break;
        case kAirlineField: ActivateField(kDepartureField); break;
        default: break;
        }
        return 1;
    }
    if (field == kCustCodeField && m_custCodePopup && m_custCodePopup->isVisible()) {
        m_custCodePopup->ForwardKey(key);
        return 1;
    }
    if (!m_cityListShown) {
        return 1;
    }
    switch (key) {
    case kVkReturn: {
        const int index = m_cityPopup->GetSelectedIndex();
        const int active = m_activeField;
        if (index == CCityListDlg::kNoSelection || active < kDepartureField || active > kAirlineField ||
            index >= static_cast<int>(m_matches[active].size())) {
            break;
        }
        const TAirportInfo& record = *m_matches[active][index];
        if (active == kAirlineField) {
            std::string current = m_airline->IsEmptyOrPrompt() ? std::string() : m_airline->Text();
            m_airline->SetTextPair(ReplaceLastAirline(current, record.code), {});
        } else {
            const std::string shown = DisplayText(record, active);
            CRichEditST* edit = active == kDepartureField ? m_departure : m_arrival;
            edit->SetTextPair(record.code, shown.substr(record.code.size()));
        }
        m_chosen[active] = index;
        m_cityPopup->RemoveMouseHook();
        m_cityPopup->hide();
        ActivateField(active);
        break;
    }
    case kVkUp: m_cityPopup->SelectPrevious(); break;
    case kVkDown: m_cityPopup->SelectNext(); break;
    default: break;
    }
    return 1;
}

void CAirlineQueDlg::HideCityList()
{
    if (m_cityPopup && m_cityListShown) {
        m_cityPopup->RemoveMouseHook();
        m_cityPopup->hide();
        m_cityListShown = false;
    }
}

void CAirlineQueDlg::ActivateField(int field)
{
    static constexpr uint32_t kPrompts[] = {kCityPrompt, kCityPrompt, kAirlinePrompt, kCustCodePrompt};
    if (field < kDepartureField || field > kCustCodeField) {
        return;
    }
    m_lastActivated = field;
    CRichEditST* const edits[] = {m_departure, m_arrival, m_airline, m_custCode};
    ClearPromptAndFocus(edits[field], kPrompts[field]);
}

void CAirlineQueDlg::ClearPromptAndFocus(CRichEditST* field, uint32_t promptId)
{
    if (field->Text() == Prompt(promptId)) {
        field->clear();
    }
    field->setFocus(Qt::OtherFocusReason);
}

platform::LResult CAirlineQueDlg::OnCustCodeTextChanged(const std::string& text)
{
    if (!m_custCodePopup) {
        return 1;
    }
    const std::vector<std::string> codes = m_custCodePopup->Filter(text);
    if (codes.empty()) {
        m_custCodePopup->hide();
        m_custCodePopup->RemoveMouseHook();
        return 0;
    }
    const int rows = std::min(static_cast<int>(codes.size()), kMaxRows);
    const QRect field = m_custCode->geometry();
    const int height = rows * COwnerDrawListBox::kItemHeight + 2;
    const QRect place(mapToGlobal(QPoint(field.left(), field.top() - height)), QSize(field.width(), height));
    if (!text.empty()) {
        m_custCodePopup->SetHighlightText(text);
    }
    m_custCodePopup->FillList(codes);
    m_custCodePopup->setGeometry(place);
    if (!m_custCodePopup->isVisible()) {
        m_custCodePopup->show();
        m_custCodePopup->InstallMouseHook();
        ActivateField(kCustCodeField);
    }
    m_custCodePopup->SetPlacement(place);
    m_custCodePopup->RepaintList();
    m_custCodePopup->update();
    return 0;
}

void CAirlineQueDlg::SwapMatchLists() { std::swap(m_matches[kDepartureField], m_matches[kArrivalField]); }

void CAirlineQueDlg::SwapCities()
{
    std::swap(m_chosen[kDepartureField], m_chosen[kArrivalField]);
    SwapMatchLists();
    const std::string departureText = TrimmedCopy(m_departure->Text());
    const std::string arrivalText = TrimmedCopy(m_arrival->Text());
    ShowCityInField(kDepartureField, arrivalText);
    ShowCityInField(kArrivalField, departureText);
}

void CAirlineQueDlg::ShowCityInField(int field, const std::string& formerText)
{
    CRichEditST* edit = field == kDepartureField ? m_departure : m_arrival;
    edit->SetFilledFlag(true);
    const int chosen = m_chosen[field];
    if (chosen != kNoChoice && chosen < static_cast<int>(m_matches[field].size())) {
        const TAirportInfo& record = *m_matches[field][chosen];
        const std::string shown = DisplayText(record, field);
        if (shown == formerText) {
            edit->SetTextPair(record.code, shown.substr(record.code.size()));
        }
        return;
    }
    edit->setPlainText(platform::GbkToQString(formerText));
}

std::string CAirlineQueDlg::GetChosenCode(int field) const
{
    const int chosen = m_chosen[field];
    return chosen != kNoChoice && chosen < static_cast<int>(m_matches[field].size()) ? m_matches[field][chosen]->code
                                                                                      : std::string();
}

std::string CAirlineQueDlg::GetAdultCountText() const { return std::to_string(m_adults->currentIndex() + 1); }

std::string CAirlineQueDlg::GetChildCountText() const { return std::to_string(m_children->currentIndex()); }

std::string CAirlineQueDlg::GetCityPair()
{
    CityFieldInput departure{m_chosen[kDepartureField] != kNoChoice, GetChosenCode(kDepartureField), m_departure->Text()};
    CityFieldInput arrival{m_chosen[kArrivalField] != kNoChoice, GetChosenCode(kArrivalField), m_arrival->Text()};
    const CityPairResult result = BuildCityPair(departure, arrival);
    if (result.message != kNoSearchMessage) {
        ShowMessage(result.message);
    }
    return result.pair;
}

bool CAirlineQueDlg::GetAirlineList(std::string& out, bool& several)
{
    const AirlineListResult result = ParseAirlineList(m_airline->Text(), Prompt(kAirlinePrompt));
    if (!result.ok) {
        return false;
    }
    out = result.codes;
    several = result.several;
    return true;
}

bool CAirlineQueDlg::GetSingleAirline(std::string& out)
{
    const SingleAirlineResult result = BuildSingleAirline(m_chosen[kAirlineField] != kNoChoice,
                                                          GetChosenCode(kAirlineField), m_airline->Text(),
                                                          Prompt(kAirlinePrompt));
    if (result.message != kNoSearchMessage) {
        ShowMessage(result.message);
        return false;
    }
    out = result.code;
    return true;
}

namespace {

// The field's text trimmed; empty while it shows `prompt` (in any letter case).
std::string TimeText(const CRichEditST* field, const std::string& prompt)
{
    std::string text = TrimmedCopy(field->Text());
    return ToUpperGbk(text) == ToUpperGbk(prompt) ? std::string() : text;
}

} // namespace

std::string CAirlineQueDlg::GetDepartureTime() const { return TimeText(m_leaveTime, Prompt(kTimePrompt)); }

std::string CAirlineQueDlg::GetReturnTime() const { return TimeText(m_returnTime, Prompt(kTimePrompt)); }

std::string CAirlineQueDlg::GetCustomerCode() const
{
    std::string text = TrimmedCopy(m_custCode->Text());
    return text == Prompt(kCustCodePrompt) ? std::string() : text;
}

std::string CAirlineQueDlg::GetCabinCode() const
{
    switch (m_cabin->currentIndex()) {
    case 1: return "Y";
    case 2: return "C";
    case 3: return "F";
    default: return {};
    }
}

bool CAirlineQueDlg::IsDirectOnly() const { return m_directOnly->isChecked(); }

bool CAirlineQueDlg::IsCustomerFareOnly() const { return m_custFareOnly->isChecked(); }

void CAirlineQueDlg::ShowMessage(uint32_t stringId)
{
    platform::ShowMessageBox(this, platform::LoadString(stringId), "Kavlo 3", platform::MB_OK);
}

void CAirlineQueDlg::OnLowPriceSearch()
{
    CFuncStatManager::GetInstance()->AddCount(platform::Utf8ToGbk("低价搜索"));
    SearchInputs in;
    in.departure = {m_chosen[kDepartureField] != kNoChoice, GetChosenCode(kDepartureField), m_departure->Text()};
    in.arrival = {m_chosen[kArrivalField] != kNoChoice, GetChosenCode(kArrivalField), m_arrival->Text()};
    in.airlineText = m_airline->Text();
    in.airlinePrompt = Prompt(kAirlinePrompt);
    in.departureTime = GetDepartureTime();
    in.returnTime = GetReturnTime();
    in.customerCode = GetCustomerCode();
    const SearchResult result = BuildLowPriceQuery(in);
    if (result.message != kNoSearchMessage) {
        ShowMessage(result.message);
        return;
    }
    // The receiver reads the times, counts, cabin, options and code from the panel itself.
    std::string query = result.query;
    platform::SendMessage(m_notifyWindow, kMsgShopQuery, reinterpret_cast<platform::WParam>(&query), 0);
}

void CAirlineQueDlg::OnPage(const char* entry)
{
    std::string text = entry;
    platform::SendMessage(m_notifyWindow, kMsgPageQuery, reinterpret_cast<platform::WParam>(&text), 0);
}

void CAirlineQueDlg::OnReset()
{
    for (CRichEditST* field : {m_departure, m_arrival, m_airline, m_custCode, m_leaveTime, m_returnTime}) {
        if (!field->IsEmptyOrPrompt()) {
            field->clear();
        }
    }
    m_adults->setCurrentIndex(0);
    m_children->setCurrentIndex(0);
    m_cabin->setCurrentIndex(0);
    m_directOnly->setChecked(false);
    m_custFareOnly->setChecked(false);
    if (CCityListDlg* hooked = CCityListDlg::HookedPopup()) {
        hooked->hide();
        hooked->RemoveMouseHook();
    }
    if (CDlgCustCode* hooked = CDlgCustCode::HookedPopup()) {
        hooked->hide();
        hooked->RemoveMouseHook();
    }
    // A click on the tips moves the focus to the focus sink.
    const QPoint tips(m_layout.tips.CentreX(), m_layout.tips.CentreY());
    OnMouseMove(tips);
    OnLButtonDown(tips);
    OnLButtonUp(tips);
    // Fields that never had the focus show their prompts too.
    for (CRichEditST* field : {m_departure, m_arrival, m_airline, m_custCode, m_leaveTime, m_returnTime}) {
        if (field->Text().empty() && !field->hasFocus()) {
            field->AppendColoredText(field == m_custCode      ? Prompt(kCustCodePrompt)
                                     : field == m_airline     ? Prompt(kAirlinePrompt)
                                     : field == m_departure || field == m_arrival ? Prompt(kCityPrompt)
                                                                                  : Prompt(kTimePrompt),
                                     CRichEditST::kPromptGrey, QStringLiteral("Arial"));
        }
    }
}

void CAirlineQueDlg::OpenMultiLegs(bool withNotify)
{
    CMultiLegsQueryDelivery* delivery = CMultiLegsQueryDelivery::GetInstance();
    if (withNotify) {
        delivery->SetNotifyWnd(m_target);
    }
    delivery->OpenPage();
}
