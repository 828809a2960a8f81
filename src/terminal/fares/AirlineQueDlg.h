#pragma once
// CAirlineQueDlg: the low-price search panel below the command tool dialog's calendar. The
// agent types or picks the two cities and the airlines (a city popup, CCityListDlg, offers
// matching records under the field), sets counts, cabin, times, a customer code (a popup of
// remembered codes, CDlgCustCode, opens above that field) and two options; the search
// checks them and sends the query to the notify target (1235), the page buttons send the
// page entries (1236). Every field, button and painted label is placed from the client size
// (ComputeSearchPanelLayout). The panel registers a message target of its own, which its
// fields and popups send to. UI thread only.

#include "terminal/fares/core/SearchPanelLayout.h"
#include "terminal/fares/core/SearchQuery.h"

#include "terminal/common/AirportList.h"

#include "platform/MessageTarget.h"
#include "platform/qt/QtDispatcher.h"

#include <QDialog>
#include <QColor>
#include <QFont>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CButtonST;
class CCityListDlg;
class CDlgCustCode;
class CRichEditST;
class CXTFlatComboBox;
class QCheckBox;
class QPushButton;

class CAirlineQueDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 290;
    enum ControlId : int {
        IDC_DEPARTURE = 1101,
        IDC_ARRIVAL = 1102,
        IDC_AIRLINE = 1103,
        IDC_CUSTCODE = 1104,
        IDC_LEAVE_TIME = 1105,
        IDC_RETURN_TIME = 1106,
        IDC_DIRECT_ONLY = 1062,
        IDC_ADULTS = 1063,
        IDC_CHILDREN = 1064,
        IDC_CABIN = 1065,
        IDC_CUSTFARE_ONLY = 1066,
        IDC_SEARCH = 1111,
        IDC_PAGE_UP = 1120,
        IDC_PAGE_DOWN = 1121,
        IDC_RESET = 1122,
        IDC_FOCUS_SINK = 1010,
    };
    // Fields by their field id (the time fields have kNoField).
    enum PickField : int {
        kNoField = -1,
        kDepartureField = 0,
        kArrivalField = 1,
        kAirlineField = 2,
        kCustCodeField = 3,
        kPickFieldCount = 3,
    };
    static constexpr int kNoChoice = -1;
    static constexpr uint32_t kMsgOpenMultiLegs = 1224;
    static constexpr uint32_t kMsgFieldChanged = 1225;
    static constexpr uint32_t kMsgCityListHidden = 1226;
    static constexpr uint32_t kMsgFieldKey = 1227;
    static constexpr uint32_t kMsgShopQuery = 1235;     // to the notify target: "PEKSHA|CA,MU"
    static constexpr uint32_t kMsgPageQuery = 1236;     // to the notify target: "SPB:" or "SPN:"
    static constexpr uint32_t kMsgCustCodeChanged = 1244;
    static inline const QColor kFormBackground{247, 247, 247};
    static inline const QColor kRightBackground{228, 242, 253};
    static inline const QColor kLabelColor{85, 85, 85};
    static inline const QColor kSwapColor{144, 144, 144};
    static inline const QColor kSwapHotColor{0, 91, 181};
    static inline const QColor kLinkHotColor{0, 0, 225};
    static inline const QColor kTipsStar{255, 0, 0};
    static inline const QColor kComboText{24, 24, 24};
    static inline const QColor kButtonBlue{96, 167, 249};

    CAirlineQueDlg();
    ~CAirlineQueDlg() override;
    // Makes the panel from template 290 as a child of `parent` and initialises it.
    bool Create(QWidget* parent);

    platform::TargetId Target() const { return m_target; }
    void SetNotifyWindow(platform::TargetId target) { m_notifyWindow = target; }

    void SwapCities();
    std::string GetAdultCountText() const;
    std::string GetChildCountText() const;
    void HideCityList();
    // Six upper-case letters; empty after the box that says why.
    std::string GetCityPair();
    // False after no box: the caller tells the agent (161).
    bool GetAirlineList(std::string& out, bool& several);
    // False after box 170.
    bool GetSingleAirline(std::string& out);
    std::string GetDepartureTime() const;
    std::string GetReturnTime() const;
    static bool IsValidTime(std::string_view text) { return ::IsValidTime(text); }
    bool IsDirectOnly() const;
    bool IsCustomerFareOnly() const;
    // "Y", "C", "F", or empty for all cabin grades.
    std::string GetCabinCode() const;
    std::string GetCustomerCode() const;
    CDlgCustCode* GetCustCodePopup() const { return m_custCodePopup.get(); }
    CCityListDlg* GetCityListPopup() const { return m_cityPopup.get(); }

    // Remembers f as the last activated field, empties it when it shows its prompt and
    // gives it the focus.
    void ActivateField(int field);
    void ComputeLayout();
    // The resize handling: places the controls anew and closes both popups (the tool
    // dialog calls it after placing the panel).
    void OnSize();
    const SearchPanelLayout& Layout() const { return m_layout; }

    CRichEditST* Field(int controlId) const;
    int ActiveField() const { return m_activeField; }
    int LastActivatedField() const { return m_lastActivated; }
    bool IsCityListShown() const { return m_cityListShown; }
    int ChosenMatch(int field) const { return m_chosen.at(field); }
    const std::vector<TAirportInfo*>& Matches(int field) const { return m_matches.at(field); }
    bool IsSwapHot() const { return m_swapHover; }
    bool IsLinkHot() const { return m_linkHover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    CRichEditST* CreateFieldEdit(int id, int fieldId, uint32_t promptId, const PanelRect& rect);
    CButtonST* CreateCommandButton(int id, uint32_t textId, const PanelRect& rect);
    void StyleCommandButton(CButtonST* button);
    void SetComboFont(CXTFlatComboBox* combo);
    CXTFlatComboBox* ReplaceCombo(int id);
    void FillCombos();

    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    platform::LResult OnFieldTextChanged(const std::string& text, int field);
    platform::LResult OnCustCodeTextChanged(const std::string& text);
    platform::LResult OnFieldKey(int key, int field);
    bool RefreshMatches(int& chosen, const std::string& text, std::vector<TAirportInfo*>& matches,
                        CAirportList& reference);
    void UpdateCityRowHeight();
    QRect GetFieldScreenRect(int field) const;
    void ClearPromptAndFocus(CRichEditST* field, uint32_t promptId);
    void SwapMatchLists();
    void ShowCityInField(int field, const std::string& formerText);
    std::string DisplayText(const TAirportInfo& record, int field) const;
    std::string GetChosenCode(int field) const;
    void OnLowPriceSearch();
    void OnPage(const char* entry);
    void OnReset();
    void OpenMultiLegs(bool withNotify);
    void ShowMessage(uint32_t stringId);
    void OnMove();
    void PlaceControls();
    void DrawLabels(QPainter& painter);
    void DrawSwapMark(QPainter& painter);
    void OnCtlColor();
    void OnLButtonDown(QPoint at);
    void OnLButtonUp(QPoint at);
    void OnMouseMove(QPoint at);
    bool English() const;
    static QRect ToQRect(const PanelRect& rect);
    std::string Prompt(uint32_t id) const;

    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    platform::TargetId m_notifyWindow = platform::kNoTarget;
    std::unique_ptr<CCityListDlg> m_cityPopup;
    std::unique_ptr<CDlgCustCode> m_custCodePopup;
    bool m_cityListShown = false;
    int m_cityRowHeight = 0;
    int m_activeField = kNoField;
    int m_lastActivated = kNoField;
    std::array<int, kPickFieldCount> m_chosen{kNoChoice, kNoChoice, kNoChoice};
    std::array<std::vector<TAirportInfo*>, kPickFieldCount> m_matches;
    CAirportList m_departureList{kAirportListAirports};
    CAirportList m_arrivalList{kAirportListAirports};
    CAirportList m_airlineList{kAirportListAirlines};
    bool m_swapHover = false;
    bool m_linkHover = false;
    SearchPanelLayout m_layout;
    QFont m_font;
    QPointer<QWidget> m_watchedWindow;

    CRichEditST* m_departure = nullptr;
    CRichEditST* m_arrival = nullptr;
    CRichEditST* m_airline = nullptr;
    CRichEditST* m_custCode = nullptr;
    CRichEditST* m_leaveTime = nullptr;
    CRichEditST* m_returnTime = nullptr;
    CXTFlatComboBox* m_adults = nullptr;
    CXTFlatComboBox* m_children = nullptr;
    CXTFlatComboBox* m_cabin = nullptr;
    QCheckBox* m_directOnly = nullptr;
    QCheckBox* m_custFareOnly = nullptr;
    CButtonST* m_search = nullptr;
    CButtonST* m_pageUp = nullptr;
    CButtonST* m_pageDown = nullptr;
    CButtonST* m_reset = nullptr;
    QPushButton* m_focusSink = nullptr;
};
