#pragma once

#include "platform/component/Dispatch.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// One argument of a late-bound call: a value, or a reference to the caller's
// variable, which receives what the member wrote into it. A typed variable
// receives the written value converted to its type.
class Argument {
public:
    Argument(Variant value)
        : m_value(std::move(value))
    {
    }
    Argument(std::int32_t value)
        : m_value(value)
    {
    }
    Argument(double value)
        : m_value(value)
    {
    }
    Argument(bool value)
        : m_value(value)
    {
    }
    Argument(const char* value)
        : m_value(value)
    {
    }
    Argument(std::string value)
        : m_value(std::move(value))
    {
    }

    template <class T>
    static Argument ref(T& variable)
    {
        Argument argument{Variant(variable)};
        argument.m_target = &variable;
        return argument;
    }

    const Variant& value() const { return m_value; }
    bool byReference() const { return !std::holds_alternative<std::monostate>(m_target); }

    // Stores what the member left in the argument into the caller's variable.
    // Throws ComponentError (TypeMismatch, Overflow) when it does not convert.
    void writeBack(const Variant& written) const;

private:
    Variant m_value;
    std::variant<std::monostate, Variant*, std::int32_t*, double*, bool*, std::string*, Bytes*> m_target;
};

// A component object created by its programmatic identifier from the
// registry of a program folder, called late-bound by member name or dispatch
// id. Failures of creation and of calls are thrown as ComponentError with a
// description fit to show. The object is released when this goes out of
// scope; component libraries stay loaded for the life of the process.
class ComponentObject {
public:
    static ComponentObject create(const std::filesystem::path& registryFile, std::string_view progId);

    // Takes ownership of an object made elsewhere (tests, in-process classes).
    ComponentObject(std::string progId, std::unique_ptr<Dispatch> object);

    const std::string& progId() const { return m_progId; }

    // The object's control interface; null when it is no control.
    Control* control() const { return m_object->control(); }

    // Throws ComponentError (UnknownMember) when the object has no such member.
    int memberId(std::string_view name) const;

    Variant call(std::string_view method, std::initializer_list<Argument> args = {});
    Variant get(std::string_view property);
    void put(std::string_view property, const Variant& value);

    // The call by dispatch id. By-reference arguments are written back only
    // when the call succeeds.
    Variant invoke(int memberId, InvokeKind kind, std::span<const Argument> args);

private:
    std::string m_progId;
    std::unique_ptr<Dispatch> m_object;
};

// Runs a component library's self-registration against a registry file
// (what the build's registering tool does). Throws ComponentError.
void registerComponentLibrary(const std::filesystem::path& library, const std::filesystem::path& registryFile);
void unregisterComponentLibrary(const std::filesystem::path& library, const std::filesystem::path& registryFile);

} // namespace platform
