#pragma once

// Private to the files of StageModel (StageModel.cpp, StageModelLooks.cpp,
// StageModelStore.cpp, StageModelMerge.cpp): what they share. Nothing else
// includes it; the model's contract is StageModel.h.
#include "model/FocalSlice.h"
#include "model/MappingGeometry.h"
#include "model/StageModel.h"
#include "stage/StageItem.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvadine
{
class CoveredButton;

namespace detail
{
// Bit for bit: an outline built from the same bits is the same outline, and
// a -0 and a 0 are written as different text.
inline bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

inline bool sameBits (const juce::Array<juce::Point<float>>& a, const juce::Array<juce::Point<float>>& b)
{
    return a.size() == b.size()
        && (a.isEmpty() || std::memcmp (a.begin(), b.begin(), sizeof (juce::Point<float>) * (size_t) a.size()) == 0);
}

inline bool sameBits (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    const float x[] { a.mat00, a.mat01, a.mat02, a.mat10, a.mat11, a.mat12 };
    const float y[] { b.mat00, b.mat01, b.mat02, b.mat10, b.mat11, b.mat12 };
    return std::memcmp (x, y, sizeof (x)) == 0;
}

int countSlices (const juce::OwnedArray<ArenaScreen>& screens);

// The "vertex" and then the "index" children of a vertex list.
void appendVertexData (juce::ValueTree& tree, const std::vector<float>& values, const std::vector<int>& indices);

//==============================================================================
// The looks subtree, first worked out as plain values, then made into nodes:
// either all of them (writeLooksTree) or only those that differ from the
// subtree stored last (storeLooksTree). StageModelLooks.cpp.
struct LookVertices
{
    juce::int64 uniqueId = 0;
    std::vector<float> values;
    std::vector<int> indices; // numbered across the whole subtree
};

struct LookFocal
{
    const FocalSlice* focal = nullptr;
    juce::ValueTree header; // "uId", the settings, "position", "excluded"
    std::vector<LookVertices> vertices;
    std::vector<juce::int64> shared;
};

struct LookValues
{
    juce::Point<int> resolution;
    juce::String sampleUvs;
    std::vector<LookFocal> focals;
};

// What the last store's looks were worked out from, with what came of each
// focal: a store that finds a focal, and every slice, as they were then
// takes that focal's coverage, buttons and vertices as they are, instead of
// working them out again (a look or mode switch stores the document with
// nothing moved). Everything the coverage, the buttons and the vertices
// read is compared: the slices in their order with their items, whether
// each is shown, its outline (by its stamp), transform, turn and input
// points; the focal's item, outline, transform, turn, size, selection,
// settings and exclusions, and its covered slices and buttons as the last
// store left them.
struct SliceSeen
{
    const ArenaSlice* slice = nullptr;
    const StageItem* item = nullptr;
    bool shown = false;
    juce::int64 uniqueId = 0;
    std::uint64_t outlineStamp = 0;
    juce::AffineTransform transform;
    float turn = 0.0f;
    juce::Array<juce::Point<float>> inputPoints;
};

struct FocalSeen
{
    juce::WeakReference<FocalSlice> focal;
    const StageItem* item = nullptr;
    std::uint64_t outlineStamp = 0;
    juce::AffineTransform transform;
    float turn = 0.0f;
    int width = 0, height = 0;
    bool selected = false;
    juce::Point<int> resolution, compositionSize;
    int distribution = 0, flip = 0, cover = 0;
    juce::Array<juce::int64> excludedIds;
    juce::Array<ArenaSlice*> covered;
    juce::Array<CoveredButton*> buttons;

    // What came of it.
    juce::Array<ArenaSlice*> active;
    std::vector<LookVertices> vertices;
    int vertexOffset = 0, vertexCount = 0;
};

struct LooksSeen
{
    std::vector<SliceSeen> slices;
    std::unordered_map<const FocalSlice*, FocalSeen> focals;
};

// With `seen`, the focals found as they were at the last call with it are
// taken from it, and it is brought up to date; without, everything is worked
// out afresh.
std::vector<LookValues> looksValues (StageModel& model, mapping::TriangleCache& triangles, LooksSeen* seen = nullptr);
juce::ValueTree verticesTree (const LookVertices& vertices);

// The nodes of the looks subtree as the store keeps track of them: each
// with the values it was written from.
struct StoredVertices
{
    juce::ValueTree node;
    LookVertices values;
};

struct StoredFocal
{
    juce::ValueTree node, sharedNode;
    const FocalSlice* focal = nullptr;
    int headerChildren = 0; // "position" and "excluded" come first
    std::vector<StoredVertices> vertices;
    std::vector<juce::int64> shared;
};

struct StoredLook
{
    juce::ValueTree node, focalsNode;
    std::vector<StoredFocal> focals;
};

// A focal's node made afresh, and what the store keeps of it.
StoredFocal makeFocalTree (LookFocal& values);

// The whole looks subtree; with `keep`, what the store keeps of it too.
juce::ValueTree makeLooksTree (std::vector<LookValues>& values, std::vector<StoredLook>* keep);

//==============================================================================
// The "arenaScreens" subtree as the store keeps it. StageModelStore.cpp.

// What the store keeps of one slice of "arenaScreens": everything its node
// is written from, the placement as the numbers its text is made of.
struct StoredSlice
{
    juce::ValueTree node;
    const ArenaSlice* slice = nullptr;
    juce::String name;
    juce::int64 uniqueId = 0;
    juce::Array<juce::Point<float>> inputPoints, outputPoints;
    float rotation = 0.0f;
    bool placed = false;
    juce::AffineTransform placement;
    float finalRotation = 0.0f;
};

struct StoredScreen
{
    juce::ValueTree node;
    std::vector<StoredSlice> slices;
};

StoredSlice sliceValues (ArenaSlice& slice);

// The slice's node as ArenaSlice::toValueTree writes it, from the values
// sliceValues took.
juce::ValueTree nodeOf (const StoredSlice& values);

// Notices a change that the store did not make itself, after which what it
// keeps no longer describes the subtree.
struct ChangeWatch : private juce::ValueTree::Listener
{
    ~ChangeWatch() override { watch ({}); }

    void watch (const juce::ValueTree& tree)
    {
        watched.removeListener (this);
        watched = tree;
        watched.addListener (this);
        changedElsewhere = false;
    }

    bool isWatching (const juce::ValueTree& tree) const
    {
        return tree.isValid() && tree == watched && ! changedElsewhere;
    }

    juce::ValueTree watched;
    bool storing = false;
    bool changedElsewhere = false;

private:
    void noteChange()
    {
        if (! storing)
            changedElsewhere = true;
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { noteChange(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { noteChange(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { noteChange(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { noteChange(); }
};
} // namespace detail

struct StageModel::StoredSubtrees
{
    mapping::TriangleCache triangles;
    detail::ChangeWatch looksWatch, screensWatch;
    std::vector<detail::StoredLook> looks;
    detail::LooksSeen looksSeen;
    // What prepareLooksStore worked out, until storePreparedLooks writes it
    // or a later store supersedes it.
    std::optional<std::vector<detail::LookValues>> preparedLooks;
    std::vector<detail::StoredScreen> screens;

    // Slices whose placement is known to come back bit for bit from its own
    // "position" text, or known to come back as another transform (the text
    // has six significant digits): a merge that carries one over with its
    // outline unchanged need not write and read it.
    struct PlacementSeen
    {
        // The committed transform looked at, and the one its text gives
        // (when the text is taken at all).
        juce::AffineTransform transform;
        bool comesBack = false;
        std::optional<juce::AffineTransform> fromText;
        // The outline then: whether the text is taken depends on it.
        std::uint64_t outlineStamp = 0;
    };

    std::unordered_map<const ArenaSlice*, PlacementSeen> placementsAsRead;

    // The nodes a prepared merge wrote for its new slices, taken by the next
    // store of the screens in place of writing them then: while they are
    // being written (pendingNodes, with the slices they are for), then once
    // written, by slice.
    std::shared_ptr<StageModel::PreparedNodes> pendingNodes;
    std::vector<std::pair<const ArenaSlice*, size_t>> pendingNodeSlices;
    std::unordered_map<const ArenaSlice*, detail::StoredSlice> preparedNodes;

    void takeWrittenNodes();
    void dropPreparedNodes();

    // What merges and stores let go of, deleted in idle time: a relink that
    // replaces every slice would otherwise spend a good part of its passes
    // deleting thousands of components and nodes. The slices (their items
    // are components) go on the message thread, a few at a time; everything
    // else, which no other thread touches any more (document nodes, the
    // host's records, what a prepared merge holds besides its slices), on a
    // thread of its own.
    struct Leftovers
    {
        std::vector<std::unique_ptr<ArenaSlice>> slices;
        std::vector<std::unique_ptr<ArenaScreen>> screens;
        std::vector<juce::ValueTree> nodes;
        std::vector<StageModel::PreparedMergePtr> merges;

        bool holdsPlainOnes() const { return ! screens.empty() || ! nodes.empty() || ! merges.empty(); }
        bool isEmpty() const { return slices.empty() && ! holdsPlainOnes(); }
    };

    Leftovers leftovers;
    // Whether the store keeps the nodes it lets go of for releaseLeftovers.
    bool keepReleasedNodes = false;

    std::thread releaser;
    std::atomic<bool> releasing { false };

    // Where a store of the screens in parts goes on.
    int screensStoredInParts = 0;

    ~StoredSubtrees()
    {
        if (releaser.joinable())
            releaser.join();
    }
};

struct StageModel::PreparedNodes
{
    // For each record, the values of the slice made for it when it
    // continues no old slice, with the node once written.
    std::vector<std::optional<detail::StoredSlice>> byRecord;
    std::atomic<bool> written { false };
};
} // namespace corvadine
