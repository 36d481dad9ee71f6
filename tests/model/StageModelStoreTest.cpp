#include "model/StageModel.h"

#include "model/DocumentFormat.h"
#include "model/DocumentText.h"
#include "model/FileLess.h"
#include "model/FocalSlice.h"
#include "model/Ids.h"
#include "model/PreviewMesh.h"
#include "stage/CoveredButton.h"
#include "stage/StageItem.h"
#include "support/model/MeshChecks.h"
#include "support/model/RandomModels.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvadine;

namespace
{
// The document as a store of the whole subtrees leaves it.
void storeAfresh (FileLess& store, StageModel& model)
{
    store.replaceChild (model.writeArenaScreensTree());
    store.replaceChild (model.writeLooksTree());
}

void storeInPlace (FileLess& store, StageModel& model)
{
    model.storeArenaScreensTree (store.document);
    model.storeLooksTree (store.document);
}

// A document as loaded from a file: its own children, in its own order.
juce::ValueTree loadedDocument()
{
    juce::ValueTree document (ids::Corvadine);
    document.setProperty (ids::version, "0.9.9", nullptr);
    document.appendChild (juce::ValueTree (ids::looks), nullptr);
    document.appendChild (juce::ValueTree (ids::assFile, { { ids::name, "/tmp/AdvancedOutput.xml" }, { ids::x, 1920 }, { ids::y, 1080 } }), nullptr);
    document.appendChild (juce::ValueTree (ids::arenaScreens), nullptr);
    document.appendChild (juce::ValueTree (ids::bgImage), nullptr);
    return document;
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    return bytes;
}

// Every node of the subtree (trees compare by identity), to tell a subtree
// left alone from one written again.
juce::Array<juce::ValueTree> nodesOf (const juce::ValueTree& tree)
{
    juce::Array<juce::ValueTree> nodes;
    std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& node)
    {
        nodes.add (node);
        for (const auto& child : node)
            collect (child);
    };
    collect (tree);
    return nodes;
}
} // namespace

TEST (PreviewMesh, TheDirectBuildEqualsTheMeshReadFromTheTree)
{
    juce::Random random (160016);
    size_t valuesCompared = 0;

    for (int round = 0; round < 10; ++round)
    {
        auto model = test::randomModel (random, 1 + random.nextInt (4), 1 + random.nextInt (12), 1, 1);

        for (int edit = 0; edit < 4; ++edit)
        {
            const auto mesh = model->buildPreviewMesh();
            const auto fromTree = previewMeshFromTree (model->writeVertexDataTree());

            EXPECT_EQ (mesh.vertexValues, fromTree.vertexValues) << "round " << round;
            EXPECT_EQ (mesh.indexValues, fromTree.indexValues) << "round " << round;

            for (auto index : mesh.indexValues)
                EXPECT_TRUE (juce::isPositiveAndBelow (index, (int) mesh.vertexValues.size() / 4));

            valuesCompared += mesh.vertexValues.size();
            test::randomEdit (*model, random);
        }
    }

    EXPECT_GT (valuesCompared, 1000u);
}

// After every store of a long run of random edits, the document kept up to
// date in place holds exactly what storing whole new subtrees gives: the
// same tree node for node, the same text, the same file read back.
TEST (StoreInPlace, RandomEditsLeaveTheDocumentAsStoringWholeSubtreesWould)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("store-in-place");
    folder.createDirectory();

    juce::Random random (20261216);
    int editsMade = 0, verticesWritten = 0;

    for (int run = 0; run < 3; ++run)
    {
        auto model = test::randomModel (random, 2 + random.nextInt (2), 4 + random.nextInt (8), 2 + random.nextInt (2), 1 + random.nextInt (4));

        FileLess inPlace, afresh;
        inPlace.document = loadedDocument();
        afresh.document = loadedDocument();

        for (int step = 0; step < 30; ++step)
        {
            juce::StringArray edits;

            for (int e = random.nextInt (3); e >= 0; --e)
            {
                edits.add (test::randomEdit (*model, random));
                ++editsMade;
            }

            // The in-place store first: the whole one recomputes the same
            // coverage again, which changes nothing.
            storeInPlace (inPlace, *model);

            // As the controller stores: the screens, the host file, the looks.
            const juce::ValueTree assFile (ids::assFile, { { ids::name, "/tmp/AdvancedOutput.xml" }, { ids::x, model->compositionSize.x }, { ids::y, model->compositionSize.y } });
            if (step % 3 == 0)
            {
                model->storeArenaScreensTree (inPlace.document);
                inPlace.replaceChild (assFile.createCopy());
                model->storeLooksTree (inPlace.document);
                afresh.replaceChild (model->writeArenaScreensTree());
                afresh.replaceChild (assFile.createCopy());
                afresh.replaceChild (model->writeLooksTree());
            }
            else
            {
                storeAfresh (afresh, *model);
            }

            const auto context = "run " + juce::String (run) + ", step " + juce::String (step) + ": " + edits.joinIntoString (", ");
            ASSERT_TRUE (inPlace.document.isEquivalentTo (afresh.document)) << context;
            ASSERT_EQ (documentToText (inPlace.document), documentToText (afresh.document)) << context;

            const auto looks = inPlace.document.getChildWithName (ids::looks);
            const auto check = test::checkLooksTree (looks, false);
            ASSERT_TRUE (check.problems.isEmpty()) << context << "\n" << check.problems.joinIntoString ("\n");
            verticesWritten += check.vertexCount;
        }

        const auto inPlaceFile = folder.getChildFile ("in place " + juce::String (run) + ".xml");
        const auto afreshFile = folder.getChildFile ("afresh " + juce::String (run) + ".xml");
        ASSERT_TRUE (writeDocumentFile (inPlace.document, inPlaceFile));
        ASSERT_TRUE (writeDocumentFile (afresh.document, afreshFile));
        EXPECT_EQ (fileBytes (inPlaceFile), fileBytes (afreshFile));
        EXPECT_GT (inPlaceFile.getSize(), 1000);
    }

    EXPECT_GT (editsMade, 100);
    EXPECT_GT (verticesWritten, 1000);
    folder.deleteRecursively();
}

// A focal moved in one look leaves the nodes of every other look alone; a
// vertex count that changes renumbers the looks after it in place.
TEST (StoreInPlace, OnlyWhatChangedIsWrittenAgain)
{
    juce::Random random (77);
    auto model = test::randomModel (random, 3, 10, 3, 2);
    juce::ValueTree document (ids::Corvadine);
    model->storeArenaScreensTree (document);
    model->storeLooksTree (document);

    const auto looks = document.getChildWithName (ids::looks);
    const auto screensBefore = nodesOf (document.getChildWithName (ids::arenaScreens));
    const auto lastLookBefore = nodesOf (looks.getChild (2));

    // The first look's focal moves far enough to cover other slices.
    auto* item = model->looks[0]->focals[0]->getStageItem();
    item->setPlacement (item->committedTransform.translated (300.0f, 120.0f));
    model->storeArenaScreensTree (document);
    model->storeLooksTree (document);

    EXPECT_EQ (document.getChildWithName (ids::looks), looks);
    EXPECT_EQ (nodesOf (document.getChildWithName (ids::arenaScreens)), screensBefore);
    EXPECT_EQ (nodesOf (looks.getChild (2)), lastLookBefore); // the same nodes, renumbered or not
    EXPECT_TRUE (looks.isEquivalentTo (model->writeLooksTree()));
}

// Whatever the document holds that this model did not store, or that was
// changed since by anyone else, is written afresh.
TEST (StoreInPlace, ASubtreeNotStoredByTheModelOrChangedSinceIsWrittenAfresh)
{
    juce::Random random (5);
    auto model = test::randomModel (random, 2, 8, 2, 3);
    FileLess store;
    store.document = loadedDocument();

    // A document just loaded: its subtrees came from the file.
    storeInPlace (store, *model);
    EXPECT_TRUE (store.document.getChildWithName (ids::looks).isEquivalentTo (model->writeLooksTree()));
    EXPECT_EQ (store.document.getChild (store.document.getNumChildren() - 1).getType(), ids::looks);

    // A value changed behind the store's back.
    auto looks = store.document.getChildWithName (ids::looks);
    auto firstLook = looks.getChild (0);
    firstLook.setProperty (ids::x, -5, nullptr);
    auto screens = store.document.getChildWithName (ids::arenaScreens);
    auto firstScreen = screens.getChild (0);
    firstScreen.removeAllChildren (nullptr);

    storeInPlace (store, *model);
    EXPECT_TRUE (store.document.getChildWithName (ids::looks).isEquivalentTo (model->writeLooksTree()));
    EXPECT_TRUE (store.document.getChildWithName (ids::arenaScreens).isEquivalentTo (model->writeArenaScreensTree()));

    // A subtree stored whole in between (another store path) is taken as found.
    store.replaceChild (juce::ValueTree (ids::looks));
    storeInPlace (store, *model);
    EXPECT_TRUE (store.document.getChildWithName (ids::looks).isEquivalentTo (model->writeLooksTree()));

    // A new model (a load) starts from what the document holds.
    auto next = test::randomModel (random, 1, 5, 1, 1);
    storeInPlace (store, *next);
    EXPECT_TRUE (store.document.getChildWithName (ids::looks).isEquivalentTo (next->writeLooksTree()));
    EXPECT_TRUE (store.document.getChildWithName (ids::arenaScreens).isEquivalentTo (next->writeArenaScreensTree()));

    // An emptied document ("New") gets both subtrees again, last.
    store.document.removeAllChildren (nullptr);
    storeInPlace (store, *next);
    ASSERT_EQ (store.document.getNumChildren(), 2);
    EXPECT_EQ (store.document.getChild (0).getType(), ids::arenaScreens);
    EXPECT_EQ (store.document.getChild (1).getType(), ids::looks);
}

// A number that turns from 0 into -0 is written again: JUCE takes the two
// as equal, the file's text does not.
TEST (StoreInPlace, ASignedZeroReplacesAZero)
{
    juce::Random random (9);
    auto model = test::randomModel (random, 1, 1, 0, 0);
    auto* item = model->screens[0]->slices[0]->getStageItem();
    juce::ValueTree document (ids::Corvadine);

    item->rotation = 0.0f;
    item->pendingRotation = 0.0f;
    model->storeArenaScreensTree (document);
    const auto withZero = documentToText (document);

    item->rotation = -0.0f;
    item->pendingRotation = -0.0f;
    model->storeArenaScreensTree (document);

    juce::ValueTree afresh (ids::Corvadine);
    afresh.appendChild (model->writeArenaScreensTree(), nullptr);
    EXPECT_EQ (documentToText (document), documentToText (afresh));
    EXPECT_NE (documentToText (document), withZero);
}

// A store keeps what each focal came to and takes it again for a focal
// found as it was. Every single thing the coverage, the covered-slice
// buttons or the vertices read is changed alone here, between two stores:
// each time the document is what a store worked out afresh writes, and the
// buttons are as a fresh store leaves them.
TEST (StoreInPlace, ASingleChangeBetweenTwoStoresIsWrittenAsAFreshStoreWritesIt)
{
    using Change = std::function<void (StageModel&, FocalSlice&, ArenaSlice&)>;

    const auto moveBy = [] (StageItem& item, float dx, float dy)
    {
        item.setPlacement (item.committedTransform.translated (dx, dy));
    };

    // Each change with the focal's distribution it is made under (the
    // duplicated slices are sampled from their turned outlines).
    struct Case
    {
        const char* name;
        int distribution;
        Change change;
    };

    const std::vector<Case> changes {
        { "nothing", 0, [] (StageModel&, FocalSlice&, ArenaSlice&) {} },
        { "distribution", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.distribution = 1; } },
        { "flip", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.flip = (f.flip + 1) % 5; } },
        { "cover", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.cover = 1 - f.cover; } },
        { "exclusion", 0, [] (StageModel&, FocalSlice& f, ArenaSlice& s) { f.setExcluded (s.uniqueId, true); } },
        { "focal's resolution", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.resolution.x += 7; } },
        { "focal's composition size", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.compositionSize.y += 5; } },
        { "focal moved", 0, [=] (StageModel&, FocalSlice& f, ArenaSlice&) { moveBy (*f.getStageItem(), 3.0f, -2.0f); } },
        { "focal turned", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.getStageItem()->pendingRotation += 0.25f; } },
        { "focal's outline", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.setResolution (f.resolution + juce::Point<int> (40, 0)); } },
        { "focal's outline, same size", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&)
          {
              auto* item = f.getStageItem();
              const auto box = item->outline.getBounds();
              item->setOutline ({ box.getTopLeft(), box.getTopRight(), box.getBottomLeft() }, 0.0f);
          } },
        { "focal selected", 0, [] (StageModel&, FocalSlice& f, ArenaSlice&) { f.getStageItem()->selected = ! f.getStageItem()->selected; } },
        { "slice moved", 0, [=] (StageModel&, FocalSlice&, ArenaSlice& s) { moveBy (*s.getStageItem(), 1.5f, 0.5f); } },
        { "slice moved, duplicated", 1, [=] (StageModel&, FocalSlice&, ArenaSlice& s) { moveBy (*s.getStageItem(), 1.5f, 0.5f); } },
        { "slice turned", 1, [] (StageModel&, FocalSlice&, ArenaSlice& s) { s.getStageItem()->pendingRotation += 0.5f; } },
        { "slice hidden", 0, [] (StageModel&, FocalSlice&, ArenaSlice& s) { s.getStageItem()->hidden = true; } },
        { "slice's input points", 0, [] (StageModel&, FocalSlice&, ArenaSlice& s) { s.inputPoints.set (0, s.inputPoints[0] + juce::Point<float> (2.0f, 1.0f)); } },
        { "slice's id", 0, [] (StageModel&, FocalSlice&, ArenaSlice& s) { s.uniqueId += 1000; } },
        { "slice's outline", 0, [] (StageModel&, FocalSlice&, ArenaSlice& s)
          {
              auto* item = s.getStageItem();
              const auto box = item->outline.getBounds();
              item->setOutline ({ box.getTopLeft(), box.getTopRight(), box.getBottomRight() }, 0.0f);
          } },
        // Moved off the focal and back to the same numbers, the coverage
        // told of each move: the slice is covered again, now last.
        { "covered slices' order", 0, [=] (StageModel&, FocalSlice& f, ArenaSlice& s)
          {
              auto* item = s.getStageItem();
              const auto placement = item->committedTransform;
              moveBy (*item, 50000.0f, 50000.0f);
              f.updateCoverage (&s);
              item->setPlacement (placement);
              f.updateCoverage (&s);
              f.rebuildCoveredButtons();
          } },
    };

    for (const auto& [name, distribution, change] : changes)
    {
        // The same model each time: a focal of the first look over a few
        // slices, a second look after it whose vertices are numbered on.
        std::unique_ptr<StageModel> model;
        FocalSlice* focal = nullptr;

        for (int seed = 1; focal == nullptr && seed < 200; ++seed)
        {
            juce::Random random (seed);
            model = test::randomModel (random, 2, 12, 2, 2);
            model->updateFocalCoverage();

            for (auto* candidate : model->looks[0]->focals)
                if (candidate->coveredSlices.size() >= 3 && focal == nullptr)
                    focal = candidate;
        }

        ASSERT_NE (focal, nullptr);
        focal->distribution = distribution;
        focal->excludedIds.clear();

        FileLess store;
        store.document = loadedDocument();
        storeInPlace (store, *model);
        storeInPlace (store, *model);

        auto& slice = *focal->coveredSlices[1];
        change (*model, *focal, slice);
        storeInPlace (store, *model);
        const auto stored = documentToText (store.document);

        // The buttons as the store left them, then as a fresh one leaves them.
        const auto buttonsOf = [] (const FocalSlice& f)
        {
            juce::StringArray shown;

            for (auto* button : f.coveredButtons)
                shown.add (button->getComponentID() + " " + button->getBounds().toString() + " " + juce::String ((int) button->focalSelected)
                           + juce::String ((int) button->getToggleState()) + " " + button->shapeInFocal.toString());

            return shown;
        };

        const auto buttonsStored = buttonsOf (*focal);
        FileLess afresh;
        afresh.document = loadedDocument();
        storeAfresh (afresh, *model);

        EXPECT_EQ (stored, documentToText (afresh.document)) << name;
        EXPECT_EQ (buttonsStored, buttonsOf (*focal)) << name;
    }
}
