#include "platform/component/Variant.h"

#include "platform/component/ComponentError.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Never returns, so the switch fall-throughs that end in it need no return value of their own.
[[noreturn]] void mismatch(Variant::Type from, const char* to)
{
    throw ComponentError(ErrorCode::TypeMismatch,
                         std::string("Type mismatch: ") + typeName(from) + " cannot become " + to);
}

// Only spaces and tabs are stripped, from both ends: " 12\t" gives "12", and all-blank text gives
// "".
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Text as a number; leading and trailing blanks are allowed, nothing else.
bool parseNumber(const std::string& text, double* value)
{
    const std::string t = trimmed(text);
    if (t.empty())
        return false;
    const char* begin = t.data();
    // from_chars refuses a leading '+', so one is skipped here: "+5" reads as 5, while a lone "+"
    // leaves an empty range that from_chars refuses.
    if (*begin == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, t.data() + t.size(), *value);
    // Both a parse error and leftover characters refuse the text. "12abc" fails; "1e999" fails as
    // result_out_of_range.
    return error == std::errc() && end == t.data() + t.size();
}

bool equalsNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Matches only when both strings end together, so "tru" and "truex" do not equal "true".
    return i == a.size() && !b[i];
}

} // namespace

const char* typeName(Variant::Type type)
{
    switch (type) {
    case Variant::Type::Empty:
        return "Empty";
    case Variant::Type::Int:
        return "Int";
    case Variant::Type::Double:
        return "Double";
    case Variant::Type::Bool:
        return "Bool";
    case Variant::Type::String:
        return "String";
    case Variant::Type::Bytes:
        return "Bytes";
    }
    return "?";
}

double Variant::toDouble() const
{
    switch (type()) {
    case Type::Empty:
        return 0;
    case Type::Int:
        return std::get<std::int32_t>(m_value);
    case Type::Double:
        return std::get<double>(m_value);
    case Type::Bool:
        // True is -1 as a number, false 0.
        return std::get<bool>(m_value) ? -1 : 0;
    case Type::String: {
        double value = 0;
        if (!parseNumber(std::get<std::string>(m_value), &value))
            mismatch(type(), "Double");
        return value;
    }
    case Type::Bytes:
        break;
    }
    mismatch(type(), "Double");
}

std::int32_t Variant::toInt() const
{
    if (type() == Type::Int)
        return std::get<std::int32_t>(m_value);
    // Half to even in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    const double rounded = std::nearbyint(toDouble()); // default mode: half to even
    // Written as a negated range test so that NaN, for which every comparison is false, also
    // throws. 2147483647.6 rounds to 2147483648 and throws too.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max()))
        throw ComponentError(ErrorCode::Overflow, "Overflow: the value does not fit a 32-bit integer");
    return static_cast<std::int32_t>(rounded);
}

bool Variant::toBool() const
{
    if (type() == Type::Bool)
        return std::get<bool>(m_value);
    if (type() == Type::String) {
        const std::string t = trimmed(std::get<std::string>(m_value));
        if (equalsNoCase(t, "true"))
            return true;
        if (equalsNoCase(t, "false"))
            return false;
    }
    if (type() == Type::Bytes)
        mismatch(type(), "Bool");
    // Empty gives false; Int, Double and numeric text give true when nonzero.
    return toDouble() != 0;
}

std::string Variant::toString() const
{
    switch (type()) {
    case Type::Empty:
        return {};
    case Type::Int:
        return std::to_string(std::get<std::int32_t>(m_value));
    case Type::Double: {
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(m_value));
        // Without a format, to_chars writes the shortest text that reads back to the same double:
        // 0.1 gives "0.1".
        return error == std::errc() ? std::string(buffer, end) : std::string();
    }
    case Type::Bool:
        // Capitalised, and toBool's case-blind comparison reads these back.
        return std::get<bool>(m_value) ? "True" : "False";
    case Type::String:
        return std::get<std::string>(m_value);
    case Type::Bytes:
        break;
    }
    mismatch(type(), "String");
}

Bytes Variant::toBytes() const
{
    if (type() == Type::Bytes)
        return std::get<Bytes>(m_value);
    // Empty is no bytes; every type other than Bytes and Empty throws.
    if (type() == Type::Empty)
        return {};
    mismatch(type(), "Bytes");
}

} // namespace platform
