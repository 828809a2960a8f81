#pragma once
// CPriceDlg: the small child dialog (template 303) that carries the two-month price grid at
// the top of the one-way price page: it makes the grid when it is initialised, keeps it at
// its own width and a fixed height, and paints its background light grey. UI thread only.

#include "terminal/fares/PriceCalCtrl.h"

#include <QDialog>
#include <QSize>

class CPriceDlg : public QDialog {
public:
    static constexpr uint32_t kTemplateId = 303;
    static constexpr int kGridId = 549;
    static constexpr uint32_t kGridText = 55;
    static constexpr int kGridHeightAtCreation = 370;
    static constexpr int kGridHeight = 365;
    static inline const QColor kBackground{247, 247, 247};

    explicit CPriceDlg(QWidget* parent = nullptr);

    // Makes the dialog from its template and runs OnInitDialog; false without the template.
    bool Create();
    // Makes the grid once.
    bool OnInitDialog();
    CPriceCalCtrl& Grid() { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CPriceCalCtrl m_grid;
    bool m_gridCreated = false;
    QSize m_sizeAtInit;
    bool m_resized = false;
};
