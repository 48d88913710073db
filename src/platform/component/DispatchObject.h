#pragma once

#include "platform/component/Dispatch.h"

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Base of component objects: members are declared in a table with their
// dispatch ids; handlers may throw ComponentError (or any std::exception),
// which becomes the failure the caller sees.
class DispatchObject : public Dispatch {
public:
    using Method = std::function<Variant(std::span<Variant> args)>;
    using Getter = std::function<Variant()>;
    using Setter = std::function<void(const Variant& value)>;

    int memberId(std::string_view name) const override;
    bool invoke(int memberId, InvokeKind kind, std::span<Variant> args, Variant& result,
                CallFailure& failure) noexcept override;

protected:
    // argumentCount: the exact number of arguments, or nullopt for any.
    void addMethod(int id, std::string name, std::optional<std::size_t> argumentCount, Method method);
    // A property without a setter is read-only, one without a getter
    // write-only; writing or reading them fails with ReadOnlyProperty or
    // WriteOnlyProperty.
    void addProperty(int id, std::string name, Getter get, Setter put = {});

private:
    struct Member {
        int id;
        std::string name;
        std::optional<std::size_t> argumentCount;
        Method method;
        Getter get;
        Setter put;
    };

    const Member* find(int id) const;

    std::vector<Member> m_members;
};

// Raises the failure a component reports to its caller, with the
// component's own number for it when the caller is to tell failures apart.
[[noreturn]] void raise(const std::string& description, std::int32_t number = 0);

} // namespace platform
