// A small library loaded at run time by the platform tests: plain exports and components.
#include "SampleComponent.h"

namespace {

class Counter : public ISampleCounter {
public:
    int Add(int amount) override { return m_total += amount; }
    std::string Name() const override { return "counter"; }

private:
    int m_total = 0;
};

// A component without the counter interface.
class Plain : public platform::IComponent {};

} // namespace

extern "C" {

int SampleAdd(int a, int b)
{
    return a + b;
}

void* CreateSampleCounter()
{
    return static_cast<platform::IComponent*>(new Counter);
}

void* CreateSamplePlain()
{
    return static_cast<platform::IComponent*>(new Plain);
}

void* CreateSampleNothing()
{
    return nullptr;
}
}
