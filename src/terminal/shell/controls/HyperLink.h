#pragma once
// CHyperLink: a text that shows a link in link, hover and visited colours, underlines while
// the mouse is over it, fits itself to its text and opens its target with the desktop's URL
// opener. OpenLink also serves the main frame on its own. Made by its dialog or the frame;
// UI thread only.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>

class CHyperLink : public QLabel {
public:
    // Results of OpenLink: above 32 is success.
    static constexpr int kOpened = 33;
    static constexpr int kNoAssociation = 31;
    static constexpr int kTimerId = 100;
    // Static styles that place the fitted window: centred, right-aligned, centred vertically.
    static constexpr uint32_t kCenter = 0x1, kRight = 0x2, kCenterImage = 0x200;

    explicit CHyperLink(QWidget* parent = nullptr);

    // Takes the place of a control made from a template: its text, font and geometry.
    void SubclassDlgItem(QWidget* item);
    // Target text, GBK.
    void SetLinkTarget(const std::string& target);
    const std::string& GetLinkTarget() const { return m_target; }
    void SetHoverCursor(std::optional<QCursor> cursor);
    void SetVisited(bool visited);
    // The static style of the control (kCenter, kRight, kCenterImage); 0 by default.
    void SetStaticStyle(uint32_t style) { m_style = style; }
    bool IsVisited() const { return m_visited; }
    bool IsOver() const { return m_over; }

    // Opens `target` (GBK) when it is an http, https or mailto URL; kOpened, else
    // kNoAssociation. Other targets are never handed to a program.
    static int OpenLink(const std::string& target, int showCommand = 1);
    // "Unable to open hyperlink:\n\n" and the text for `code` (GBK).
    static std::string ErrorText(int code);
    // The box a failed open shows.
    static void ReportError(QWidget* owner, int code);

    QColor LinkColor() const { return m_linkColor; }
    QColor VisitedColor() const { return m_visitedColor; }
    QColor HoverColor() const { return m_hoverColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Prepare();
    void FitWindow();

    std::string m_target;
    QColor m_linkColor{0, 0, 238};
    QColor m_visitedColor{85, 26, 139};
    QColor m_hoverColor{255, 0, 0};
    bool m_over = false;
    bool m_visited = false;
    bool m_autoFit = true;
    uint32_t m_style = 0;
    QFont m_normalFont;
    QFont m_underlineFont;
    std::optional<QCursor> m_hoverCursor;
    QBasicTimer m_timer;
};
