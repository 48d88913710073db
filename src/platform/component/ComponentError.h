#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// Why a component call or creation failed. Raised is a failure the component
// itself reported; the others come from the component layer.
enum class ErrorCode {
    None = 0,
    ClassNotRegistered,
    CannotLoadLibrary,
    CannotCreateObject,
    UnknownMember,
    NotInvokable,
    WrongArgumentCount,
    TypeMismatch,
    Overflow,
    Raised,
    WriteOnlyProperty, // 800A018A: a write-only property was read
    ReadOnlyProperty,  // 800A017F: a read-only property was written
};

// A failed component call or creation as the caller sees it: the code and a
// description that can be shown to the operator.
class ComponentError : public std::runtime_error {
public:
    ComponentError(ErrorCode code, const std::string& description, std::int32_t number = 0)
        : std::runtime_error(description)
        , m_code(code)
        , m_number(number)
    {
    }

    ErrorCode code() const { return m_code; }
    std::string description() const { return what(); }
    // The number a component gave a failure it raised; 0 when it gave none.
    std::int32_t number() const { return m_number; }

private:
    ErrorCode m_code;
    std::int32_t m_number;
};

} // namespace platform
