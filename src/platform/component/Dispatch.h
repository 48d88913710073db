#pragma once

#include "platform/component/ComponentError.h"
#include "platform/component/Control.h"
#include "platform/component/Variant.h"

#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class InvokeKind { Method, PropertyGet, PropertyPut };

// A failure as it crosses the library boundary: exceptions stay on their own
// side, the host turns this back into a ComponentError.
struct CallFailure {
    ErrorCode code = ErrorCode::None;
    std::string description;
    // The component's own number for a raised failure (0 when it gave none).
    std::int32_t number = 0;
};

// The late-bound interface of a component object: members are found by name
// and called by dispatch id with Variant arguments. Objects are created by a
// component library's factory and destroyed by the host through the virtual
// destructor.
class Dispatch {
public:
    static constexpr int kUnknownMember = -1;

    virtual ~Dispatch() = default;

    // The dispatch id of a member; names compare without regard to case.
    virtual int memberId(std::string_view name) const = 0;

    // Calls a member. Every argument is passed by reference: what the member
    // writes into args is what by-reference callers get back. A property put
    // takes the new value as its last argument. Returns false and fills
    // failure instead of throwing.
    virtual bool invoke(int memberId, InvokeKind kind, std::span<Variant> args, Variant& result,
                        CallFailure& failure) noexcept = 0;

    // The control interface of an object that is a control; null otherwise.
    virtual Control* control() noexcept { return nullptr; }
};

} // namespace platform
