/*
 * Tests late-bound component objects end to end against the test component library. Each fixture
 * test first registers that library into a registry file in a fresh temporary program folder. It
 * then creates objects by class identifier and calls methods and properties by name or by dispatch
 * id. Failures are caught as ComponentError through errorOf and checked by their ErrorCode and
 * description. The last test runs the registration tool as a separate process and shows that an
 * entry inside the program folder survives moving the folder.
 */
#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"
#include "platform/component/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::Argument;
using platform::ComponentError;
using platform::ComponentObject;
using platform::ErrorCode;
using platform::InvokeKind;
using platform::Variant;

// Runs f and returns the ComponentError it throws (fails when none).
template <class F>
ComponentError errorOf(F&& f)
{
    // When f throws a different exception it is not caught here, and the test fails as an uncaught
    // exception.
    try {
        f();
    } catch (const ComponentError& error) {
        return error;
    }
    ADD_FAILURE() << "no ComponentError";
    // ADD_FAILURE does not stop the test, so a placeholder error with code None is returned and
    // the caller's own checks fail as well.
    return ComponentError(ErrorCode::None, "");
}

class ComponentObjectTest : public ::testing::Test {
protected:
    // Runs before every test, so each test starts with both test classes registered in its own
    // folder.
    void SetUp() override { platform::registerComponentLibrary(TEST_COMPONENT_LIBRARY, registry()); }

    fs::path registry() const { return platform::ComponentRegistry::ofProgramFolder(folder.path()).file(); }
    ComponentObject create() { return ComponentObject::create(registry(), "Candicam.TestObject"); }

    TempFolder folder;
};

TEST_F(ComponentObjectTest, CreatesByIdentifierAndCallsByNameOrDispatchId)
{
    // Class identifiers match without regard to case.
    ComponentObject object = ComponentObject::create(registry(), "candicam.testobject");
    EXPECT_EQ(object.call("Add", {2, 3}), Variant(5));
    // Member names match without regard to case too, and the text "40" is converted to a number by
    // the Add handler.
    EXPECT_EQ(object.call("ADD", {"40", 2}), Variant(42));
    const Argument args[] = {Argument(10), Argument(-4)};
    // memberId resolves a name to its dispatch id once, and invoke then calls by id with an
    // explicit invoke kind.
    EXPECT_EQ(object.invoke(object.memberId("add"), InvokeKind::Method, args), Variant(6));
}

TEST_F(ComponentObjectTest, CreationFailuresCarryADescription)
{
    const ComponentError unknown = errorOf([&] { ComponentObject::create(registry(), "ZorvexFace.Nothing"); });
    EXPECT_EQ(unknown.code(), ErrorCode::ClassNotRegistered);
    EXPECT_NE(unknown.description().find("ZorvexFace.Nothing"), std::string::npos);

    // A registry file that does not exist is treated as having no classes, not as a separate
    // error.
    const ComponentError noRegistry = errorOf(
        [&] { ComponentObject::create(folder.path() / "elsewhere" / "components.ini", "Candicam.TestObject"); });
    EXPECT_EQ(noRegistry.code(), ErrorCode::ClassNotRegistered);

    const ComponentError throwing = errorOf([&] { ComponentObject::create(registry(), "Candicam.Unbuildable"); });
    EXPECT_EQ(throwing.code(), ErrorCode::CannotCreateObject);
    EXPECT_NE(throwing.description().find("the device is missing"), std::string::npos);

    // The entry points at a library file that does not exist. Loading fails, and the description
    // names the file.
    platform::ComponentRegistry(registry()).add({"Gone.Library", folder.path() / "libGone.so", "Create"});
    const ComponentError missing = errorOf([&] { ComponentObject::create(registry(), "Gone.Library"); });
    EXPECT_EQ(missing.code(), ErrorCode::CannotLoadLibrary);
    EXPECT_NE(missing.description().find("libGone.so"), std::string::npos);

    // The library loads but has no such factory symbol, which is also reported as
    // CannotLoadLibrary.
    platform::ComponentRegistry(registry()).add({"No.Factory", TEST_COMPONENT_LIBRARY, "NoSuchFactory"});
    EXPECT_EQ(errorOf([&] { ComponentObject::create(registry(), "No.Factory"); }).code(), ErrorCode::CannotLoadLibrary);
}

TEST_F(ComponentObjectTest, PassesByReferenceResultsBack)
{
    ComponentObject object = create();

    // Argument::ref binds the caller's variables, so the values the handler swaps come back into a
    // and b.
    Variant a("left"), b(7);
    object.call("Swap", {Argument::ref(a), Argument::ref(b)});
    EXPECT_EQ(a, Variant(7));
    EXPECT_EQ(b, Variant("left"));

    // Typed variables receive the written value converted to their type;
    // a by-value argument is not touched.
    std::string text = "abc";
    std::int32_t length = 0;
    std::string upper;
    object.call("Describe", {Argument::ref(text), Argument::ref(length), Argument::ref(upper)});
    EXPECT_EQ(length, 3);
    EXPECT_EQ(upper, "ABC");
    EXPECT_EQ(text, "abc");

    Variant byValue(0);
    // A plain Variant is passed by value, so what Describe writes to argument 2 is discarded.
    object.call("Describe", {"hello", byValue, Argument::ref(upper)});
    EXPECT_EQ(byValue, Variant(0));
    EXPECT_EQ(upper, "HELLO");

    // A written value the caller's variable cannot hold is a type mismatch.
    std::int32_t notANumber = 0;
    // The upper-cased text written to argument 3 cannot convert to std::int32_t.
    EXPECT_EQ(errorOf([&] {
                  object.call("Describe", {"x", 0, Argument::ref(notANumber)});
              }).code(),
              ErrorCode::TypeMismatch);
}

TEST_F(ComponentObjectTest, CallFailuresCarryADescription)
{
    ComponentObject object = create();

    const ComponentError raised = errorOf([&] { object.call("Fail", {"the reader is busy"}); });
    EXPECT_EQ(raised.code(), ErrorCode::Raised);
    EXPECT_EQ(raised.description(), "the reader is busy");

    std::int32_t untouched = 9;
    // The call is refused before the handler runs, so the by-reference variable keeps 9.
    const ComponentError wrongCount = errorOf([&] { object.call("Add", {Argument::ref(untouched)}); });
    EXPECT_EQ(wrongCount.code(), ErrorCode::WrongArgumentCount);
    EXPECT_EQ(untouched, 9);

    const ComponentError unknown = errorOf([&] { object.call("Explode"); });
    EXPECT_EQ(unknown.code(), ErrorCode::UnknownMember);
    EXPECT_NE(unknown.description().find("Explode"), std::string::npos);

    // Conversion inside the handler fails for "two" and reaches the caller as TypeMismatch.
    EXPECT_EQ(errorOf([&] { object.call("Add", {"two", 2}); }).code(), ErrorCode::TypeMismatch);
}

TEST_F(ComponentObjectTest, GetsAndPutsProperties)
{
    ComponentObject object = create();
    EXPECT_EQ(object.get("Port"), Variant(1));
    object.put("port", "3");
    EXPECT_EQ(object.get("Port"), Variant(3));
    // A readable property can also be invoked as a method and returns its value.
    EXPECT_EQ(object.call("Port"), Variant(3)); // read as a method, like late-bound callers do
    EXPECT_EQ(object.get("Version"), Variant("1.0"));
    EXPECT_EQ(errorOf([&] { object.put("Version", "2.0"); }).code(), ErrorCode::ReadOnlyProperty);
    // Add is a method, and reading it as a property is refused.
    EXPECT_EQ(errorOf([&] { object.get("Add"); }).code(), ErrorCode::NotInvokable);

    // A write-only property takes a value and refuses to be read, as a
    // property or as a method.
    object.put("Baud", 7);
    EXPECT_EQ(object.get("Port"), Variant(7));
    EXPECT_EQ(errorOf([&] { object.get("Baud"); }).code(), ErrorCode::WriteOnlyProperty);
    EXPECT_EQ(errorOf([&] { object.call("Baud"); }).code(), ErrorCode::WriteOnlyProperty);
}

TEST(ComponentRegistration, TheToolRegistersALibraryThatMovesWithItsProgramFolder)
{
    TempFolder folder;
    const fs::path program = folder.path() / "program";
    fs::create_directories(program);
    fs::copy_file(TEST_COMPONENT_LIBRARY, program / "libTest.so");

    // Each path is put in single quotes so that the shell passes it as one word.
    const std::string command = std::string("'") + REGCOMPONENT_TOOL + "' '" + program.string() + "' '"
        + (program / "libTest.so").string() + "'";
    // std::system returns the tool's exit status here, and 0 means registration succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0);

    const fs::path moved = folder.path() / "moved";
    fs::rename(program, moved);
    const auto registry = platform::ComponentRegistry::ofProgramFolder(moved);
    // The entry was stored relative to the program folder, so it still resolves after the folder
    // is renamed.
    EXPECT_EQ(registry.find("Candicam.TestObject")->library, "libTest.so");
    EXPECT_EQ(ComponentObject::create(registry.file(), "Candicam.TestObject").call("Add", {1, 1}), Variant(2));

    const std::string unregister = std::string("'") + REGCOMPONENT_TOOL + "' -u '" + moved.string() + "' '"
        + (moved / "libTest.so").string() + "'";
    ASSERT_EQ(std::system(unregister.c_str()), 0);
    // classes() rereads the file, so it shows what the tool removed after this registry object was
    // made.
    EXPECT_TRUE(registry.classes().empty());
}

} // namespace
