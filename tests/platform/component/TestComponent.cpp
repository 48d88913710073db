// A small component library for the component layer's tests:
// "Candicam.TestObject" with a method, by-reference arguments, a failure and
// properties; "Candicam.Unbuildable", whose construction fails.

#include "platform/component/ComponentServer.h"
#include "platform/component/DispatchObject.h"

namespace {

// Test object whose members are registered by dispatch id, name and argument count. Each handler
// receives the call's arguments as a writable span; what it writes there is what by-reference
// callers see afterwards.
class TestObject : public platform::DispatchObject {
public:
    TestObject()
    {
        // toInt converts as well as reads, so a caller may pass "40" and get 42 back.
        addMethod(1, "Add", 2, [](std::span<platform::Variant> args) {
            return platform::Variant(args[0].toInt() + args[1].toInt());
        });
        // Swap(a, b): exchanges its two by-reference arguments.
        addMethod(2, "Swap", 2, [](std::span<platform::Variant> args) {
            std::swap(args[0], args[1]);
            return platform::Variant();
        });
        // Describe(text, out length, out upper): writes through arguments 2 and 3.
        addMethod(3, "Describe", 3, [](std::span<platform::Variant> args) {
            // The text in argument 1 is read before arguments 2 and 3 are overwritten.
            const std::string text = args[0].toString();
            args[1] = static_cast<std::int32_t>(text.size());
            std::string upper = text;
            // The cast to unsigned char keeps std::toupper defined for bytes above 127.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            args[2] = upper;
            return platform::Variant(true);
        });
        // The message passed as the only argument is what callers later see as the Raised error's
        // description.
        addMethod(4, "Fail", 1,
                  [](std::span<platform::Variant> args) -> platform::Variant { platform::raise(args[0].toString()); });
        // Port reads and writes m_port; a written value goes through toInt, so "3" is stored as 3.
        addProperty(
            10, "Port", [this] { return platform::Variant(m_port); },
            [this](const platform::Variant& value) { m_port = value.toInt(); });
        // With no setter this property is read-only, and putting it fails with ReadOnlyProperty.
        addProperty(11, "Version", [] { return platform::Variant("1.0"); });
        // An empty getter makes Baud write-only; writing it changes m_port, which is why Port then
        // reads the written value.
        addProperty(12, "Baud", {}, [this](const platform::Variant& value) { m_port = value.toInt(); });
    }

private:
    // Starts at 1, the value the property tests read before any put.
    std::int32_t m_port = 1;
};

class Unbuildable : public platform::DispatchObject {
public:
    // The constructor throws, so createObject must turn the exception into an error whose
    // description carries this message.
    Unbuildable() { throw std::runtime_error("the device is missing"); }
};

// Maps each class identifier to the exported factory function that builds it. Registration writes
// these pairs into the registry file.
constexpr platform::ServedClass kClasses[] = {
    {"Candicam.TestObject", "Test_CreateObject"},
    {"Candicam.Unbuildable", "Test_CreateUnbuildable"},
};

} // namespace

// The first parameter is ignored. createObject builds a TestObject into *object, or writes a
// message of at most size bytes into error.
CANDICAM_COMPONENT_EXPORT int Test_CreateObject(const char*, platform::Dispatch** object, char* error, std::size_t size)
{
    return platform::createObject<TestObject>(object, error, size);
}

CANDICAM_COMPONENT_EXPORT int Test_CreateUnbuildable(const char*, platform::Dispatch** object, char* error,
                                                     std::size_t size)
{
    return platform::createObject<Unbuildable>(object, error, size);
}

CANDICAM_COMPONENT_EXPORT int CandicamRegisterServer(const char* registryFile, char* error, std::size_t size)
{
    // The class table is passed together with an address inside this library.
    return platform::registerServer(registryFile, kClasses, reinterpret_cast<const void*>(&CandicamRegisterServer),
                                    error, size);
}

CANDICAM_COMPONENT_EXPORT int CandicamUnregisterServer(const char* registryFile, char* error, std::size_t size)
{
    return platform::unregisterServer(registryFile, kClasses, error, size);
}
