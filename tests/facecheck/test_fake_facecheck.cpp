// The fake face component as later tests use it: installed in a temporary
// program folder and created by the real identifier.

#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"
#include "support/TempFolder.h"
#include "support/fake_facecheck/FakeFaceCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using platform::Argument;
using platform::ComponentError;
using platform::ComponentObject;
using testsupport::FakeFaceCheck;
using testsupport::FakeFaceOutcome;

// Each test gets a fresh temporary program folder with the fake installed, so objects are created
// through the same registry lookup the real identifier uses.
class FakeFaceCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake's script, counters and call log are static and outlive a test, so they are
        // cleared first; otherwise queued outcomes or counts from an earlier test would leak in.
        FakeFaceCheck::reset();
        FakeFaceCheck::installInto(program);
    }

    ComponentObject create()
    {
        return ComponentObject::create(platform::ComponentRegistry::ofProgramFolder(program).file(),
                                       "ZorvexFace.FaceCheck");
    }

    // All four arguments go by reference: the fake reads the three paths and may write the
    // similarity, which is why the caller's variable is checked after each call.
    static platform::Variant compare(ComponentObject& object, std::int32_t& similarity)
    {
        std::string a = "/p/onsite.jpg", b = "/p/reg.jpg", c = "/p/cascade.xml";
        return object.call("FaceCompare",
                           {Argument::ref(a), Argument::ref(b), Argument::ref(c), Argument::ref(similarity)});
    }

    testsupport::TempFolder scratch{"candicam-fake"};
    fs::path program = scratch.path();
};

TEST_F(FakeFaceCheckTest, AnswersWithScriptedOutcomesAndRecordsTheCalls)
{
    FakeFaceCheck::setSimilarity(75);
    // Outcomes are used one per call, in order: 80 is written, the second call raises the scripted
    // text, and the third leaves the variable as it was. A fourth call, with the queue empty,
    // falls back to the 75 set above.
    FakeFaceCheck::queue(
        {FakeFaceOutcome::score(80), FakeFaceOutcome::fail("照片无法读取"), FakeFaceOutcome::writeNothing()});
    {
        ComponentObject object = create();
        EXPECT_EQ(FakeFaceCheck::objectsAlive(), 1);
        std::int32_t similarity = 0;
        compare(object, similarity);
        EXPECT_EQ(similarity, 80);
        try {
            compare(object, similarity);
            ADD_FAILURE() << "no failure";
        } catch (const ComponentError& error) {
            EXPECT_EQ(error.description(), "照片无法读取");
        }
        similarity = 33;
        compare(object, similarity);
        EXPECT_EQ(similarity, 33);
        compare(object, similarity);
        EXPECT_EQ(similarity, 75);
    }
    EXPECT_EQ(FakeFaceCheck::objectsCreated(), 1);
    EXPECT_EQ(FakeFaceCheck::objectsAlive(), 0);
    const auto calls = FakeFaceCheck::calls();
    // The failing call is logged too, so four calls are expected. The third entry holds the 33 set
    // before that call, which shows the value is read on entry.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].onsite, "/p/onsite.jpg");
    EXPECT_EQ(calls[0].registration, "/p/reg.jpg");
    EXPECT_EQ(calls[0].cascade, "/p/cascade.xml");
    EXPECT_EQ(calls[0].similarityOnEntry, platform::Variant(0));
    EXPECT_EQ(calls[2].similarityOnEntry, platform::Variant(33));
}

TEST_F(FakeFaceCheckTest, ScriptsCreationFailureAndTheResult)
{
    FakeFaceCheck::failCreationWith("component missing");
    EXPECT_THROW(create(), ComponentError);
    EXPECT_EQ(FakeFaceCheck::objectsCreated(), 0);

    // reset also clears the scripted creation failure, so this create succeeds. The non-numeric
    // result fails only when it is converted with toInt.
    FakeFaceCheck::reset();
    FakeFaceCheck::setResult("not a number");
    ComponentObject object = create();
    std::int32_t similarity = 0;
    EXPECT_THROW(compare(object, similarity).toInt(), ComponentError);
}

} // namespace
