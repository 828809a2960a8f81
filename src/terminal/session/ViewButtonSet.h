#pragma once
// ViewButtonSet: the buttons a session view lays over its cells for the member pages (page
// up, page down, row buttons). Each button carries its code; a click goes to the view's
// member handling. Owned by its view. UI thread only.

#include <functional>
#include <vector>

class QPushButton;
class QWidget;

class ViewButtonSet {
public:
    // `cellSize` gives the view's cell width and height; `onClick` gets a button's code.
    ViewButtonSet(QWidget* view, std::function<void(int code)> onClick);
    ~ViewButtonSet();

    // A button at the cell (row 1-24, column 1-80, clamped) captioned by its code.
    QPushButton* AddButton(int row, int column, int code, int cellWidth, int cellHeight);
    void RemoveAll();
    std::vector<int> Codes() const;
    QPushButton* Button(int code) const;

private:
    QWidget* m_view;
    std::function<void(int)> m_onClick;
    std::vector<std::pair<int, QPushButton*>> m_buttons;
};
