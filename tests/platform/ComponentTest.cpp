/*
 * Checks that a component registered under a program id can be created by name from a shared
 * module, and that each failure gives a null pointer and a message that says why. The fixture puts
 * the sample module into a temporary program folder and registers one counter before each of its
 * tests, so those start from a working registration. The parameterized failures build on the same
 * fixture and add a registration of their own where the row names a module. The plain table test
 * copies no module, because its one creation attempt stops at the missing registration.
 */
#include "module/SampleComponent.h"
#include "platform/Component.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;

namespace {

class ComponentTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = testsupport::UseTempProgramFolder();
        // The copy must be there before the first creation. Registration gives the bare name
        // "KavloSampleModule", while the file on disk carries the lib prefix and the .so suffix.
        std::filesystem::copy_file(KAVLO_SAMPLE_MODULE, folder + "/libKavloSampleModule.so");
        RegisterComponent("Kavlo.SampleCounter", "KavloSampleModule", "CreateSampleCounter");
    }
};

TEST_F(ComponentTest, CreatesObjectsThroughTheModulesFactory)
{
    std::string error;
    // The id is in lower case here and in mixed case in SetUp, so this also checks that lookup
    // ignores case.
    std::unique_ptr<ISampleCounter> first = CreateComponent<ISampleCounter>("kavlo.samplecounter", &error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(first->Name(), "counter");
    EXPECT_EQ(first->Add(2), 2);
    EXPECT_EQ(first->Add(3), 5);
    // Each call makes a new object; the module stays loaded for both.
    std::unique_ptr<IComponent> second = CreateComponent("Kavlo.SampleCounter", &error);
    ASSERT_NE(second, nullptr) << error;
    // The untyped call returns an IComponent, hence the cast. A total of 1, where the first
    // counter already stands at 5, shows that the two objects share no state.
    EXPECT_EQ(dynamic_cast<ISampleCounter*>(second.get())->Add(1), 1);
    // Destroying one object must leave the module's code usable for the other, whose own total
    // goes on from 1 to 2.
    first.reset();
    EXPECT_EQ(dynamic_cast<ISampleCounter*>(second.get())->Add(1), 2);
}

struct FailCase {
    const char* name;
    const char* progId;
    const char* module;  // registered when set
    const char* factory;
    // Searched for inside the message, so the real text may have more around it.
    const char* error;
};

const FailCase kFailCases[] = {
    {"UnknownProgId", "Kavlo.Unknown", nullptr, nullptr, "no component is registered as \"Kavlo.Unknown\""},
    {"MissingModule", "Kavlo.Gone", "GoneModule", "CreateGone",
     "component \"Kavlo.Gone\": module \"GoneModule\" not found"},
    {"MissingFactory", "Kavlo.NoFactory", "KavloSampleModule", "CreateMissing",
     "component \"Kavlo.NoFactory\": module \"KavloSampleModule\" has no factory \"CreateMissing\""},
    {"FactoryMakesNothing", "Kavlo.Nothing", "KavloSampleModule", "CreateSampleNothing",
     "component \"Kavlo.Nothing\": its factory made no object"},
    {"OtherInterface", "Kavlo.Plain", "KavloSampleModule", "CreateSamplePlain",
     "component \"Kavlo.Plain\" does not provide the interface asked for"},
};

class ComponentFailure : public ComponentTest, public testing::WithParamInterface<FailCase> {};

TEST_P(ComponentFailure, SaysWhy)
{
    const FailCase& c = GetParam();
    if (c.module) {
        ASSERT_TRUE(RegisterComponent(c.progId, c.module, c.factory));
    }
    std::string error;
    // In the OtherInterface row the factory does make an object, yet the typed call must still
    // return null.
    EXPECT_EQ(CreateComponent<ISampleCounter>(c.progId, &error), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Component, ComponentFailure, testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComponentTable, RegistrationNeedsEveryPartAndCanBeUndone)
{
    EXPECT_FALSE(RegisterComponent("", "KavloSampleModule", "CreateSampleCounter"));
    EXPECT_FALSE(RegisterComponent("Kavlo.X", "", "CreateSampleCounter"));
    EXPECT_FALSE(RegisterComponent("Kavlo.X", "KavloSampleModule", ""));
    ASSERT_TRUE(RegisterComponent("Kavlo.X", "KavloSampleModule", "CreateSampleCounter"));
    // Removal ignores case as well: this spelling takes out the entry made as "Kavlo.X".
    UnregisterComponent("KAVLO.X");
    std::string error;
    EXPECT_EQ(CreateComponent("Kavlo.X", &error), nullptr);
    EXPECT_NE(error.find("no component is registered"), std::string::npos) << error;
}

TEST_F(ComponentTest, EveryNameOfOneComponentMakesIt)
{
    ASSERT_TRUE(RegisterComponentNames({"Kavlo.Named", "Kavlo.Named.1", "{0F1E2D3C-0000-4000-8000-000000000001}"},
                                       "KavloSampleModule", "CreateSampleCounter"));
    // The braced id was registered with upper-case hex digits and is asked for in lower case.
    for (const char* name : {"Kavlo.Named", "Kavlo.Named.1", "{0f1e2d3c-0000-4000-8000-000000000001}"}) {
        std::string error;
        EXPECT_NE(CreateComponent<ISampleCounter>(name, &error), nullptr) << name << ": " << error;
    }
    // One name refused: the others are still entered, and the caller hears of it.
    EXPECT_FALSE(RegisterComponentNames({"Kavlo.Half", ""}, "KavloSampleModule", "CreateSampleCounter"));
    EXPECT_NE(CreateComponent<ISampleCounter>("Kavlo.Half"), nullptr);
}

} // namespace
