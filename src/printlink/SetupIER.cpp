// The protocol settings dialog of ReaderStream, built from a template of its own.
#include "printlink/ReaderStream.h"

#include "platform/Notice.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QComboBox>
#include <QDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr uint32_t kDialogId = 11000;
constexpr uint32_t kStatic = 0xFFFF;
enum ControlId : int {
    IDC_SEND_STX = 11000,
    IDC_SEND_ETX = 11001,
    IDC_SEND_LRC = 11002,
    IDC_REPLY_STX = 11003,
    IDC_REPLY_ETX = 11004,
    IDC_REPLY_LRC = 11005,
    IDC_PRINT_DELAY = 11007,
    IDC_PRINT_MODE = 11008,
};
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr const char* kLrcNames[] = {"None", "Data", "StxData", "DataEtx", "StxDataEtx"};
constexpr const char* kModeNames[] = {"登机牌打印机", "BRD boarding control mode", "VAL validation mode", "ATB2打票机"};

platform::DialogTemplate SetupTemplate()
{
    using namespace platform;
    auto gbk = [](const char* utf8) { return Utf8ToGbk(utf8); };
    const uint32_t child = WS_VISIBLE | WS_TABSTOP;
    DialogTemplate t;
    t.id = kDialogId;
    t.caption = gbk("IER协议设置");
    t.pointSize = 9;
    t.cx = 226;
    t.cy = 150;
    auto add = [&](uint32_t id, const char* cls, uint32_t style, const char* text, int x, int y, int cx, int cy) {
        t.controls.push_back(DialogControl{id, cls, style, gbk(text), x, y, cx, cy});
    };
    add(kStatic, "BUTTON", WS_VISIBLE | BS_GROUPBOX, "发送协议:", 7, 7, 103, 70);
    add(kStatic, "STATIC", WS_VISIBLE, "STX (Hex) :", 14, 22, 44, 10);
    add(IDC_SEND_STX, "EDIT", child, "", 62, 20, 40, 12);
    add(kStatic, "STATIC", WS_VISIBLE, "ETX (Hex) :", 14, 39, 44, 10);
    add(IDC_SEND_ETX, "EDIT", child, "", 62, 37, 40, 12);
    add(kStatic, "STATIC", WS_VISIBLE, "LRC:", 14, 56, 44, 10);
    add(IDC_SEND_LRC, "COMBOBOX", child | CBS_DROPDOWNLIST, "", 62, 54, 44, 80);
    add(kStatic, "BUTTON", WS_VISIBLE | BS_GROUPBOX, "接收协议:", 116, 7, 103, 70);
    add(kStatic, "STATIC", WS_VISIBLE, "STX (Hex) :", 123, 22, 44, 10);
    add(IDC_REPLY_STX, "EDIT", child, "", 171, 20, 40, 12);
    add(kStatic, "STATIC", WS_VISIBLE, "ETX (Hex) :", 123, 39, 44, 10);
    add(IDC_REPLY_ETX, "EDIT", child, "", 171, 37, 40, 12);
    add(kStatic, "STATIC", WS_VISIBLE, "LRC:", 123, 56, 44, 10);
    add(IDC_REPLY_LRC, "COMBOBOX", child | CBS_DROPDOWNLIST, "", 171, 54, 44, 80);
    add(kStatic, "STATIC", WS_VISIBLE, "打印延时(ms):", 7, 86, 58, 10);
    add(IDC_PRINT_DELAY, "EDIT", child, "", 68, 84, 44, 12);
    add(kStatic, "STATIC", WS_VISIBLE, "打印模式:", 7, 104, 58, 10);
    add(IDC_PRINT_MODE, "COMBOBOX", child | CBS_DROPDOWNLIST, "", 68, 102, 151, 80);
    add(IDOK, "BUTTON", child | BS_DEFPUSHBUTTON, "确    定", 48, 128, 56, 15);
    add(IDCANCEL, "BUTTON", child | BS_PUSHBUTTON, "放   弃", 122, 128, 56, 15);
    return t;
}

void Notice(const char* text)
{
    platform::ShowNotice(text, "ReaderStream");
}

int HexDigit(QChar c)
{
    char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    return -1;
}

// Edits one IERSettings block; the block changes only on OK.
class CSetupIERDlg : public QDialog {
public:
    explicit CSetupIERDlg(IERSettings& block) : m_block(block), m_work(block)
    {
        platform::BuildDialog(*this, SetupTemplate());
        OnInitDialog();
    }

private:
    QLineEdit* Edit(int id) const { return static_cast<QLineEdit*>(platform::GetDlgItem(this, id)); }
    QComboBox* Combo(int id) const { return static_cast<QComboBox*>(platform::GetDlgItem(this, id)); }

    void OnInitDialog()
    {
        auto fillList = [this](int id, const auto& names, int32_t& value) {
            QComboBox* combo = Combo(id);
            for (const char* name : names) {
                combo->addItem(QString::fromUtf8(name));
            }
            if (value < 0 || value >= int32_t(std::size(names))) {
                value = 0; // out of range: shown and kept as the first entry
            }
            combo->setCurrentIndex(value);
        };
        fillList(IDC_SEND_LRC, kLrcNames, m_work.SendLrcType);
        fillList(IDC_REPLY_LRC, kLrcNames, m_work.ReplyLrcType);
        fillList(IDC_PRINT_MODE, kModeNames, m_work.PrintMode);

        ShowCharacter(IDC_SEND_STX, m_work.SendStartUsed, m_work.SendStart);
        ShowCharacter(IDC_SEND_ETX, m_work.SendEndUsed, m_work.SendEnd);
        ShowCharacter(IDC_REPLY_STX, m_work.ReplyStartExpected, m_work.ReplyStart);
        ShowCharacter(IDC_REPLY_ETX, m_work.ReplyEndExpected, m_work.ReplyEnd);
        Edit(IDC_PRINT_DELAY)->setText(QString::number(m_work.PrintDelay));
        Edit(IDC_PRINT_DELAY)->setValidator(new QIntValidator(0, INT32_MAX, this));

        connect(static_cast<QPushButton*>(platform::GetDlgItem(this, IDOK)), &QPushButton::clicked, this,
                [this] { OnOK(); });
        connect(static_cast<QPushButton*>(platform::GetDlgItem(this, IDCANCEL)), &QPushButton::clicked, this,
                &QDialog::reject);
    }

    void ShowCharacter(int id, int32_t used, int32_t character)
    {
        QLineEdit* edit = Edit(id);
        if (used) {
            char text[8];
            std::snprintf(text, sizeof text, "%.2X", unsigned(character) & 0xFF);
            edit->setText(QString::fromLatin1(text));
        }
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) { OnHexEdited(edit, text); });
    }

    // At most two hexadecimal digits; anything else typed is removed.
    void OnHexEdited(QLineEdit* edit, const QString& text)
    {
        QString kept;
        bool notHex = false;
        for (QChar c : text) {
            if (HexDigit(c) < 0) {
                notHex = true;
            } else if (kept.size() < 2) {
                kept += c;
            }
        }
        if (kept != text) {
            int cursor = std::min<int>(edit->cursorPosition(), kept.size());
            edit->setText(kept);
            edit->setCursorPosition(cursor);
        }
        if (notHex) {
            Notice("Not Hex");
        }
    }

    void StoreCharacter(int id, int32_t& used, int32_t& character)
    {
        QString text = Edit(id)->text();
        if (text.isEmpty()) {
            used = 0;
            return;
        }
        used = 1;
        int value = 0;
        for (QChar c : text.left(2)) {
            int digit = HexDigit(c);
            if (digit < 0) {
                Notice("Ilegal Char!");
                digit = 0;
            }
            value = value * 16 + digit;
        }
        character = value;
    }

    void OnOK()
    {
        StoreCharacter(IDC_SEND_STX, m_work.SendStartUsed, m_work.SendStart);
        StoreCharacter(IDC_SEND_ETX, m_work.SendEndUsed, m_work.SendEnd);
        StoreCharacter(IDC_REPLY_STX, m_work.ReplyStartExpected, m_work.ReplyStart);
        StoreCharacter(IDC_REPLY_ETX, m_work.ReplyEndExpected, m_work.ReplyEnd);
        m_work.SendLrcType = Combo(IDC_SEND_LRC)->currentIndex();
        m_work.ReplyLrcType = Combo(IDC_REPLY_LRC)->currentIndex();
        m_work.PrintMode = Combo(IDC_PRINT_MODE)->currentIndex();
        m_work.PrintDelay = Edit(IDC_PRINT_DELAY)->text().trimmed().toInt();
        m_block = m_work;
        accept();
    }

    IERSettings& m_block;
    IERSettings m_work;
};

} // namespace

int SetupIER(IERSettings* settings)
{
    if (!settings) {
        return 1;
    }
    CSetupIERDlg dialog(*settings);
    dialog.exec();
    return 0;
}
