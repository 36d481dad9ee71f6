// The host switching its Advanced Output between presets while the
// application runs: the poller follows the switch, and the slices that come
// back find their placements again. Real host folders in the test's HOME,
// read back from the document written.
#include "support/app/ControllerHarness.h"

#include "host/FileWatcher.h"
#include "model/Ids.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
// A host folder whose "AdvancedOutput.xml" names one of its presets, as the
// host writes them.
struct PresetHost
{
    PresetHost()
    {
        writePreset ("Faces", { { 1, "Front", { { 11, "Nose", { 100, 100, 200, 100 } },
                                                { 12, "Eye", { 400, 100, 100, 100 } },
                                                { 13, "Mouth", { 100, 600, 300, 100 } } }, false } });
        writePreset ("Ceiling", { { 2, "Top", { { 21, "Panel", { 0, 0, 960, 540 } },
                                                { 22, "Beam", { 960, 540, 500, 100 } } }, false } });
        choose ("Faces", 60000);
    }

    juce::File presetFile (const juce::String& name) const { return host.preset (name); }

    void writePreset (const juce::String& name, const std::vector<FixtureScreen>& screens, int ageMs = 60000) const
    {
        // A preset holds its setup inside a root of its own.
        auto text = screenSetupText (screens);
        text = text.replaceFirstOccurrenceOf ("<ScreenSetup ", "<XmlState name=\"" + name + "\">\n<ScreenSetup ") + "</XmlState>\n";
        host.writePreset (name, text);
        ageFile (presetFile (name), ageMs);
    }

    // What the host writes when the operator picks another preset; each
    // write newer than the last.
    void choose (const juce::String& preset, int ageMs = 0)
    {
        writeTextFile (host.setupFile(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ScreenSetup name=\"ScreenSetup\" presetFile=\""
                                             + preset + "\">\n  <versionInfo name=\"Resolume Arena\" majorVersion=\"7\"/>\n</ScreenSetup>\n");
        ageFile (host.setupFile(), ageMs > 0 ? ageMs : 50000 - 1000 * ++choices);
    }

    HostFolder host { 7 };
    int choices = 0;
};

std::map<juce::int64, StageItem*> slicesById (const FlowController& controller)
{
    std::map<juce::int64, StageItem*> items;

    for (auto* screen : controller.model->screens)
        for (auto* slice : screen->slices)
            items[slice->uniqueId] = slice->getStageItem();

    return items;
}

std::vector<juce::int64> idsOf (const FlowController& controller)
{
    std::vector<juce::int64> ids;

    for (const auto& [id, item] : slicesById (controller))
        ids.push_back (id);

    return ids;
}

std::vector<juce::int64> idsInDocument (const juce::ValueTree& document)
{
    std::vector<juce::int64> ids;

    for (const auto& screen : document.getChildWithName (ids::arenaScreens))
        for (const auto& slice : screen)
            ids.push_back ((juce::int64) slice[ids::uniqueId]);

    std::sort (ids.begin(), ids.end());
    return ids;
}

void moveItem (ControllerHarness& harness, StageItem& item, float dx, float dy, float turn = 0.0f)
{
    const auto centre = item.getTransformedOutline().getBounds().getCentre();
    item.pendingRotation = turn;
    item.setPlacement (item.committedTransform.translated (dx, dy).rotated (turn, centre.x + dx, centre.y + dy));
    harness.stage->onStageChanged();
}

// Waits until the stage shows the slices of these ids, and the document
// written after it too.
bool waitForSlices (ControllerHarness& harness, const std::vector<juce::int64>& ids)
{
    auto& controller = harness.controller();

    if (! pumpUntil ([&] { return idsOf (controller) == ids && ! controller.isRelinkReadPending(); }, 8000))
        return false;

    return harness.waitForSave() && idsInDocument (readDocument (controller)) == ids;
}
} // namespace

TEST (FlowControllerPresetSwitch, TheStageFollowsTheHostsPresetsAndPlacementsComeBack)
{
    PresetHost preset;
    ControllerHarness harness;
    auto& controller = harness.start();
    ASSERT_TRUE (harness.waitForSave());
    ASSERT_EQ (idsOf (controller), (std::vector<juce::int64> { 11, 12, 13 }));
    EXPECT_EQ (controller.assFilePath, preset.presetFile ("Faces").getFullPathName());

    // The user's layout: two slices moved (one turned), a focal over them
    // with one slice excluded.
    moveItem (harness, *slicesById (controller)[11], 3000.0f, 200.0f, 0.5f);
    moveItem (harness, *slicesById (controller)[13], -1500.0f, 40.0f);
    std::map<juce::int64, juce::AffineTransform> layout;

    // As the document holds them (six significant digits).
    for (const auto& [id, item] : slicesById (controller))
        layout[id] = *item->placementFromOwnText();

    controller.addFocalClicked (0);
    auto* focal = controller.model->looks[0]->focals[0];
    focal->excludedIds.add (12);
    controller.storeDocument();
    const auto focalId = focal->uId;
    ASSERT_TRUE (harness.waitForSave());

    // The operator picks the other preset: followed within the poll period,
    // without a question.
    preset.choose ("Ceiling");
    ASSERT_TRUE (waitForSlices (harness, { 21, 22 }));
    EXPECT_EQ (controller.assFilePath, preset.presetFile ("Ceiling").getFullPathName());
    EXPECT_EQ (readDocument (controller).getChildWithName (ids::assFile)[ids::name].toString(), preset.presetFile ("Ceiling").getFullPathName());
    expectKeepsContract (controller);

    // A change of the preset shown now is followed too.
    preset.writePreset ("Ceiling", { { 2, "Top", { { 21, "Panel", { 0, 0, 960, 540 } },
                                                   { 22, "Beam", { 960, 540, 500, 100 } },
                                                   { 23, "Spot", { 1500, 900, 100, 100 } } }, false } }, 0);
    ASSERT_TRUE (waitForSlices (harness, { 21, 22, 23 }));

    // Back to the first preset: every slice stands where the user had put it.
    preset.choose ("Faces");
    ASSERT_TRUE (waitForSlices (harness, { 11, 12, 13 }));

    for (const auto& [id, item] : slicesById (controller))
        EXPECT_EQ (item->committedTransform, layout[id]) << "slice " << id;

    EXPECT_EQ (slicesById (controller)[11]->rotation, 0.5f);

    // Focals and exclusions were never touched.
    ASSERT_EQ (controller.model->looks[0]->focals.size(), 1);
    EXPECT_EQ (controller.model->looks[0]->focals[0]->uId, focalId);
    EXPECT_TRUE (controller.model->looks[0]->focals[0]->excludedIds.contains (12));

    // The document read back: the first preset's placements, the other's
    // remembered, where the plug-ins never look; its "looks" untouched by it.
    const auto document = readDocument (controller);
    EXPECT_EQ (document.getChildWithName (ids::assFile)[ids::name].toString(), preset.presetFile ("Faces").getFullPathName());
    const auto departed = document.getChildWithName (ids::departedSlices);
    ASSERT_EQ (departed.getNumChildren(), 3);
    EXPECT_EQ ((juce::int64) departed.getChild (0)[ids::uniqueId], 21);
    EXPECT_TRUE (departed.getChild (0).getChildWithName (ids::position).isValid());
    expectKeepsContract (controller);
    EXPECT_TRUE (harness.dialogs->requests.isEmpty());
}

TEST (FlowControllerPresetSwitch, RememberedPlacementsOutliveARestart)
{
    PresetHost preset;
    ControllerHarness harness;
    auto& controller = harness.start();
    ASSERT_TRUE (harness.waitForSave());

    moveItem (harness, *slicesById (controller)[12], 800.0f, -300.0f);
    const auto moved = *slicesById (controller)[12]->placementFromOwnText();
    ASSERT_TRUE (harness.waitForSave());

    preset.choose ("Ceiling");
    ASSERT_TRUE (waitForSlices (harness, { 21, 22 }));

    // The next start reads the remembered placements from the document.
    auto& again = harness.restart();
    ASSERT_TRUE (harness.waitForSave());
    ASSERT_EQ (idsOf (again), (std::vector<juce::int64> { 21, 22 }));

    preset.choose ("Faces");
    ASSERT_TRUE (waitForSlices (harness, { 11, 12, 13 }));
    EXPECT_EQ (slicesById (again)[12]->committedTransform, moved);
    expectKeepsContract (again);
}

TEST (FlowControllerPresetSwitch, APresetThatNamesNoFileKeepsTheDocumentUntilTheHostWritesIt)
{
    PresetHost preset;
    ControllerHarness harness;
    auto& controller = harness.start();
    ASSERT_TRUE (harness.waitForSave());
    const auto before = readDocument (controller).toXmlString();

    preset.choose ("Not There Yet");
    // Two polls and more: nothing of the document changes.
    pumpMessageLoop (2500);
    ASSERT_FALSE (controller.isRelinkReadPending());
    EXPECT_EQ (idsOf (controller), (std::vector<juce::int64> { 11, 12, 13 }));
    EXPECT_FALSE (controller.isDocumentPending());
    EXPECT_EQ (readDocument (controller).toXmlString(), before);

    // The host writes the preset: the stage follows.
    preset.writePreset ("Not There Yet", { { 3, "Late", { { 31, "Late", { 10, 10, 100, 100 } } }, false } }, 0);
    ASSERT_TRUE (waitForSlices (harness, { 31 }));
    EXPECT_EQ (controller.assFilePath, preset.presetFile ("Not There Yet").getFullPathName());
    expectKeepsContract (controller);
}

TEST (FlowControllerPresetSwitch, TheHostsOwnSetupAndBackToAPreset)
{
    PresetHost preset;
    ControllerHarness harness;
    auto& controller = harness.start();
    ASSERT_TRUE (harness.waitForSave());

    // No preset: the Advanced Output file holds the setup itself.
    preset.host.writeSetup (screenSetupText ({ { 4, "Own", { { 41, "Own", { 0, 0, 100, 100 } } }, false } }), 30000);
    ASSERT_TRUE (waitForSlices (harness, { 41 }));
    EXPECT_EQ (controller.assFilePath, preset.host.setupFile().getFullPathName());

    // From there, naming a preset again.
    preset.choose ("Faces", 20000);
    ASSERT_TRUE (waitForSlices (harness, { 11, 12, 13 }));
    EXPECT_EQ (controller.assFilePath, preset.presetFile ("Faces").getFullPathName());
    expectKeepsContract (controller);
}
