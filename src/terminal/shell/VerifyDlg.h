#pragma once
// The verification-code dialog (template 264): the host's picture of a code above the edit
// box the user types it into. It ends only through OK or Enter.

#include <QDialog>
#include <QImage>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <string>

class QLineEdit;

// Why a verification picture (a bitmap file in memory) cannot be shown; empty when it can:
// its headers, colour table and pixel bits must lie within `size`.
std::string CheckVerificationPicture(const uint8_t* file, size_t size);

class CVerifyDlg : public QDialog {
public:
    static constexpr uint32_t kTemplateId = 264;
    static constexpr int kCodeId = 1005;
    static constexpr int kPictureGap = 10;

    explicit CVerifyDlg(QWidget* parent = nullptr);

    // The picture file (checked with CheckVerificationPicture); the controls move below it.
    void SetPicture(const uint8_t* file, size_t length);
    // The typed code (GBK), once the dialog ended with OK.
    std::string GetCode() const { return m_code; }
    QPoint PictureTopLeft() const { return m_topLeft; }
    const QImage& Picture() const { return m_picture; }

    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* Edit() const;

    QImage m_picture;
    QPoint m_topLeft;
    std::string m_code;
};
