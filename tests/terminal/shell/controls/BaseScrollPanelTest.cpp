// The scroll panel's steps, limits and resets, with a child control that really moves.
#include "ControlsTestSupport.h"

#include "terminal/shell/controls/BaseScrollPanel.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using Panel = CBaseScrollPanel;

namespace {

struct Fixture {
    QWidget parent;
    Panel* panel;
    QLabel* child;
    Fixture(int contentHeight, int clientHeight)
    {
        panel = new Panel(&parent);
        panel->resize(300, clientHeight);
        child = new QLabel(QStringLiteral("row"), panel);
        child->move(5, 700);
        panel->SetContentSize(contentHeight, 0);
        parent.resize(400, 1200);
        parent.show();
    }
};

} // namespace

TEST(BaseScrollPanel, StepsOfAThousandInFourHundred)
{
    Fixture f(1000, 400);
    EXPECT_EQ(Panel::PageStep(600), 120);
    EXPECT_EQ(Panel::LineStep(600), 30);
    EXPECT_EQ(Panel::WheelStep(600), 60);
    f.panel->OnVScroll(Panel::SB_PAGEDOWN, 0);
    EXPECT_EQ(f.panel->VerticalPosition(), 120);
    f.panel->OnVScroll(Panel::SB_LINEDOWN, 0);
    EXPECT_EQ(f.panel->VerticalPosition(), 150);
    EXPECT_EQ(f.panel->VerticalBar()->value(), 150);
    EXPECT_EQ(f.child->y(), 700 - 150);
    f.panel->OnVScroll(Panel::SB_THUMBTRACK, 590);
    EXPECT_EQ(f.panel->VerticalPosition(), 590);
    f.panel->OnVScroll(Panel::SB_LINEDOWN, 0);  // only 10 remain
    EXPECT_EQ(f.panel->VerticalPosition(), 600);
    f.panel->OnVScroll(Panel::SB_LINEDOWN, 0);  // at the end: nothing
    EXPECT_EQ(f.panel->VerticalPosition(), 600);
    EXPECT_EQ(f.child->y(), 100);
    f.panel->OnVScroll(Panel::SB_TOP, 0);  // not a code the panel moves for
    EXPECT_EQ(f.panel->VerticalPosition(), 600);
    // A real wheel turn up moves one wheel step.
    QWheelEvent up(QPointF(10, 10), f.panel->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.panel, &up);
    EXPECT_EQ(f.panel->VerticalPosition(), 540);
    f.panel->OnMouseWheel(-120);
    EXPECT_EQ(f.panel->VerticalPosition(), 600);
    // A resize starts the bars again at 0; the contents stay where they are.
    f.panel->resize(300, 380);
    EXPECT_EQ(f.panel->VerticalPosition(), 0);
    EXPECT_EQ(f.panel->VerticalBar()->value(), 0);
    EXPECT_EQ(f.panel->VerticalBar()->maximum(), 620);
    EXPECT_EQ(f.child->y(), 100);
}

TEST(BaseScrollPanel, SmallRangesStepByFiveAndStopAtTheEnds)
{
    Fixture f(420, 400);
    f.panel->OnVScroll(Panel::SB_PAGEDOWN, 0);
    EXPECT_EQ(f.panel->VerticalPosition(), 5);
    for (int i = 0; i < 5; ++i) {
        f.panel->OnVScroll(Panel::SB_LINEDOWN, 0);
    }
    EXPECT_EQ(f.panel->VerticalPosition(), 20);
    f.panel->OnVScroll(Panel::SB_PAGEUP, 0);
    EXPECT_EQ(f.panel->VerticalPosition(), 15);
    f.panel->OnMouseWheel(120);
    EXPECT_EQ(f.panel->VerticalPosition(), 10);
    f.panel->SetContentSize(0, 0);  // keeps the sizes, starts again at 0
    EXPECT_EQ(f.panel->VerticalPosition(), 0);
}

TEST(BaseScrollPanel, ContentThatFitsMovesOnlyByTheThumb)
{
    Fixture f(300, 400);
    f.panel->OnVScroll(Panel::SB_LINEDOWN, 0);
    f.panel->OnVScroll(Panel::SB_PAGEDOWN, 0);
    f.panel->OnMouseWheel(-120);
    EXPECT_EQ(f.panel->VerticalPosition(), 0);
    EXPECT_EQ(f.child->y(), 700);
    f.panel->OnVScroll(Panel::SB_THUMBPOSITION, 40);
    EXPECT_EQ(f.panel->VerticalPosition(), 40);
    EXPECT_EQ(f.child->y(), 660);
    // Horizontally the same rules.
    f.panel->SetContentSize(0, 500);
    f.panel->OnHScroll(Panel::SB_LINEDOWN, 0);
    EXPECT_EQ(f.panel->HorizontalPosition(), 10);  // range 200: line step 10
    EXPECT_EQ(f.child->x(), -5);
}

TEST(BaseScrollPanel, TheBarsOwnArrowsScrollThePanel)
{
    Fixture f(1000, 400);
    f.parent.show();
    QScrollBar* bar = f.panel->VerticalBar();
    ASSERT_TRUE(bar->isVisible());
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.panel->VerticalPosition(), 30);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(f.panel->VerticalPosition(), 150);
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(f.child->y(), 550);
}
