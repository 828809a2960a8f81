#pragma once
// The interface the sample module's component implements.

#include "platform/Component.h"

#include <string>

class ISampleCounter : public platform::IComponent {
public:
    virtual int Add(int amount) = 0;
    virtual std::string Name() const = 0;
};
