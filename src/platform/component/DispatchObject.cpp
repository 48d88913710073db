/*
 * Implements a table-driven Dispatch. Subclasses register methods and properties with their ids
 * and names. memberId searches the table by name ignoring case, and invoke finds a member by id
 * and checks the kind of call against what the member offers before running its handler. Every
 * exception from a handler is caught in invoke and stored in the CallFailure; a ComponentError
 * keeps its code and number.
 */
#include "platform/component/DispatchObject.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform {

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string writeOnly(const std::string& name)
{
    return name + ": property is write-only (800A018A)";
}

} // namespace

// The Raised code and the number pass through invoke's ComponentError handler unchanged, so the
// caller can tell the component's failures apart.
void raise(const std::string& description, std::int32_t number)
{
    throw ComponentError(ErrorCode::Raised, description, number);
}

// Ids and names are not checked for duplicates; both lookups return the member added first.
void DispatchObject::addMethod(int id, std::string name, std::optional<std::size_t> argumentCount, Method method)
{
    m_members.push_back({id, std::move(name), argumentCount, std::move(method), {}, {}});
}

void DispatchObject::addProperty(int id, std::string name, Getter get, Setter put)
{
    if (!get && !put)
        throw std::logic_error("A property needs a getter or a setter");
    m_members.push_back({id, std::move(name), std::nullopt, {}, std::move(get), std::move(put)});
}

int DispatchObject::memberId(std::string_view name) const
{
    // A linear search over the table in insertion order.
    const auto it = std::ranges::find_if(m_members, [&](const Member& m) { return sameName(m.name, name); });
    return it == m_members.end() ? kUnknownMember : it->id;
}

const DispatchObject::Member* DispatchObject::find(int id) const
{
    const auto it = std::ranges::find(m_members, id, &Member::id);
    return it == m_members.end() ? nullptr : &*it;
}

bool DispatchObject::invoke(int memberId, InvokeKind kind, std::span<Variant> args, Variant& result,
                            CallFailure& failure) noexcept
{
    // Fills failure and returns false, so that each check is a single return.
    const auto fail = [&](ErrorCode code, std::string description, std::int32_t number = 0) {
        failure = {code, std::move(description), number};
        return false;
    };
    try {
        const Member* member = find(memberId);
        if (!member)
            return fail(ErrorCode::UnknownMember, "Unknown member id " + std::to_string(memberId));
        switch (kind) {
        case InvokeKind::Method:
            // A method call without arguments on a property that has a getter reads it. With
            // arguments and no method it falls through to NotInvokable.
            if (!member->method && member->get && args.empty()) {
                result = member->get(); // late-bound callers read properties as methods too
                return true;
            }
            if (!member->method && member->put && args.empty())
                return fail(ErrorCode::WriteOnlyProperty, writeOnly(member->name));
            if (!member->method)
                return fail(ErrorCode::NotInvokable, member->name + " is not a method");
            // A nullopt count accepts any number of arguments; e.g. a count of 2 with 3 arguments
            // fails with WrongArgumentCount.
            if (member->argumentCount && *member->argumentCount != args.size())
                return fail(ErrorCode::WrongArgumentCount,
                            member->name + " takes " + std::to_string(*member->argumentCount) + " arguments, got "
                                + std::to_string(args.size()));
            result = member->method(args);
            return true;
        case InvokeKind::PropertyGet:
            // Tells a write-only property apart from a member that is no property at all.
            if (!member->get && member->put)
                return fail(ErrorCode::WriteOnlyProperty, writeOnly(member->name));
            if (!member->get)
                return fail(ErrorCode::NotInvokable, member->name + " is not a property");
            if (!args.empty())
                return fail(ErrorCode::WrongArgumentCount, member->name + " takes no arguments");
            result = member->get();
            return true;
        case InvokeKind::PropertyPut:
            if (!member->put && member->get)
                return fail(ErrorCode::ReadOnlyProperty, member->name + ": property is read-only (800A017F)");
            if (!member->put)
                return fail(ErrorCode::NotInvokable, member->name + " cannot be set");
            if (args.size() != 1)
                return fail(ErrorCode::WrongArgumentCount, member->name + " takes one value");
            member->put(args[0]);
            // The result is cleared, so a put never hands back a value.
            result = Variant();
            return true;
        }
        // Reached only for a kind value outside the enumeration.
        return fail(ErrorCode::NotInvokable, "Unknown kind of call");
    } catch (const ComponentError& error) {
        return fail(error.code(), error.what(), error.number());
    } catch (const std::exception& error) {
        return fail(ErrorCode::Raised, error.what());
    } catch (...) {
        return fail(ErrorCode::Raised, "Unknown failure in the component");
    }
}

} // namespace platform
