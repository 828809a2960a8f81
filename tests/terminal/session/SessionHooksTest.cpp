// The session hooks in layers: each layer serves what it overrides, the rest goes below.
#include "terminal/session/SessionHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Calls {
    std::vector<std::string> made;
};

class TipsLayer : public SessionHooks {
public:
    explicit TipsLayer(Calls& calls) : m_calls(calls) {}
    bool TipsEnabled() override { return true; }
    void HideTip() override { m_calls.made.push_back("tips hide"); }
    void SwapCities() override { m_calls.made.push_back("tips swap"); }

private:
    Calls& m_calls;
};

class PanelLayer : public SessionHooks {
public:
    explicit PanelLayer(Calls& calls) : m_calls(calls) {}
    void SwapCities() override { m_calls.made.push_back("panel swap"); }

private:
    Calls& m_calls;
};

TEST(SessionHooksLayers, ACallALayerDoesNotServeGoesToTheLayerBelow)
{
    Calls calls;
    TipsLayer tips(calls);
    PanelLayer panel(calls);
    InstallSessionHooks(&tips);
    InstallSessionHooks(&panel);
    ASSERT_EQ(&TheSessionHooks(), &panel);
    TheSessionHooks().SwapCities();
    TheSessionHooks().HideTip();
    EXPECT_TRUE(TheSessionHooks().TipsEnabled());
    EXPECT_EQ(&TheSessionHooks().Member(), &tips.Member());
    EXPECT_EQ(calls.made, (std::vector<std::string>{"panel swap", "tips hide"}));

    // The lower layer taken out: the upper one reaches the inert calls.
    RemoveSessionHooks(&tips);
    calls.made.clear();
    TheSessionHooks().HideTip();
    EXPECT_FALSE(TheSessionHooks().TipsEnabled());
    EXPECT_TRUE(calls.made.empty());
    // Installed again it goes on top.
    InstallSessionHooks(&tips);
    TheSessionHooks().SwapCities();
    EXPECT_EQ(calls.made, std::vector<std::string>{"tips swap"});
    RemoveSessionHooks(&tips);
    RemoveSessionHooks(&panel);
    EXPECT_NE(&TheSessionHooks(), &panel);
    EXPECT_FALSE(TheSessionHooks().TipsEnabled());
}

} // namespace
