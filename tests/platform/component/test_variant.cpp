/*
 * Tests Variant conversions to int, text, bool and bytes in the manner of automation callers.
 * Conversions that cannot produce a value throw ComponentError carrying an ErrorCode and a
 * non-empty description.
 */
#include "platform/component/ComponentError.h"
#include "platform/component/Variant.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::ComponentError;
using platform::ErrorCode;
using platform::Variant;

TEST(Variant, ConvertsToIntLikeAutomationCallers)
{
    struct Case {
        Variant value;
        std::int32_t expected;
    };
    // Text is trimmed before it is read, doubles round half to even (2.5 gives 2, 3.5 gives 4,
    // -2.5 gives -2), true is -1, and the largest int32 passes unchanged.
    const Case cases[] = {
        {Variant(), 0},
        {Variant(42), 42},
        {Variant(" 17 "), 17},
        {Variant("-3"), -3},
        {Variant(2.5), 2}, // half to even
        {Variant(3.5), 4},
        {Variant("-2.5"), -2},
        {Variant(true), -1},
        {Variant(false), 0},
        {Variant(2147483647.0), 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.toInt(), c.expected) << c.value.toString();
}

TEST(Variant, RefusesWhatIsNoNumber)
{
    struct Case {
        Variant value;
        ErrorCode code;
    };
    // Text with trailing letters, empty text and bytes are mismatches. Numbers beyond int32
    // overflow, for example 2147483648 (one past the maximum) and -1e12 read from text.
    const Case cases[] = {
        {Variant("abc"), ErrorCode::TypeMismatch},    {Variant(""), ErrorCode::TypeMismatch},
        {Variant("12abc"), ErrorCode::TypeMismatch},  {Variant(platform::Bytes{1, 2}), ErrorCode::TypeMismatch},
        {Variant(2147483648.0), ErrorCode::Overflow}, {Variant("-1e12"), ErrorCode::Overflow},
    };
    for (const Case& c : cases) {
        try {
            c.value.toInt();
            // Reached only when toInt returns instead of throwing.
            ADD_FAILURE() << typeName(c.value.type()) << " converted";
        } catch (const ComponentError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_FALSE(error.description().empty());
        }
    }
}

TEST(Variant, ConvertsToTextAndBool)
{
    EXPECT_EQ(Variant(7).toString(), "7");
    EXPECT_EQ(Variant(0.25).toString(), "0.25");
    // Booleans print capitalised, and a null Variant prints as empty text.
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_EQ(Variant().toString(), "");
    // Text converts to bool only when it spells true or false in any case, so "maybe" throws. Any
    // non-zero number is true and null is false.
    EXPECT_TRUE(Variant("True").toBool());
    EXPECT_FALSE(Variant("false").toBool());
    EXPECT_TRUE(Variant(5).toBool());
    EXPECT_FALSE(Variant().toBool());
    EXPECT_THROW(Variant("maybe").toBool(), ComponentError);
    EXPECT_EQ(Variant(platform::Bytes{1, 2, 3}).toBytes(), (platform::Bytes{1, 2, 3}));
    // Only a Bytes variant converts to bytes; a number throws.
    EXPECT_THROW(Variant(1).toBytes(), ComponentError);
}

} // namespace
