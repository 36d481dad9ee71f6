#pragma once

#include "host/FileWatcher.h"
#include "host/ScreenSetupFile.h"
#include "model/SliceMatching.h"
#include "model/SliceMemory.h"
#include "model/StageModel.h"
#include "platform/NextPass.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace corvadine
{
class StageItem;

// The relink the poller starts, and the poll that starts it: the controller
// owns one and talks to it through the functions below; the steps only the
// controller can take (the merge, the store, what the stage shows) it asks
// for through Steps.
//
// The watched host setup file is polled by the owner's FileWatcher, whose
// timer this starts and stops; the host's Advanced Output file, which names
// the setup the host shows (a preset, or its own), is polled beside it, so
// that when the host switches to another setup the stage follows it.
//
// A change is read and parsed on a thread of its own, which also matches
// the new setup against the slices as they are now and makes the new ones
// (their items, placements and document nodes), so the window stays
// responsive while a large setup is read. The message thread then takes it
// in passes of its message loop, each well within a frame: the new items
// readied a few milliseconds a pass, the stage swapped to the new setup
// whole in one pass (never showing a mix), the document stored in the
// passes after (held meanwhile). A read is dropped when a newer read, a
// relink or a load came in between (overtakeRead), or the watched file is
// another one.
//
// The poll is held (both timers stopped) while any PollHold exists: the
// owner holds it while a load, a relink or a question runs, so no relink
// runs inside another and no poll acts on a model that is being replaced;
// the relink holds it from a read's start to its merge, and from the merge
// to the end of the store. A read that arrives while another hold is on
// waits, and is merged from the message loop once only its own is left.
//
// Message thread only; the reading thread owns copies of all it uses but
// the buffers it reads into, and delivers through the message loop to a
// relink that still exists.
class PolledRelink
{
public:
    // The host setup file as a relink reads it: whether it is there, its
    // modification time before it was read, and what it holds. Made on any
    // thread.
    struct SetupFileRead
    {
        // The setup file read: the watched one, or the one the host's
        // Advanced Output file names now.
        juce::String path;
        // A read that found nothing to follow: the Advanced Output file
        // still names the watched setup, or is gone or being written.
        bool nothingNew = false;
        bool exists = false;
        juce::int64 modifiedMs = 0;
        ScreenSetupFileRead contents;
        // The merge of the setup's screens, made ready by the poller's
        // reading thread (the screens moved into it); null when not made.
        StageModel::PreparedMergePtr prepared;
    };

    // Reads the setup file (a missing file gives no screens and 1920 x 1080).
    static SetupFileRead readSetupFile (const juce::String& setupPath, ScreenSetupReadBuffers& buffers);

    // What a read's merge is made ready against: every slice's identity now,
    // and the slices remembered from earlier setups.
    struct MergeBasis
    {
        std::vector<SliceIdentity> identities;
        std::vector<SliceMemory::Entry> remembered;
    };

    // How far a pass of the held store got.
    enum class StorePart
    {
        // The reading thread is still writing the new slices' nodes; it
        // says when it is done.
        waitingForNodes,
        // Some is stored; the rest in another pass.
        more,
        // All of it is stored.
        done
    };

    // The relink's steps that are its owner's to take, on the message thread.
    class Steps
    {
    public:
        virtual ~Steps() = default;

        // A load or a merge runs: a change seen now is read by the poll
        // after it, and a read that arrives waits.
        virtual bool isBusy() const = 0;
        // What a read started now is merged against.
        virtual MergeBasis mergeBasis() const = 0;
        // Readies new items for the stage ahead of the swap, hidden: shown
        // where they are placed and locked as the stage's mode has them.
        virtual void readyAhead (const juce::Array<StageItem*>& items) = 0;
        // Merges a read into the model, the stage and what it shows. True
        // when the document's store is held for the passes after it.
        virtual bool takeRead (SetupFileRead& read) = 0;
        // Stores a part of the held store.
        virtual StorePart storeHeldPart() = 0;
        // A read that is not merged: what its thread made is let go of.
        virtual void dropRead (StageModel::PreparedMergePtr prepared) = 0;
        // How long one pass may hold the message thread before it leaves
        // the rest to the next pass; every pass does some of the work
        // however short it is, so the relink ends.
        virtual double passMs() const = 0;
    };

    // Polls the watcher's file through its timer; neither may go before
    // this relink.
    PolledRelink (FileWatcher& watcher, Steps& steps);
    ~PolledRelink();

    // Holds the poll while it exists.
    class PollHold
    {
    public:
        explicit PollHold (PolledRelink& relink);
        ~PollHold();

    private:
        PolledRelink& relink;

        JUCE_DECLARE_NON_COPYABLE (PollHold)
    };

    // Watches the file from its modification time now, or from the given
    // time (a change after it is reported by the next poll), and the host's
    // choice of setup beside it.
    void watch (const juce::String& watchedPath);
    void watch (const juce::String& watchedPath, juce::int64 modifiedMs);
    void stopWatching();

    // The watched file has a newer modification time: it is read on the
    // reading thread, unless a load or merge runs or a relink is under way
    // (the poll after it sees the change).
    void fileChanged (const juce::String& changedPath);

    // True from the start of a read until its result has been merged and
    // stored, or dropped.
    bool isPending() const noexcept;
    // A pass of the relink is due: the message loop is the relink's.
    bool isPassPending() const noexcept;

    // A read still running, or waiting to be merged, is dropped when it
    // comes to be merged: a relink or a load overtook it.
    void overtakeRead() noexcept;

    // Ends the relink for good: the store's hold let go of, a read still
    // running given nobody to deliver to and waited for, the poll stopped,
    // a read waiting dropped. Called by the owner before it goes.
    void shutDown();

    static constexpr int pollIntervalMs = 1000;

private:
    // A read that came back to the message thread, waiting for its merge.
    struct ArrivedRead
    {
        std::uint64_t generation = 0;
        juce::String path;
        std::shared_ptr<SetupFileRead> read;
        // Its new items in the order they join the stage ahead, hidden, and
        // how many have (see StageComponent::adoptAhead).
        std::vector<StageItem*> ahead;
        bool aheadOrdered = false;
        size_t aheadDone = 0;
    };

    // The setup the host's Advanced Output file names now, read; nothing new
    // when that is the watched one (whose own changes its poll reports), or
    // when the Advanced Output file is gone or being written.
    static SetupFileRead readChosenSetupFile (const juce::String& advancedOutputPath, const juce::String& watchedPath,
                                              ScreenSetupReadBuffers& buffers);

    void pollHostChoice();

    // The read on its thread, its result on the message thread, readied and
    // merged in passes when nothing else holds the poll. Following the
    // host's choice, the setup its Advanced Output file names is read in
    // place of the watched one.
    void startRead (const juce::String& setupPath, bool followHostChoice);
    void readArrived (std::uint64_t generation, const juce::String& setupPath, std::shared_ptr<SetupFileRead> read);
    void mergeArrivedRead();
    void joinReader();
    // Readies some of the new items of an arrived read; true once all are.
    bool readyItemsAhead (ArrivedRead& arrived);

    // The passes: the new items readied, then the swap, then the store.
    void continuePasses();
    // Stores a part of the held store, and asks for a pass more while
    // parts are left.
    void storeDocumentPart();
    // The reading thread has written the new slices' document nodes.
    void nodesWritten();

    struct Tick final : public juce::Timer
    {
        std::function<void()> callback;
        void timerCallback() override { callback(); }
    };

    struct Trigger final : public juce::AsyncUpdater
    {
        std::function<void()> callback;
        void handleAsyncUpdate() override { callback(); }
    };

    FileWatcher& watcher;
    Steps& steps;

    int pollHolds = 0;
    bool pollWanted = false;

    // The host's Advanced Output file. Empty when the watched file is no
    // host setup file; not polled while it is the watched file itself (its
    // poll then follows the choice). Runs and pauses with the watcher.
    juce::String hostChoicePath;
    juce::int64 hostChoiceModified = 0;
    Tick hostChoicePoll;

    // The reading thread (owning copies of all it uses but the buffers it
    // reads into), the flag that tells it the relink is going, the number
    // of the latest read (a result of another number is dropped), the poll
    // hold from its start to its merge, and the result while it waits for
    // a question or a load to end.
    std::thread reader;
    std::shared_ptr<std::atomic<bool>> readerCancel;
    // The memory the reads work in, lent to one read at a time (the next
    // read starts once the thread of the last one has ended).
    std::shared_ptr<ScreenSetupReadBuffers> readBuffers;
    std::uint64_t readGeneration = 0;
    std::unique_ptr<PollHold> readHold;
    std::unique_ptr<ArrivedRead> arrivedRead;
    Trigger mergeTrigger;

    // The passes of the message loop, and the store's hold on the poll.
    NextPass pass { [this] { continuePasses(); } };
    std::unique_ptr<PollHold> storeHold;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PolledRelink)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledRelink)
};
} // namespace corvadine
