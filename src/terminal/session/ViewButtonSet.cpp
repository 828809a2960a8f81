/*
 * Makes push buttons as children of the view, places them by cell and keeps each with its code in
 * the order added. A click passes the code to the one callback given at construction. Codes need
 * not be unique: Button returns the first match.
 */
#include "terminal/session/ViewButtonSet.h"

#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/session/core/ViewButtonCodes.h"

#include <QPushButton>

ViewButtonSet::ViewButtonSet(QWidget* view, std::function<void(int)> onClick)
    : m_view(view), m_onClick(std::move(onClick))
{
}

ViewButtonSet::~ViewButtonSet() { RemoveAll(); }

QPushButton* ViewButtonSet::AddButton(int row, int column, int code, int cellWidth, int cellHeight)
{
    const ButtonCell cell = ClampButtonCell(row, column);
    const unsigned caption = ButtonCaptionId(code);
    auto* button = new QPushButton(caption ? platform::GbkToQString(platform::LoadString(caption)) : QString(), m_view);
    button->setFocusPolicy(Qt::NoFocus);
    button->adjustSize();
    // Cells count from 1: row 3, column 11 with cells of 8 by 16 lands at x 80, y 32.
    button->move((cell.column - 1) * cellWidth, (cell.row - 1) * cellHeight);
    button->resize(button->width(), cellHeight);
    QObject::connect(button, &QPushButton::clicked, m_view, [this, code] {
        if (m_onClick)
            m_onClick(code);
    });
    button->show();
    m_buttons.emplace_back(code, button);
    return button;
}

void ViewButtonSet::RemoveAll()
{
    // Deferred deletion lets a click handler remove the very button whose signal is still running.
    for (auto& [code, button] : m_buttons)
        button->deleteLater();
    m_buttons.clear();
}

std::vector<int> ViewButtonSet::Codes() const
{
    std::vector<int> codes;
    for (const auto& entry : m_buttons)
        codes.push_back(entry.first);
    return codes;
}

QPushButton* ViewButtonSet::Button(int code) const
{
    for (const auto& [c, button] : m_buttons)
        if (c == code)
            return button;
    return nullptr;
}
