#pragma once

#include "host/ScreenInfo.h"
#include "model/ArenaScreen.h"
#include "model/Look.h"
#include "model/MappingGeometry.h"
#include "model/PreviewMesh.h"
#include "model/SliceMatching.h"
#include "model/SliceMemory.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace corvadine
{
class StageItem;

// What stands on the stage: the host's screens with their slices and the
// looks with their focals, with the host composition's size. The controller
// owns one model at a time and builds a new one at every document load.
//
// The class is spread over files by what it does: StageModel.cpp (the
// model, its items, the screens written whole, the preview mesh),
// StageModelLooks.cpp (the looks subtree and the coverage),
// StageModelStore.cpp (the store in place) and StageModelMerge.cpp (the
// rebuild and the merge of the host's screens, the slice memory's updates,
// the leftovers), with what they share in StageModelInternal.h. A document
// is read back into a model by model/DocumentReader.
class StageModel
{
public:
    StageModel();

    // Deletes the looks first, then the screens: every focal lets go of the
    // slices it covers while those still exist.
    ~StageModel();

    // A new look without focals at the resolution, with the composition
    // size as it is now; owned by the model.
    Look* addLook (juce::Point<int> resolution);

    // The item of every slice of every screen, then of every focal of every
    // look, in model order; hidden and null items included.
    juce::Array<StageItem*> collectStageItems() const;

    // The document's "arenaScreens" subtree.
    juce::ValueTree writeArenaScreensTree() const;
    // The same subtree as the inspector's screen toggles read it: each
    // screen's name, id and flag, without the slices (thousands of point
    // lists on a large show).
    juce::ValueTree writeScreenFlagsTree() const;

    // The document's "looks" subtree with each focal's mapping geometry for
    // the host's plug-in. Recomputes every written focal's coverage against
    // every slice and rebuilds its covered-slice buttons on the way, so the
    // stage shows what was exported.
    //
    // The "index" values number the vertices across the whole subtree in
    // document order, and each one addresses a vertex of its own "vertices"
    // element. A focal without width or height is left out and takes no
    // vertex numbers. All focals of a look are brought up to date before any
    // of them is written, so every "shared" list agrees with the "vertices"
    // written beside it.
    juce::ValueTree writeLooksTree();

    // What writeLooksTree and storeLooksTree do to the stage on their way,
    // without writing: every focal they would write gets its coverage and
    // covered-slice buttons brought up to date.
    void updateFocalCoverage();

    // The store of a commit, one subtree each: afterwards the document is
    // what FileLess::replaceChild (writeArenaScreensTree()) and
    // FileLess::replaceChild (writeLooksTree()) would leave (the subtree
    // equal node for node, as the document's last child), with the same
    // side effects on coverage and buttons. Only what differs from the
    // subtree this model stored last is changed in place, instead of making
    // and dropping every node of it: the looks subtree holds one node per
    // number, tens of thousands, of which a gesture changes a few. A
    // document child this model did not store itself, or one changed by
    // anyone else since, is written afresh.
    void storeArenaScreensTree (juce::ValueTree& document);
    void storeLooksTree (juce::ValueTree& document);
    // storeLooksTree in its two halves, for a store whose document can wait
    // a moment: prepareLooksStore does all of it but the writing (coverage
    // and buttons brought up to date, the vertices worked out) and keeps
    // the outcome; storePreparedLooks writes what was kept, if anything,
    // into the document. A storeLooksTree in between supersedes it: what
    // was kept is dropped and the document gets the newer looks.
    void prepareLooksStore();
    bool hasPreparedLooks() const;
    void storePreparedLooks (juce::ValueTree& document);
    // The screens' store in parts: the screens in order until the time
    // (juce::Time::getMillisecondCounterHiRes) has passed, the rest left as
    // they were; false until every screen is stored. Calling it again goes
    // on from the screen where the last call ended (and a store without a
    // time, which should end the parts, looks at every screen). In between,
    // the document holds some screens as they were and some as they are.
    bool storeArenaScreensTreeUntil (juce::ValueTree& document, double untilMs);

    // Replaces all screens by new ones built from the host's records, each
    // slice placed where the host's composition puts it on the stage (the
    // composition centred on the stage's centre). The items are not added to
    // the stage. Needs compositionSize set first.
    void rebuildScreens (const juce::Array<ScreenInfo>& newScreens);

    // The same for a re-import: every new slice that continues an old one
    // gets the old one's placement and name back, and screens the user had
    // switched off stay off. Returns how many slices got a placement back.
    //
    // Old slices whose uniqueId the new setup does not hold are remembered
    // (sliceMemory) with their placement and name; a new slice that no old
    // slice continues by its uniqueId, but that is remembered, gets that
    // placement and name back (before the matches by name and points, and
    // not counted among the slices that continue one).
    //
    // The outcome is that of a rebuild followed by giving each matched slice
    // its old name and placement, but made in place: a new slice that
    // continues an old one is the old slice object with its stage item,
    // given the host's values (its outline built again only when the
    // host's input points or orientation changed); only the slices new to
    // the setup are made, and only those gone from it are deleted. The
    // focals let go of every old slice as of a deleted one. Whether an item
    // carried over is shown is left to the caller, which shows every
    // screen's items afresh (the new items start hidden, and those of the
    // screens kept off are hidden).
    int mergeScreens (const juce::Array<ScreenInfo>& newScreens);

    // A merge made ready ahead of time, on any thread, so that the message
    // thread only swaps it in: which old slice each new record continues,
    // and the slices new to the setup made (items placed as an import
    // places them, off the stage) with the document nodes the next store
    // writes for them. Deleted on the message thread only (it holds
    // components).
    struct PreparedMerge;

    struct PreparedMergeDeleter
    {
        void operator() (PreparedMerge*) const;
    };

    using PreparedMergePtr = std::unique_ptr<PreparedMerge, PreparedMergeDeleter>;

    // What a merge made ahead of time matches against: every slice's
    // identity as it is now, in model order.
    std::vector<SliceIdentity> identitiesForMerge() const;

    // Makes a merge of the screens ready for a model whose slices have these
    // identities and whose composition will have this size. Touches nothing
    // but its arguments and what it makes, so it may run on any thread: the
    // items it makes hold their transforms (TransformableComponent::
    // holdTransform) until the message thread shows them, which the merge
    // does for any still held. The new slices' document nodes are left for
    // writeNodes.
    // `remembered` are the entries of sliceMemory (a slice that comes back
    // takes its placement here): a merge made for others is worked out again
    // when it is swapped in.
    static PreparedMergePtr prepareMerge (std::vector<SliceIdentity> identities, juce::Array<ScreenInfo> newScreens,
                                          juce::Point<int> compositionSize, std::vector<SliceMemory::Entry> remembered = {});

    // The document nodes of the new slices a prepared merge made. They may
    // be written on any thread, after the merge was handed over and even
    // after it was swapped in: a store takes them once they are all
    // written, and writes them itself until then.
    struct PreparedNodes;
    static std::shared_ptr<PreparedNodes> nodesOf (const PreparedMerge* prepared);
    static void writeNodes (PreparedNodes& nodes);
    // Whether the nodes of the last merge are written (or there are none).
    bool arePreparedNodesWritten() const;

    // The screens a prepared merge brings; empty when there is none.
    static const juce::Array<ScreenInfo>& screensOf (const PreparedMerge* prepared);
    // The items of the slices a prepared merge made, in document order.
    static juce::Array<StageItem*> itemsMadeBy (const PreparedMerge* prepared);
    // A prepared merge that will not be taken, deleted with the leftovers.
    void putAside (PreparedMergePtr prepared);

    // The merge above, made from what was prepared (worked out afresh when
    // a slice's identity or the composition size differs from what it was
    // made for). The slices gone from the setup are not deleted here: their
    // items are added to `leaving` (the caller takes them off the stage),
    // and they wait, with everything else the merge and the stores let go
    // of, for releaseLeftovers. Their focals have let go of them already.
    int mergeScreens (PreparedMergePtr prepared, juce::Array<StageItem*>& leaving);

    // Deletes some of what merges and stores let go of (slices gone from the
    // setup, their screens' old records, document nodes): at most `budget`
    // pieces. True while some are left. Meant for idle time.
    bool releaseLeftovers (int budget);
    bool hasLeftovers() const;

    // Whether the stores keep the document nodes they let go of for
    // releaseLeftovers rather than freeing them at once; for an owner that
    // calls it in idle time. Off at first.
    void keepReleasedNodesForLater (bool shouldKeep);

    // Works out, for at most `budget` slices whose placement or outline has
    // changed since they were last looked at, what placement their own
    // "position" text gives back (whether it is the same to the bit, or is
    // refused), so that the next merge need not write and read it. True
    // while slices are left to look at. Meant for idle time.
    bool learnPlacements (int budget);

    // The preview mesh "vertexData" of the visible slices (not part of the
    // document): positions normalised to getVisibleSliceBounds, texture
    // coordinates from the host's input points.
    juce::ValueTree writeVertexDataTree() const;

    // The same mesh as plain arrays, the form the preview draws from:
    // equal to previewMeshFromTree (writeVertexDataTree()), without the tree.
    // Message thread only, like every other call here: the slices' triangles
    // are kept between calls.
    PreviewMesh buildPreviewMesh() const;

    juce::Point<int> compositionSize;
    juce::OwnedArray<ArenaScreen> screens;
    // The placements of slices gone from the setup, for their return.
    SliceMemory sliceMemory;
    juce::OwnedArray<Look> looks;
    // How many looks a loaded document is padded up to.
    const int numLooks = 16;

private:
    // What the store put into the document last, kept to compare the next
    // store with.
    struct StoredSubtrees;
    std::unique_ptr<StoredSubtrees> stored;

    mapping::TriangleCache& trianglesOfSlices() const;

    // The merge itself, from a prepared merge that matches the model.
    int mergePrepared (PreparedMerge& prepared, juce::Array<StageItem*>* leaving);
    // Whether the merge was made for the slices as they are now.
    bool isMadeForThisModel (const PreparedMerge& prepared) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModel)
};

// The stage rectangle the preview mesh is normalised to: the bounds of every
// visible slice's placed outline, grown by 80 on every side;
// (-80, -80, 160, 160) when no slice is visible.
juce::Rectangle<float> getVisibleSliceBounds (const juce::OwnedArray<ArenaScreen>& screens);
} // namespace corvadine
