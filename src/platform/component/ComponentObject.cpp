/*
 * Creates component objects listed in a registry file and calls them late-bound. create looks the
 * identifier up in ComponentRegistry, loads the entry's library with dlopen, resolves its factory
 * with dlsym and wraps the returned Dispatch in a ComponentObject that owns it. call, get and put
 * turn a member name into its dispatch id and go through invoke. invoke copies the arguments into
 * Variants, lets the object fill them and a CallFailure, and then either throws a ComponentError
 * or writes by-reference values back. The registration helpers load a library and run its exported
 * registration entry against a registry file.
 */
#include "platform/component/ComponentObject.h"

#include "platform/component/ComponentRegistry.h"
#include "platform/component/ComponentServer.h"

#include <vector>

#include <dlfcn.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Size of the description buffers handed to a library's entries. Each buffer is zero-filled before
// the call, so an entry that writes nothing still leaves an empty, terminated text.
constexpr std::size_t kErrorSize = 1024;

// Loads a component library. It is never unloaded: objects, threads and
// static data of the library may outlive any single caller.
void* loadLibrary(const fs::path& library)
{
    // RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails here
    // rather than at a later call. RTLD_LOCAL keeps its symbols from satisfying other libraries'
    // references. Loading the same path again returns the same handle with a raised reference
    // count.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror is read at once because the next dl call would replace the message.
        const char* reason = dlerror();
        throw ComponentError(ErrorCode::CannotLoadLibrary,
                             "Cannot load the component library " + library.string() + ": "
                                 + (reason ? reason : "unknown reason"));
    }
    return handle;
}

// Resolves an exported entry by name and casts it to the function type the caller names, such as
// RegisterServerEntry or ComponentFactory. A missing symbol is reported as a load failure naming
// both the library and the entry.
template <class Function>
Function* entry(void* handle, const std::string& name, const fs::path& library)
{
    void* symbol = dlsym(handle, name.c_str());
    if (!symbol)
        throw ComponentError(ErrorCode::CannotLoadLibrary,
                             "The component library " + library.string() + " has no entry " + name);
    return reinterpret_cast<Function*>(symbol);
}

// Shared body of register and unregister; only the entry name differs. A non-zero return from the
// entry becomes a Raised ComponentError carrying the library's own description.
void runRegistration(const fs::path& library, const fs::path& registryFile, const char* entryName)
{
    void* handle = loadLibrary(library);
    auto* function = entry<RegisterServerEntry>(handle, entryName, library);
    char error[kErrorSize] = {};
    if (function(registryFile.c_str(), error, sizeof error) != 0)
        throw ComponentError(ErrorCode::Raised, "Registration of " + library.string() + " failed: " + error);
}

} // namespace

// The alternative held in m_target picks the conversion. monostate means the argument was passed
// by value, so nothing is written. A Variant* takes the value as is, a typed pointer takes the
// matching to... conversion (an int32_t variable gets written.toInt()), and the only alternative
// left for the final branch is Bytes*.
void Argument::writeBack(const Variant& written) const
{
    std::visit(
        [&](auto target) {
            using Target = decltype(target);
            if constexpr (std::is_same_v<Target, std::monostate>)
                return;
            else if constexpr (std::is_same_v<Target, Variant*>)
                *target = written;
            else if constexpr (std::is_same_v<Target, std::int32_t*>)
                *target = written.toInt();
            else if constexpr (std::is_same_v<Target, double*>)
                *target = written.toDouble();
            else if constexpr (std::is_same_v<Target, bool*>)
                *target = written.toBool();
            else if constexpr (std::is_same_v<Target, std::string*>)
                *target = written.toString();
            else
                *target = written.toBytes();
        },
        m_target);
}

ComponentObject::ComponentObject(std::string progId, std::unique_ptr<Dispatch> object)
    : m_progId(std::move(progId))
    , m_object(std::move(object))
{
}

ComponentObject ComponentObject::create(const fs::path& registryFile, std::string_view progId)
{
    // The registry is read anew on each creation, so entries added by a registration since the
    // last call are found.
    const ComponentRegistry registry(registryFile);
    std::optional<ComponentClass> entry;
    // Any failure to read the registry is reported as ClassNotRegistered, the same code as an
    // identifier that is absent.
    try {
        entry = registry.find(progId);
    } catch (const std::exception& failure) {
        throw ComponentError(ErrorCode::ClassNotRegistered, failure.what());
    }
    if (!entry)
        throw ComponentError(ErrorCode::ClassNotRegistered,
                             "Cannot create the component \"" + std::string(progId) + "\": it is not registered in "
                                 + registryFile.string());
    const fs::path library = registry.libraryPath(*entry);
    // The library handle is not kept; the library stays loaded because nothing closes it.
    auto* factory = platform::entry<ComponentFactory>(loadLibrary(library), entry->factory, library);
    Dispatch* object = nullptr;
    char error[kErrorSize] = {};
    // The identifier is copied into a std::string because the factory needs a terminated C string,
    // which a string_view need not provide.
    const std::string id(progId);
    // A factory that returns 0 but leaves the object null also fails creation; with an empty error
    // buffer the text reads "no object".
    if (factory(id.c_str(), &object, error, sizeof error) != 0 || !object)
        throw ComponentError(ErrorCode::CannotCreateObject,
                             "Cannot create the component \"" + id + "\": " + (*error ? error : "no object"));
    return ComponentObject(id, std::unique_ptr<Dispatch>(object));
}

int ComponentObject::memberId(std::string_view name) const
{
    const int id = m_object->memberId(name);
    if (id == Dispatch::kUnknownMember)
        throw ComponentError(ErrorCode::UnknownMember,
                             "The component \"" + m_progId + "\" has no member " + std::string(name));
    return id;
}

// Arguments are copied into a contiguous vector because Dispatch::invoke takes a mutable span that
// the member may write into; the caller's Argument objects stay untouched.
Variant ComponentObject::invoke(int memberId, InvokeKind kind, std::span<const Argument> args)
{
    std::vector<Variant> values;
    values.reserve(args.size());
    for (const Argument& argument : args)
        values.push_back(argument.value());
    Variant result;
    CallFailure failure;
    // A failure whose code was left at None is reported as Raised.
    if (!m_object->invoke(memberId, kind, values, result, failure))
        throw ComponentError(failure.code == ErrorCode::None ? ErrorCode::Raised : failure.code, failure.description,
                             failure.number);
    // Write-back runs in argument order after a successful call. If one conversion throws, the
    // variables of earlier arguments have already been updated.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].byReference())
            args[i].writeBack(values[i]);
    }
    return result;
}

Variant ComponentObject::call(std::string_view method, std::initializer_list<Argument> args)
{
    // The elements of an initializer_list are contiguous, so a span over begin() and size() views
    // them without copying.
    return invoke(memberId(method), InvokeKind::Method, std::span<const Argument>(args.begin(), args.size()));
}

Variant ComponentObject::get(std::string_view property)
{
    return invoke(memberId(property), InvokeKind::PropertyGet, {});
}

void ComponentObject::put(std::string_view property, const Variant& value)
{
    // The value goes as the single, last argument, as Dispatch expects for a property put. It is
    // passed by value, so nothing is written back.
    const Argument argument(value);
    invoke(memberId(property), InvokeKind::PropertyPut, std::span<const Argument>(&argument, 1));
}

void registerComponentLibrary(const fs::path& library, const fs::path& registryFile)
{
    runRegistration(library, registryFile, kRegisterServerEntry);
}

void unregisterComponentLibrary(const fs::path& library, const fs::path& registryFile)
{
    runRegistration(library, registryFile, kUnregisterServerEntry);
}

} // namespace platform
