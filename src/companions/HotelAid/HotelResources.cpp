#include "companions/HotelAid/HotelResources.h"

#include "companions/HotelAid/HotelCommands.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <span>

namespace hotelaid {

namespace {

using platform::BS_AUTOCHECKBOX;
using platform::BS_DEFPUSHBUTTON;
using platform::BS_GROUPBOX;
using platform::BS_PUSHBUTTON;
using platform::CBS_DROPDOWN;
using platform::CBS_DROPDOWNLIST;
using platform::ES_PASSWORD;
using platform::SS_CENTER;
using platform::WS_TABSTOP;
using platform::WS_VISIBLE;

constexpr uint32_t kStatic = 0xFFFF;  // a label no code looks up
constexpr uint32_t kOk = 1;
constexpr uint32_t kCancel = 2;

constexpr uint32_t kLabel = WS_VISIBLE;
constexpr uint32_t kField = WS_VISIBLE | WS_TABSTOP;
constexpr uint32_t kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr uint32_t kDefault = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr uint32_t kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr uint32_t kGroup = WS_VISIBLE | BS_GROUPBOX;
constexpr uint32_t kDropDown = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN;
constexpr uint32_t kDropList = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;

constexpr const char* kEdit = "EDIT";
constexpr const char* kStaticClass = "STATIC";
constexpr const char* kButtonClass = "BUTTON";
constexpr const char* kCombo = "COMBOBOX";
constexpr const char* kPicker = "SysDateTimePick32";

// Texts of this file are UTF-8; the templates handed out are GBK.
constexpr KavloStringEntry kStrings[] = {
    {1, "必须输入城市代码！"},
    {2, "最低价格不能高于最高价格！"},
    {4, "入住日期应该早于或等于离店日期！"},
    {5, "请输入选中的房型编号！"},
    {7, "必须填写带*号标记的数据！"},
    {8, "使用PNR快速预定功能必须输入有效的PNR号！"},
    {9, "岚桥集团旅游分销系统"},
    {13, "酒店序号应该是一个大于0的整数！"},
    {14, "房型序号应该是一个大于0的整数！"},
    {15, "房间数必须是一个大于0的整数！"},
    {17, "入住日期不应早于当前日期！"},
    {18, "离店日期不应早于当前日期！"},
    {19, "房间价格应该是一个大于0的整数！"},
    {20, "入店日期不应早于离店日期"},
    {21, "姓名的第一个字母不能为数字"},
};

// The panel: three step groups, then two button columns.
constexpr KavloDialogControl kPanelControls[] = {
    {kStatic, kButtonClass, kGroup, "步骤1查询酒店", 4, 2, 232, 98},
    {2059, kStaticClass, kLabel, "城市代码*", 8, 14, 34, 8},
    {2001, kCombo, kDropDown, "", 44, 12, 70, 120},
    {2060, kStaticClass, kLabel, "酒店星级", 120, 14, 34, 8},
    {2002, kCombo, kDropList, "", 156, 12, 76, 120},
    {2061, kStaticClass, kLabel, "入住日期", 8, 28, 34, 8},
    {2004, kPicker, kField, "", 44, 26, 70, 12},
    {2062, kStaticClass, kLabel, "离店日期", 120, 28, 34, 8},
    {2005, kPicker, kField, "", 156, 26, 76, 12},
    {2063, kStaticClass, kLabel, "价格范围", 8, 42, 34, 8},
    {2006, kEdit, kField, "", 44, 40, 30, 12},
    {kStatic, kStaticClass, kLabel | SS_CENTER, "－", 75, 42, 8, 8},
    {2007, kEdit, kField, "", 84, 40, 30, 12},
    {2064, kStaticClass, kLabel, "房间数量", 120, 42, 34, 8},
    {2073, kCombo, kDropDown, "", 156, 40, 40, 120},
    {2065, kStaticClass, kLabel, "酒店名称", 8, 56, 34, 8},
    {2008, kEdit, kField, "", 44, 54, 70, 12},
    {2071, kButtonClass, kCheck, "显示酒店地址", 120, 54, 80, 12},
    {2066, kStaticClass, kLabel, "酒店地址", 8, 70, 34, 8},
    {2009, kEdit, kField, "", 44, 68, 70, 12},
    {2067, kStaticClass, kLabel, "酒店地标", 120, 70, 34, 8},
    {2010, kCombo, kDropDown, "", 156, 68, 76, 120},
    {2011, kButtonClass, kButton, "酒店查询", 176, 84, 56, 13},
    {kStatic, kButtonClass, kGroup, "步骤2选择酒店", 240, 2, 126, 34},
    {2049, kStaticClass, kLabel, "酒店序号*", 244, 14, 38, 8},
    {2077, kCombo, kDropDown, "", 284, 12, 34, 120},
    {2012, kButtonClass, kButton, "选择酒店", 322, 8, 40, 12},
    {2079, kButtonClass, kButton, "信息查询", 322, 21, 40, 12},
    {kStatic, kButtonClass, kGroup, "步骤3选择房型", 240, 38, 126, 62},
    {2053, kStaticClass, kLabel, "房型序号*", 244, 50, 38, 8},
    {2078, kCombo, kDropDown, "", 284, 48, 34, 120},
    {2057, kStaticClass, kLabel, "航班PNR号", 244, 66, 38, 8},
    {2027, kEdit, kField, "", 284, 64, 34, 12},
    {2058, kStaticClass, kLabel, "系统选择", 244, 82, 38, 8},
    {2028, kCombo, kDropDown, "", 284, 80, 34, 60},
    {2013, kButtonClass, kButton, "酒店预订", 322, 48, 40, 13},
    {2029, kButtonClass, kButton, "快速预订", 322, 64, 40, 13},
    {2018, kButtonClass, kButton, "登陆系统", 370, 4, 48, 13},
    {2017, kButtonClass, kButton, "上一页", 370, 20, 48, 13},
    {2021, kButtonClass, kButton, "下一页", 370, 36, 48, 13},
    {2022, kButtonClass, kButton, "首页", 370, 52, 48, 13},
    {2023, kButtonClass, kButton, "尾页", 370, 68, 48, 13},
    {2082, kButtonClass, kButton, "取消订单", 370, 84, 48, 13},
    {2024, kButtonClass, kButton, "退出系统", 422, 4, 49, 13},
    {3, kButtonClass, kButton, "清空", 422, 20, 49, 13},
    {2025, kButtonClass, kButton, "提取订单", 422, 36, 49, 13},
    {2026, kButtonClass, kButton, "提取消息", 422, 52, 49, 13},
    {2070, kButtonClass, kButton, "清屏", 422, 68, 49, 13},
    {2069, kButtonClass, kButton, "打印行程单", 422, 84, 49, 13},
};

// The guest form: four guest rows, then arrival, contact and the requests (added below
// from the request table, so the captions sent are the captions shown).
constexpr KavloDialogControl kGuestControls[] = {
    {kStatic, kStaticClass, kLabel, "姓名", 16, 4, 50, 8},
    {kStatic, kStaticClass, kLabel, "手机", 68, 4, 48, 8},
    {kStatic, kStaticClass, kLabel, "固定电话", 118, 4, 50, 8},
    {kStatic, kStaticClass, kLabel, "证件", 170, 4, 64, 8},
    {kStatic, kStaticClass, kLabel, "类型", 236, 4, 34, 8},
    {kStatic, kStaticClass, kLabel, "性别", 272, 4, 34, 8},
    {kStatic, kStaticClass, kLabel, "1*", 4, 16, 10, 8},
    {2018, kEdit, kField, "", 16, 14, 50, 12},
    {2022, kEdit, kField, "", 68, 14, 48, 12},
    {2020, kEdit, kField, "", 118, 14, 50, 12},
    {2026, kEdit, kField, "", 170, 14, 64, 12},
    {2032, kCombo, kDropList, "", 236, 14, 34, 60},
    {2036, kCombo, kDropList, "", 272, 14, 34, 60},
    {kStatic, kStaticClass, kLabel, "2", 4, 30, 10, 8},
    {2019, kEdit, kField, "", 16, 28, 50, 12},
    {2023, kEdit, kField, "", 68, 28, 48, 12},
    {2030, kEdit, kField, "", 118, 28, 50, 12},
    {2027, kEdit, kField, "", 170, 28, 64, 12},
    {2033, kCombo, kDropList, "", 236, 28, 34, 60},
    {2037, kCombo, kDropList, "", 272, 28, 34, 60},
    {kStatic, kStaticClass, kLabel, "3", 4, 44, 10, 8},
    {2042, kEdit, kField, "", 16, 42, 50, 12},
    {2024, kEdit, kField, "", 68, 42, 48, 12},
    {2049, kEdit, kField, "", 118, 42, 50, 12},
    {2028, kEdit, kField, "", 170, 42, 64, 12},
    {2034, kCombo, kDropList, "", 236, 42, 34, 60},
    {2038, kCombo, kDropList, "", 272, 42, 34, 60},
    {kStatic, kStaticClass, kLabel, "4", 4, 58, 10, 8},
    {2021, kEdit, kField, "", 16, 56, 50, 12},
    {2025, kEdit, kField, "", 68, 56, 48, 12},
    {2031, kEdit, kField, "", 118, 56, 50, 12},
    {2029, kEdit, kField, "", 170, 56, 64, 12},
    {2035, kCombo, kDropList, "", 236, 56, 34, 60},
    {2039, kCombo, kDropList, "", 272, 56, 34, 60},
    {kStatic, kStaticClass, kLabel, "到达时间*", 4, 76, 38, 8},
    {2045, kCombo, kDropList, "", 44, 74, 50, 150},
    {kStatic, kStaticClass, kLabel, "航班/日期", 100, 76, 38, 8},
    {2046, kEdit, kField, "", 140, 74, 70, 12},
    {kStatic, kStaticClass, kLabel, "联系人*", 4, 92, 38, 8},
    {2048, kEdit, kField, "", 44, 90, 60, 12},
    {kStatic, kStaticClass, kLabel, "手机*", 110, 92, 28, 8},
    {2040, kEdit, kField, "", 140, 90, 60, 12},
    {kStatic, kStaticClass, kLabel, "备用手机:", 206, 92, 38, 8},
    {2102, kEdit, kField, "", 246, 90, 60, 12},
    {kStatic, kStaticClass, kLabel, "特殊要求", 4, 108, 38, 8},
};
constexpr KavloDialogControl kGuestTail[] = {
    {2084, kStaticClass, kLabel, "其它要求", 4, 166, 38, 8},
    {2047, kEdit, kField, "", 44, 164, 262, 12},
    {kOk, kButtonClass, kDefault, "确认", 110, 182, 50, 14},
    {3, kButtonClass, kButton, "重置", 170, 182, 50, 14},
    {kCancel, kButtonClass, kButton, "退出", 230, 182, 50, 14},
};

constexpr KavloDialogControl kQuickControls[] = {
    {kStatic, kStaticClass, kLabel, "到达时间*", 4, 8, 38, 8},
    {2045, kCombo, kDropList, "", 44, 6, 50, 150},
    {kStatic, kStaticClass, kLabel, "联系人*", 4, 24, 38, 8},
    {2048, kEdit, kField, "", 44, 22, 60, 12},
    {kStatic, kStaticClass, kLabel, "手机*", 110, 24, 28, 8},
    {2040, kEdit, kField, "", 140, 22, 60, 12},
    {kStatic, kStaticClass, kLabel, "备用手机:", 206, 24, 38, 8},
    {2102, kEdit, kField, "", 246, 22, 60, 12},
    {kStatic, kStaticClass, kLabel, "特殊要求", 4, 42, 38, 8},
};
constexpr KavloDialogControl kQuickTail[] = {
    {2084, kStaticClass, kLabel, "其它要求", 4, 100, 38, 8},
    {2047, kEdit, kField, "", 44, 98, 262, 12},
    {kOk, kButtonClass, kDefault, "确定", 110, 136, 50, 14},
    {3, kButtonClass, kButton, "重置", 170, 136, 50, 14},
    {kCancel, kButtonClass, kButton, "退出", 230, 136, 50, 14},
};

constexpr KavloDialogControl kPrintControls[] = {
    {kStatic, kStaticClass, kLabel, "酒店预定号", 8, 14, 44, 8},
    {2072, kEdit, kField, "", 54, 12, 90, 12},
    {kOk, kButtonClass, kDefault, "确定", 30, 44, 40, 14},
    {kCancel, kButtonClass, kButton, "取消", 84, 44, 40, 14},
};

constexpr KavloDialogControl kCancelControls[] = {
    {kStatic, kStaticClass, kLabel, "订单编号", 8, 14, 40, 8},
    {2072, kEdit, kField, "", 50, 12, 90, 12},
    {kOk, kButtonClass, kDefault, "确定", 28, 48, 40, 14},
    {2081, kButtonClass, kButton, "取消", 82, 48, 40, 14},
};

constexpr KavloDialogControl kSignInControls[] = {
    {kStatic, kStaticClass, kLabel, "用户名：", 8, 12, 36, 8},
    {2100, kEdit, kField, "", 46, 10, 94, 12},
    {kStatic, kStaticClass, kLabel, "密码：", 8, 30, 36, 8},
    {2103, kEdit, kField | ES_PASSWORD, "", 46, 28, 94, 12},
    {kOk, kButtonClass, kDefault, "确定", 28, 56, 40, 14},
    {kCancel, kButtonClass, kButton, "取消", 82, 56, 40, 14},
};

constexpr KavloDialogControl kOrderQueryControls[] = {
    {kStatic, kStaticClass, kLabel, "按旅客姓名查询", 8, 10, 60, 8},
    {2102, kEdit, kField, "", 70, 8, 134, 12},
    {2110, kButtonClass, kCheck, "预订起始时间查询", 8, 28, 80, 10},
    {2104, kPicker, kField | platform::WS_DISABLED, "", 90, 27, 80, 12},
    {2111, kButtonClass, kCheck | platform::WS_DISABLED, "预订结止时间查询", 8, 46, 80, 10},
    {2112, kPicker, kField | platform::WS_DISABLED, "", 90, 45, 80, 12},
    {kStatic, kStaticClass, kLabel, "按订单编号查询", 8, 66, 60, 8},
    {2103, kEdit, kField, "", 70, 64, 134, 12},
    {kOk, kButtonClass, kDefault, "查询", 50, 94, 44, 14},
    {kCancel, kButtonClass, kButton, "取消", 118, 94, 44, 14},
};

platform::DialogControl Gbk(const KavloDialogControl& control)
{
    return platform::DialogControl{control.id, control.className, control.style, platform::Utf8ToGbk(control.text),
                                   control.x, control.y, control.cx, control.cy};
}

void Append(platform::DialogTemplate& dialog, std::span<const KavloDialogControl> controls)
{
    for (const KavloDialogControl& control : controls) {
        dialog.controls.push_back(Gbk(control));
    }
}

// The fourteen request boxes, a row per group from `top`.
void AppendRequests(platform::DialogTemplate& dialog, int top)
{
    int column = 0;
    int group = 1;
    for (const SpecialRequest& request : SpecialRequests()) {
        if (request.group != group) {
            group = request.group;
            column = 0;
        }
        const bool wide = request.group == 4;  // the two long arrival requests
        const int x = 44 + column * (wide ? 132 : 64);
        const int y = top + (request.group - 1) * 14;
        dialog.controls.push_back(Gbk({static_cast<uint32_t>(request.id), kButtonClass, kCheck, request.caption, static_cast<int16_t>(x),
                                       static_cast<int16_t>(y), static_cast<int16_t>(wide ? 130 : 62), 10}));
        ++column;
    }
}

platform::DialogTemplate Dialog(uint32_t id, const char* caption, int cx, int cy)
{
    platform::DialogTemplate dialog;
    dialog.id = id;
    dialog.caption = platform::Utf8ToGbk(caption);
    dialog.fontFace = platform::Utf8ToGbk("宋体");
    dialog.pointSize = 9;
    dialog.cx = cx;
    dialog.cy = cy;
    return dialog;
}

} // namespace

std::string HotelString(int id)
{
    for (const KavloStringEntry& entry : kStrings) {
        if (static_cast<int>(entry.id) == id) {
            return platform::Utf8ToGbk(entry.text);
        }
    }
    return {};
}

platform::DialogTemplate HotelDialogTemplate(uint32_t id)
{
    switch (id) {
    case kPanelTemplate: {
        auto dialog = Dialog(id, "酒店预订辅助工具", 475, 103);
        Append(dialog, kPanelControls);
        return dialog;
    }
    case kGuestFormTemplate: {
        auto dialog = Dialog(id, "酒店预定", 312, 202);
        Append(dialog, kGuestControls);
        AppendRequests(dialog, 106);
        Append(dialog, kGuestTail);
        return dialog;
    }
    case kQuickFormTemplate: {
        auto dialog = Dialog(id, "PNR快速预定", 313, 158);
        Append(dialog, kQuickControls);
        AppendRequests(dialog, 40);
        Append(dialog, kQuickTail);
        return dialog;
    }
    case kPrintTemplate: {
        auto dialog = Dialog(id, "打印行程单", 153, 69);
        Append(dialog, kPrintControls);
        return dialog;
    }
    case kCancelTemplate: {
        auto dialog = Dialog(id, "取消订单", 149, 74);
        Append(dialog, kCancelControls);
        return dialog;
    }
    case kSignInTemplate: {
        auto dialog = Dialog(id, "VELM登陆（SI）", 149, 82);
        Append(dialog, kSignInControls);
        return dialog;
    }
    case kOrderQueryTemplate: {
        auto dialog = Dialog(id, "订单查询", 212, 120);
        Append(dialog, kOrderQueryControls);
        return dialog;
    }
    default:
        return {};
    }
}

void ShowHotelMessage(QWidget* owner, int id)
{
    platform::ShowMessageBox(owner, HotelString(id), HotelString(kMsgCaption), platform::MB_OK);
}

} // namespace hotelaid
