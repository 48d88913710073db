/*
 * Tests the registry file that maps component class identifiers to a library and factory name. A
 * registry is opened for a program folder and read back through classes() and find(). The tests
 * cover replacing and removing entries by identifier without regard to case, storing library paths
 * relative to the program folder, skipping incomplete or malformed entries, and keeping every
 * entry when several threads add to the same file at once.
 */
#include "platform/component/ComponentRegistry.h"
#include "platform/component/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::ComponentClass;
using platform::ComponentRegistry;

TEST(ComponentRegistry, AddsReplacesAndRemovesEntriesByIdentifierWithoutCase)
{
    TempFolder folder;
    ComponentRegistry registry = ComponentRegistry::ofProgramFolder(folder.path());
    // A registry whose file does not exist yet lists no classes.
    EXPECT_TRUE(registry.classes().empty()); // no file yet

    registry.add({"Vendor.Thing", folder.path() / "libThing.so", "CreateThing"});
    registry.add({"Other.Part", "/opt/parts/libPart.so", "CreatePart"});
    // Same identifier in another case: the entry is replaced in place. It keeps its first position
    // but takes the new spelling, library and factory.
    registry.add({"VENDOR.thing", folder.path() / "sub" / "libThing2.so", "CreateThing2"});

    const auto classes = registry.classes();
    ASSERT_EQ(classes.size(), 2u);
    // Inside the program folder the library is kept relative, outside absolute.
    EXPECT_EQ(classes[0], (ComponentClass{"VENDOR.thing", "sub/libThing2.so", "CreateThing2"}));
    EXPECT_EQ(classes[1], (ComponentClass{"Other.Part", "/opt/parts/libPart.so", "CreatePart"}));
    // A relative library entry is resolved against the program folder, and find() ignores case.
    EXPECT_EQ(registry.libraryPath(*registry.find("vendor.THING")), folder.path() / "sub" / "libThing2.so");

    registry.remove("other.part");
    ASSERT_EQ(registry.classes().size(), 1u);
    EXPECT_FALSE(registry.find("Other.Part"));
}

TEST(ComponentRegistry, ReadsOnlyCompleteEntries)
{
    TempFolder folder;
    // Holds a comment, a key outside any section, and sections missing library or factory. Only
    // the complete section counts, its name and values are trimmed, CR-LF endings are accepted and
    // the stray "noise" line is ignored.
    std::ofstream(folder.path() / ComponentRegistry::kFileName)
        << "; comment\n"
           "library=stray.so\n"
           "[No.Factory]\nlibrary=a.so\n"
           "[ Good.One ]\r\n library = b.so \r\nfactory=Make\r\nnoise\n"
           "[No.Library]\nfactory=Make\n";
    const auto classes = ComponentRegistry::ofProgramFolder(folder.path()).classes();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0], (ComponentClass{"Good.One", "b.so", "Make"}));
}

TEST(ComponentRegistry, KeepsEveryEntryWhenComponentsRegisterAtTheSameTime)
{
    TempFolder folder;
    // Each thread opens its own registry object on the same file and adds its own identifier five
    // times, so exactly kWriters entries must remain if no update is lost.
    constexpr int kWriters = 8;
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            ComponentRegistry registry = ComponentRegistry::ofProgramFolder(folder.path());
            for (int round = 0; round < 5; ++round)
                registry.add({"Part." + std::to_string(i), "/lib/part.so", "Create" + std::to_string(round)});
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(ComponentRegistry::ofProgramFolder(folder.path()).classes().size(), std::size_t(kWriters));
}

} // namespace
