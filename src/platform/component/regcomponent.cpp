// Registers a component library in a program folder's component registry by
// running the library's own registration entry (the build calls this after
// linking each component library).
//
//   candicam-regcomponent [-u] <program folder> <library>

#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    bool unregister = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-u") == 0) {
        unregister = true;
        ++first;
    }
    if (argc - first != 2) {
        std::cerr << "usage: candicam-regcomponent [-u] <program folder> <library>\n";
        return 2;
    }
    const auto registry = platform::ComponentRegistry::ofProgramFolder(argv[first]).file();
    try {
        if (unregister)
            platform::unregisterComponentLibrary(argv[first + 1], registry);
        else
            platform::registerComponentLibrary(argv[first + 1], registry);
    } catch (const std::exception& failure) {
        std::cerr << "candicam-regcomponent: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
