#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// The value type of dispatch calls: what late-bound callers and components
// exchange as arguments, results and properties.
class Variant {
public:
    enum class Type { Empty, Int, Double, Bool, String, Bytes };

    Variant() = default;
    Variant(std::int32_t value)
        : m_value(value)
    {
    }
    Variant(double value)
        : m_value(value)
    {
    }
    Variant(bool value)
        : m_value(value)
    {
    }
    Variant(std::string value)
        : m_value(std::move(value))
    {
    }
    Variant(const char* value)
        : m_value(std::string(value))
    {
    }
    Variant(Bytes value)
        : m_value(std::move(value))
    {
    }

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isEmpty() const { return type() == Type::Empty; }

    // Conversions follow the automation rules callers expect: Empty is 0 or
    // "", numeric text converts to numbers, a double rounds half to even,
    // true is -1 as a number. A value that does not convert (text that is
    // not a number, bytes as a number, a number out of range) throws
    // ComponentError with ErrorCode::TypeMismatch or ErrorCode::Overflow.
    std::int32_t toInt() const;
    double toDouble() const;
    bool toBool() const;
    std::string toString() const;
    Bytes toBytes() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, std::int32_t, double, bool, std::string, Bytes> m_value;
};

const char* typeName(Variant::Type type);

} // namespace platform
