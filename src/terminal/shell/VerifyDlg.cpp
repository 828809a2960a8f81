/*
 * Shows a bitmap held in memory inside a dialog and collects the text typed below it.
 * CheckVerificationPicture inspects the raw headers and is meant to run before SetPicture, which
 * checks nothing itself. SetPicture draws the picture where the edit box stood and pushes the
 * controls down. OK stores the typed text before the dialog ends and a rejection empties it, so
 * the code is read after closing.
 */
#include "VerifyDlg.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cstring>

namespace {
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr int kOk = 1;
constexpr int kCancel = 2;

// The top byte is widened to unsigned first, because shifting a value of 128 or more by 24 would
// reach the sign bit of an int.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
} // namespace

std::string CheckVerificationPicture(const uint8_t* file, size_t size)
{
    if (size < kFileHeaderSize + kInfoHeaderSize)
        return "picture of " + std::to_string(size) + " bytes is shorter than its headers";
    const uint32_t bitsOffset = ReadLe32(file + 10);
    const uint32_t infoSize = ReadLe32(file + kFileHeaderSize);
    // The subtraction cannot wrap, since at least 54 bytes are known to be present here.
    if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderSize)
        return "picture header of " + std::to_string(infoSize) + " bytes does not fit";
    if (bitsOffset < kFileHeaderSize + infoSize || bitsOffset >= size)
        return "picture bits at offset " + std::to_string(bitsOffset) + " lie outside the picture";
    const auto width = static_cast<int32_t>(ReadLe32(file + 18));
    const auto height = static_cast<int32_t>(ReadLe32(file + 22));
    const uint16_t bitCount = ReadLe16(file + 28);
    const uint32_t compression = ReadLe32(file + 30);
    // A negative height is accepted, as it marks rows stored top down; INT32_MIN is refused
    // because it has no positive 32-bit counterpart.
    if (width <= 0 || height == 0 || height == INT32_MIN || bitCount == 0 || bitCount > 32)
        return "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be shown";
    // Only uncompressed rows have a length that follows from the dimensions.
    if (compression == 0) {
        // Rows are padded to 32-bit words: 5 pixels of 24 bits make 120 bits, (120 + 31) / 32
        // gives 4 words, so 16 bytes. Within the limits above, stride times rows stays below 2^64.
        const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
        const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
        if (stride * rows > size - bitsOffset)
            return "picture bits run past the end of the picture";
    }
    return {};
}

CVerifyDlg::CVerifyDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplateId);
    // Qt honours the removal of the close button only together with CustomizeWindowHint.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    if (auto* ok = qobject_cast<QPushButton*>(platform::GetDlgItem(this, kOk))) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &CVerifyDlg::accept);
    }
    if (auto* cancel = qobject_cast<QPushButton*>(platform::GetDlgItem(this, kCancel)))
        connect(cancel, &QPushButton::clicked, this, &CVerifyDlg::reject);
    if (QLineEdit* edit = Edit()) {
        m_topLeft = edit->geometry().topLeft();
        edit->setFocus();
    }
}

QLineEdit* CVerifyDlg::Edit() const { return qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kCodeId)); }

// Shifts start from the current geometry, so this is for one call per dialog.
void CVerifyDlg::SetPicture(const uint8_t* file, size_t length)
{
    m_picture = QImage::fromData(file, static_cast<int>(length), "BMP");
    QWidget* edit = Edit();
    QWidget* ok = platform::GetDlgItem(this, kOk);
    QWidget* cancel = platform::GetDlgItem(this, kCancel);
    if (!edit || !ok || !cancel)
        return;
    QRect editRect = edit->geometry(), okRect = ok->geometry(), cancelRect = cancel->geometry();
    QSize dialogSize = size();
    m_topLeft = editRect.topLeft();
    // A picture wider than the button row widens the edit box and the dialog.
    const int excess = m_picture.width() - (cancelRect.right() - okRect.left() + 1);
    // Buttons spanning x 20 to 179 take 160 pixels, so a 200-pixel picture gives an excess of 40.
    // OK keeps its x.
    if (excess > 0) {
        editRect.setWidth(editRect.width() + excess);
        cancelRect.translate(excess, 0);
        dialogSize.rwidth() += excess;
    }
    const int down = m_picture.height() + kPictureGap;
    editRect.translate(0, down);
    okRect.translate(0, down);
    cancelRect.translate(0, down);
    dialogSize.rheight() += down;
    edit->setGeometry(editRect);
    ok->setGeometry(okRect);
    cancel->setGeometry(cancelRect);
    cancel->hide();
    setFixedSize(dialogSize);
    update();
}

void CVerifyDlg::accept()
{
    // The text must be stored before the base class ends the dialog and its caller goes on to read
    // the code.
    if (QLineEdit* edit = Edit())
        m_code = platform::QStringToGbk(edit->text());
    QDialog::accept();
}

void CVerifyDlg::reject()
{
    if (QLineEdit* edit = Edit())
        edit->clear();
    m_code.clear();
    QDialog::reject();
}

void CVerifyDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(m_topLeft, m_picture);
}

void CVerifyDlg::keyPressEvent(QKeyEvent* event)
{
    // With Cancel hidden the dialog ends only through OK.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter is handled by QDialog, which clicks the default button, OK.
    QDialog::keyPressEvent(event);
}
