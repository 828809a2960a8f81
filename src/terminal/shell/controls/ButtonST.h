#pragma once
// CButtonST: a flat push button with a pair of state images beside its caption, six state
// colours, hover highlighting, a tip, a check-box mode and, on the main toolbar's account
// button, a drop-down list of the terminal's users. Made by its dialog or by the main frame;
// UI thread only.

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/shell/controls/DropDownDlg.h"

class CButtonST : public QAbstractButton {
public:
    // State colour slots.
    enum StateColor : uint8_t {
        BTNST_COLOR_BK_IN = 0,    // background, mouse over or pressed
        BTNST_COLOR_FG_IN = 1,    // caption, mouse over or pressed
        BTNST_COLOR_BK_OUT = 2,   // background, normal
        BTNST_COLOR_FG_OUT = 3,   // caption, normal
        BTNST_COLOR_BK_FOCUS = 4, // background, focused
        BTNST_COLOR_FG_FOCUS = 5, // caption, focused
        BTNST_MAX_COLORS = 6,
    };
    // Normal-image arguments that make the normal image from the active one.
    static constexpr int kGreyCopy = -2;
    static constexpr int kDarkerCopy = -3;
    static constexpr int kImageMargin = 3;
    static constexpr int kTipWidth = 400;
    // The popup's dialog template.
    static constexpr uint32_t kDropDownTemplate = 362;

    explicit CButtonST(QWidget* parent = nullptr);
    ~CButtonST() override;

    // index above 5: 3 and nothing changes; else the colour is stored, 0.
    int SetStateColor(uint8_t index, QColor color, bool repaint = true);
    QColor StateColor(uint8_t index) const { return m_colors.at(index); }
    // Both images at once: 0, or 1 when the active image is given but empty. A null
    // normal image leaves entry 1 empty (entry 0 then shows in every state).
    int SetStateBitmaps(const QImage& active, QColor activeTransparent, const QImage& normal,
                        QColor normalTransparent);
    // From pictures of the language module; normal 0 is none, kGreyCopy / kDarkerCopy a
    // grey or darker copy of the active image in its transparent colour.
    int SetStateBitmaps(uint32_t activeId, QColor activeTransparent, int normalId,
                        QColor normalTransparent);
    // A null text does nothing; GBK.
    void SetTipText(const char* text, bool activate = true);

    // Check-box mode (a check-box style of the dialog control).
    void SetCheckBoxMode(bool on) { m_checkBox = on; }
    bool IsCheckBoxMode() const { return m_checkBox; }
    // 1 or 2 check it, anything else clears it; only in check-box mode.
    void SetCheck(int state);
    int GetCheck() const { return m_checkState; }
    void SetDefaultButton(bool on) { m_default = on; }
    bool IsDefaultButton() const { return m_default; }
    bool IsMouseOver() const { return m_mouseOver; }

    // Drop-down list of users. The maker makes the popup (the frame gives its user list);
    // without one the popup is the bare template.
    using DropDownMaker = std::function<CDropDownDlg*(CButtonST* owner, uint8_t mode)>;
    void SetDropDownMaker(DropDownMaker maker) { m_dropDownMaker = std::move(maker); }
    CButtonST* ResetDropDown();
    bool ShowDropDown(uint8_t mode);
    CDropDownDlg* GetDropDown() const { return m_dropDown.data(); }
    bool IsDropDownEnabled() const { return m_dropDownEnabled; }
    bool IsDropDownShown() const { return m_dropDownShown; }

    // The image each entry shows, with its transparent pixels clear (entry 0 active,
    // entry 1 normal); null when unset.
    const QImage& StateImage(int entry) const { return m_images[entry]; }
    // Grey and darker copies as the normal image is made: every pixel but `transparent`.
    static QImage GreyCopy(const QImage& image, QColor transparent);
    static QImage DarkerCopy(const QImage& image, QColor transparent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override;

    virtual void PaintBackground(QPainter& painter, const QRect& rect);
    virtual void PaintFrame(QPainter& painter, const QRect& rect);
    virtual void PaintBitmap(QPainter& painter, const QRect& item, QRect& caption);
    virtual void PaintCaption(QPainter& painter, const QRect& caption);

private:
    void CancelHover();
    void ResetColors();
    bool Pressed() const;

    std::array<QColor, BTNST_MAX_COLORS> m_colors;
    QImage m_images[2];
    bool m_checkBox = false;
    int m_checkState = 0;
    bool m_default = false;
    bool m_mouseOver = false;
    QPointer<CDropDownDlg> m_dropDown;
    DropDownMaker m_dropDownMaker;
    bool m_dropDownEnabled = false;
    bool m_dropDownShown = false;
};
