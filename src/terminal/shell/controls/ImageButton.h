#pragma once
// CImageButton: a push button drawn wholly from one of four pictures of the language
// module (normal, pressed, hover, disabled) chosen by its state, with a hand cursor.
// Made by its dialog; UI thread only.

#include <QAbstractButton>

#include <cstdint>

class CImageButton : public QAbstractButton {
public:
    // Alignment style bits.
    static constexpr uint32_t kHAlignMask = 0x300, kLeft = 0x100, kRight = 0x200;
    static constexpr uint32_t kVAlignMask = 0xC00, kTop = 0x400, kBottom = 0x800;

    explicit CImageButton(QWidget* parent = nullptr);
    CImageButton(uint32_t normal, uint32_t pressed, uint32_t hover, uint32_t disabled, bool stretch,
                 QWidget* parent = nullptr);

    // Stores the ids (0: none) without repainting.
    void SetImages(uint32_t normal, uint32_t pressed, uint32_t hover, uint32_t disabled);
    // Replace the vertical or horizontal alignment bits, repaint, return the old bits.
    uint32_t SetVAlign(uint32_t style);
    uint32_t SetHAlign(uint32_t style);
    bool IsHovering() const { return m_hover; }

    // Stretch the picture over the whole button.
    bool m_stretch = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    uint32_t m_ids[4] = {0, 0, 0, 0};
    uint32_t m_style = 0;
    bool m_hover = false;
};
