#pragma once
// CTrueColorToolBar: a toolbar whose button pictures come from 24-bit bitmaps of the
// language module, cut into image lists for the normal, hot and disabled looks, with
// optional drop-down buttons that open a menu. The main frame's toolbar is one. UI thread
// only.

#include "platform/MessageTarget.h"

#include <QPixmap>
#include <QToolBar>

#include <cstdint>
#include <vector>

struct stDropDownInfo {
    uint32_t buttonId;
    uint32_t menuId;
    platform::TargetId owner;  // receives the menu's commands (WM_COMMAND)
};

class CTrueColorToolBar : public QToolBar {
public:
    // Image list messages.
    static constexpr uint32_t TB_SETIMAGELIST = 1072;
    static constexpr uint32_t TB_SETHOTIMAGELIST = 1076;
    static constexpr uint32_t TB_SETDISABLEDIMAGELIST = 1078;

    explicit CTrueColorToolBar(QWidget* parent = nullptr);

    // Normal, then hot (0: none), then disabled (0: none); false at the first that fails.
    bool LoadImages(int buttonWidth, uint32_t normalId, uint32_t hotId, uint32_t disabledId);
    // One image list from bitmap `id`, as `message` installs it.
    bool SetImageList(uint32_t message, uint32_t id, int buttonWidth);
    // The button of command `buttonId` opens the first pop-up of menu `menuId`.
    int AddDropDown(platform::TargetId owner, uint32_t buttonId, uint32_t menuId);

    // The images of a list (by its message); empty until installed.
    const std::vector<QPixmap>& ImageList(uint32_t message) const;
    // The transparent colour the last list took (its bottom-left pixel).
    QColor LastTransparentColor() const { return m_lastTransparent; }
    const std::vector<stDropDownInfo>& DropDownButtons() const { return m_dropDownButtons; }

private:
    void ApplyImages();

    std::vector<stDropDownInfo> m_dropDownButtons;
    bool m_dropDownStyleSet = false;
    std::vector<QPixmap> m_normal, m_hot, m_disabled;
    QColor m_lastTransparent;
};
