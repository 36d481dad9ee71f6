#pragma once

#include "host/FileWatcher.h"
#include "host/ScreenSetupFile.h"
#include "inspector/LookInspector.h"
#include "model/BackgroundGuide.h"
#include "model/FileLess.h"
#include "model/StageModel.h"
#include "stage/StageComponent.h"
#include "stage/StageItem.h"
#include "preview/StagePreview.h"
#include "platform/NextPass.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace corvadine
{
// The application's controller. It holds the document (as its document
// store part) and watches the host's screen-setup file (as its file poller
// part); it owns the model and the guide image, loads documents into the
// model, onto the stage and into the inspector, writes every change back
// into the document, relinks the stage when the host's setup changes (the
// watched setup file, or the host's choice of another preset), and answers
// everything the stage, its items and the inspector report.
//
// Nothing the user did is lost on a switch: a pending save is written
// before the document is replaced, and when it cannot be written the user
// decides (writePendingSaveOrAsk). The poll timer is held while a load or a
// relink runs and while a question is on screen, so no relink runs inside
// another and no poll acts on a model that is being replaced.
//
// A relink the poller starts reads and parses the host's file on a thread of
// its own, which also matches the new setup against the slices and makes
// the new ones (their items, placements and document nodes), so the window
// stays responsive while a large setup is read. The message thread then
// takes it in passes of its message loop, each well within a frame: the new
// items readied a few milliseconds a pass, the stage swapped to the new
// setup whole in one pass (never showing a mix), the document stored in
// the passes after (held meanwhile, and written first by any save, load or
// quit), what the old setup leaves deleted in idle time. The poll stays
// held from the read's start to the end of the store. A result is dropped
// when a newer read, a relink or a load came in between, or the watched
// file is another one.
//
// The class is written over four files, one a part: FlowController.cpp
// (start-up, loading a document, the preview window),
// FlowControllerStore.cpp (storing the document, idle work, the save
// questions), FlowControllerRelink.cpp (the relink: the poll, the poller's
// read and its passes, the merge of a host setup) and
// FlowControllerEvents.cpp (what the stage, its items and the inspector
// report, and the items' locks, shown state and selection).
class FlowController : public StageItem::Listener,
                       public LookInspector::Listener,
                       public FileLess,
                       public FileWatcher
{
public:
    // Opens the last used document (or starts a new one), stamps it, writes
    // the preferences, loads it onto the stage and installs the host's
    // plug-ins. The stage and the inspector must outlive the controller's
    // use of them.
    FlowController (StageComponent* stage, LookInspector* inspector);
    ~FlowController() override;

    // Items report a changed focal, a toggled lock, a removal request.
    void stageItemChanged (StageItem* item) override;
    void stageItemLockChanged (StageItem* item) override;
    void stageItemDeleteRequested (StageItem* item) override;

    // What the inspector reports.
    void addFocalClicked (int lookIndex) override;
    void focalDrawerClicked (int lookIndex, int focalIndex) override;
    void lookSelected (int lookIndex) override;
    void stageSelected() override;
    void screenEnabledChanged (int screenIndex, bool enabled) override;
    void screensChanged() override;
    void lookResolutionChanged (int lookIndex, juce::Point<int> resolution) override;
    void looksChanged (FocalDrawer* drawer) override;

    // The watched host setup file has a newer modification time: it is read
    // on a thread of its own and merged here once read (see above).
    void fileChanged (const juce::String& changedPath) override;

    // True from the start of a poller's read of the host setup file until its
    // result has been merged and stored, or dropped.
    bool isRelinkReadPending() const noexcept;

    // How long one pass of that relink may hold the message thread before it
    // leaves the rest to the next pass. Every pass does some of the work
    // however short it is (0: as little as it can), so the relink ends.
    double relinkPassMs = 5.0;

    // Turns the document into a new model on the stage and in the inspector,
    // importing the host's setup when the document is not linked to one yet.
    // A setup file that the host is still writing is given a moment to be
    // finished; when it is not, nothing of it is imported and the next poll
    // reads it.
    void loadDocument();

    // Writes the screens, the host link and the looks into the document and
    // starts the deferred save.
    void storeDocument();
    // Stores the guide image's "bgImage", or removes it when the guide has no item.
    void storeBackgroundGuide();

    // Re-reads a host setup file and merges its screens into the model,
    // keeping each matching slice's placement; returns how many slices got
    // their placement back. A file that cannot be read (the host may be
    // writing it) changes nothing; one that holds no screens starts a new
    // document. Reads on the calling (message) thread; a poller's read still
    // running is overtaken and its result dropped.
    int relinkScreenSetup (const juce::String& path);

    // "Relink": finds the host's setup file afresh, relinks to it and says
    // how it went in "Stage relinked...".
    void relinkStage();

    // Opens the preview window (closing one that is open first: one OpenGL
    // window at a time) and hands it the current mesh, or closes it.
    void setGlPreview (bool open);

    // Writes a pending save. When it cannot be written, asks whether to try
    // again, save the document elsewhere or discard the changes. True when
    // the caller may replace the document or quit (nothing pending any
    // more), false when the user wants to stay with it.
    bool writePendingSaveOrAsk();

    // The same before quitting; then, when the document is on disk but the
    // preferences could not be written to name it, tells the user once where
    // it is (the next start will not open it by itself).
    bool readyToQuit();

    std::unique_ptr<StageModel> model;
    std::unique_ptr<BackgroundGuide> backgroundGuide;
    LookInspector* inspector = nullptr;
    StageComponent* stage = nullptr;
    // The preview window; null while none is open.
    std::unique_ptr<StagePreview> preview;
    // The host setup file that "assFile" records.
    juce::String assFilePath;

    // The poll interval of the host setup file and the plug-in names.
    static constexpr int pollIntervalMs = 1000;
    static const juce::StringArray pluginNames;

private:
    // The stage's four callbacks.
    void itemsTransformed (juce::Array<StageItem*> movedItems);
    void stageChanged();
    void fileDropped (juce::File file);
    void itemClicked (StageItem* item);

    void openStartupDocument();
    void installPlugins();

    // Fits an open preview to the visible slices' aspect at its width and
    // hands it the mesh of the visible slices.
    void handPreviewMesh();

    // The document's part of storeDocument: the screens, the host link and
    // the looks written, the deferred save started.
    void storeDocumentTrees();
    // Writes a store that a relink held back, if any (also before every save).
    void storeHeldChanges() override;

    // Stores the "looks" subtree alone, starts the deferred save and
    // refreshes the focal drawers' slice lists.
    void storeLooks();
    void rebuildFocalDrawerSlices();
    // Marks the focal drawer n active and all others inactive.
    void markFocalDrawer (int n);

    // The inspector shows every screen with its flag, without reporting
    // them back: the slices of each screen are shown or hidden here as the
    // flag says, and the document is stored.
    void showScreens();
    // Shows or hides the screen's slices as its flag says; a slice hidden
    // while selected leaves the selection.
    void showScreenSlices (const ArenaScreen& screen);

    // Sets `locked` at once; the lock button follows through the message
    // loop (see syncLockButtons).
    void setItemLocked (StageItem* item, bool shouldBeLocked);
    void setItemHidden (StageItem* item, bool shouldBeHidden);
    // Takes every hidden item out of the selection.
    void deselectHiddenItems();
    // Makes the item the only selected one, unless it is hidden.
    void selectShownItem (StageItem* item);
    // Brings every lock button whose item was locked or unlocked in line
    // with the item's `locked`, running the button's own handling as a
    // click would. Runs from the message loop.
    void syncLockButtons();

    // Puts every item of the model, and the guide, on the stage.
    void refillStage();
    void applyStageMode();

    // Watches the file from its modification time now, or from the given
    // time (a change after it is reported by the next poll).
    void armPoller (const juce::String& watchedPath);
    void armPoller (const juce::String& watchedPath, juce::int64 modifiedMs);
    void stopPoller();

    // The host's Advanced Output file, which names the setup the host shows
    // (a preset, or its own): polled beside the watched file, so that when
    // the host switches to another setup the stage follows it. Empty when
    // the watched file is no host setup file; not polled while it is the
    // watched file itself (its poll then follows the choice).
    juce::String hostChoicePath;
    juce::int64 hostChoiceModified = 0;
    void pollHostChoice();

    struct Tick final : public juce::Timer
    {
        std::function<void()> callback;
        void timerCallback() override { callback(); }
    };

    // Runs and pauses with the poll timer.
    Tick hostChoicePoll;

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

    static SetupFileRead readSetupFileForRelink (const juce::String& setupPath, ScreenSetupReadBuffers& buffers);
    // The setup the host's Advanced Output file names now, read; nothing new
    // when that is the watched one (whose own changes its poll reports), or
    // when the Advanced Output file is gone or being written.
    static SetupFileRead readChosenSetupFile (const juce::String& advancedOutputPath, const juce::String& watchedPath,
                                              ScreenSetupReadBuffers& buffers);

    // The relink after its read: merges the screens into the model and
    // rebuilds stage and document, or takes the unreadable or the empty
    // setup's road.
    // With the document's store held, the stage and what it shows take the
    // new setup and the document waits for storeHeldChanges: a relink of
    // thousands of new slices fits no frame otherwise.
    int mergeScreenSetupRead (const juce::String& setupPath, SetupFileRead& read, bool holdDocumentStore);

    // The poller's relink: the read on its thread, its result on the message
    // thread, readied and merged in passes when nothing else holds the poll.
    // Following the host's choice, the setup its Advanced Output file names
    // is read in place of the watched one.
    void startRelinkRead (const juce::String& setupPath, bool followHostChoice);
    void relinkReadArrived (std::uint64_t generation, const juce::String& setupPath, std::shared_ptr<SetupFileRead> read);
    void mergeArrivedRead();
    void joinRelinkReader();

    // The pending save written; true when nothing is pending any more.
    bool writePendingSave();
    juce::File askForSaveAsFile();

    // Holds the poll timer while it exists.
    struct PollHold
    {
        explicit PollHold (FlowController& owner);
        ~PollHold();
        FlowController& controller;
    };

    struct LockSync final : public juce::AsyncUpdater
    {
        std::function<void()> callback;
        void handleAsyncUpdate() override { callback(); }
    };

    // A poller's read that came back to the message thread, waiting for its merge.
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

    int pollHolds = 0;
    bool pollWanted = false;
    // A load or relink is running.
    int busy = 0;
    // The look shown in look mode; -1 in stage mode.
    int lookModeIndex = -1;
    // What the last relink did with the host's setup: merged its screens,
    // left the stage as it was (the file could not be read), started a new
    // document (the setup holds no screens), or kept the document (the same,
    // but its pending changes could not be written first).
    enum class RelinkRoad
    {
        merged,
        unreadable,
        newDocument,
        keptDocument
    };

    RelinkRoad lastRelinkRoad = RelinkRoad::merged;

    juce::Array<juce::Component::SafePointer<StageItem>> lockButtonsToSync;
    // The file readyToQuit last said the preferences do not name.
    juce::String toldUnrecordedPath;
    LockSync lockSync;

    // The poller's read: its thread (owning copies of all it uses but the
    // buffers it reads into), the flag
    // that tells it the controller is going, the number of the latest read
    // (a result of another number is dropped), the poll hold from its start
    // to its merge, and the result while it waits for a question or a load
    // to end.
    std::thread relinkReader;
    std::shared_ptr<std::atomic<bool>> relinkReaderCancel;
    // The memory the poller's reads work in, lent to one read at a time
    // (the next read starts once the thread of the last one has ended).
    std::shared_ptr<ScreenSetupReadBuffers> relinkReadBuffers;
    std::uint64_t relinkReadGeneration = 0;
    std::unique_ptr<PollHold> relinkReadHold;
    std::unique_ptr<ArrivedRead> arrivedRead;
    LockSync relinkMerge;

    // Work done a few milliseconds at a time from a timer, until its step
    // says nothing is left.
    struct IdleTask final : public juce::Timer
    {
        std::function<bool()> step;
        void timerCallback() override
        {
            if (! step())
                stopTimer();
        }
    };

    // In idle time after a store or a relink: deletes what the relink let
    // go of (the slices gone from the setup, old document nodes), then
    // works out what the slices' placements come back as from their text,
    // so that the next relink (the first one too) need not.
    IdleTask idleWork;
    void startIdleWork();
    // One tick of it; true while work is left.
    bool workInIdleTime();

    // While set, storeDocument only notes that a store is due
    // (documentStorePending) for storeHeldChanges to make.
    bool documentStoreHeld = false;
    bool documentStorePending = false;
    // The poller's relink in passes of the message loop: the new items
    // readied on the stage, then the swap, then the document's store; and
    // the store's hold on the poll.
    NextPass relinkPass { [this] { continueRelink(); } };
    std::unique_ptr<PollHold> relinkStoreHold;
    // The store has written the screens in its parts; the looks are next.
    bool relinkScreensStored = false;
    void continueRelink();
    // Readies some of the new items of an arrived read; true once all are.
    bool readyItemsAhead (ArrivedRead& arrived);
    // Stores a part of a relink's held store, and asks for a pass more
    // while parts are left.
    void storeRelinkedDocumentPart();
    // The reading thread has written the new slices' document nodes.
    void relinkNodesWritten();

    // Told apart from the raw pointers: the stage and the inspector may be
    // gone when the controller is destroyed.
    juce::Component::SafePointer<StageComponent> stageWatch;
    juce::Component::SafePointer<LookInspector> inspectorWatch;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FlowController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlowController)
};
} // namespace corvadine
