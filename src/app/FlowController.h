#pragma once

#include "app/PolledRelink.h"
#include "host/FileWatcher.h"
#include "inspector/LookInspector.h"
#include "model/BackgroundGuide.h"
#include "model/FileLess.h"
#include "model/StageModel.h"
#include "stage/StageComponent.h"
#include "stage/StageItem.h"
#include "preview/StagePreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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
// A relink the poller starts is read on a thread of its own and taken in
// passes of the message loop (see PolledRelink, which the controller owns):
// the stage is swapped to the new setup whole in one pass, and the document
// stored in the passes after, held meanwhile and written first by any save,
// load or quit.
//
// The class is written over four files, one a part: FlowController.cpp
// (start-up, loading a document, the preview window),
// FlowControllerStore.cpp (storing the document, idle work, the save
// questions), FlowControllerRelink.cpp (the relink: the merge of a host
// setup, and the steps the poller's relink asks of the controller) and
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
    static constexpr int pollIntervalMs = PolledRelink::pollIntervalMs;
    static const juce::StringArray pluginNames;

private:
    using PollHold = PolledRelink::PollHold;
    using SetupFileRead = PolledRelink::SetupFileRead;

    //==========================================================================
    // Start-up, loading, the preview (FlowController.cpp).
    void openStartupDocument();
    void installPlugins();

    // Puts every item of the model, and the guide, on the stage.
    void refillStage();

    // Fits an open preview to the visible slices' aspect at its width and
    // hands it the mesh of the visible slices.
    void handPreviewMesh();

    //==========================================================================
    // Storing the document, idle work, the save questions
    // (FlowControllerStore.cpp).

    // The document's part of storeDocument: the screens, the host link and
    // the looks written, the deferred save started.
    void storeDocumentTrees();
    // Writes a store that a relink held back, and the looks a new focal's
    // store prepared, if any (also before every save). Until then the
    // document trails the model by that much: code that hands the document
    // on calls this first, as the saves do.
    void storeHeldChanges() override;
    // Stores a part of the store a relink held back: the screens a few
    // milliseconds at a time, then the rest.
    PolledRelink::StorePart storeHeldDocumentPart();

    // Stores the "looks" subtree alone, starts the deferred save and
    // refreshes the focal drawers' slice lists.
    void storeLooks();
    // Writes the looks the model prepared for the document, if any.
    void storePreparedLooks();
    void rebuildFocalDrawerSlices();

    // While set, storeDocument only notes that a store is due
    // (documentStorePending) for storeHeldChanges to make.
    bool documentStoreHeld = false;
    bool documentStorePending = false;
    // The held store has written the screens in its parts; the looks are next.
    bool heldScreensStored = false;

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

    // In idle time after a mode switch, a store or a relink: brings the
    // hidden buttons a mode switch left behind in line, deletes what the
    // relink let go of (the slices gone from the setup, old document nodes), then
    // works out what the slices' placements come back as from their text,
    // so that the next relink (the first one too) need not.
    IdleTask idleWork;
    void startIdleWork();
    // One tick of it; true while work is left.
    bool workInIdleTime();

    // Writes the looks a new focal's store prepared, once the window has
    // had the frames that show the focal; storeHeldChanges writes them
    // sooner when a save or a new document comes first. The delay runs from
    // the click's handling: at thousands of slices the frame that shows the
    // focal can take 50 ms to come, and the write must not hold it back.
    IdleTask preparedLooksWrite;
    static constexpr int preparedLooksDelayMs = 100;

    // The pending save written; true when nothing is pending any more.
    bool writePendingSave();
    juce::File askForSaveAsFile();

    // The file readyToQuit last said the preferences do not name.
    juce::String toldUnrecordedPath;

    //==========================================================================
    // The relink (FlowControllerRelink.cpp).

    // The relink after its read: merges the screens into the model and
    // rebuilds stage and document, or takes the unreadable or the empty
    // setup's road.
    // With the document's store held, the stage and what it shows take the
    // new setup and the document waits for storeHeldChanges: a relink of
    // thousands of new slices fits no frame otherwise.
    int mergeScreenSetupRead (const juce::String& setupPath, SetupFileRead& read, bool holdDocumentStore);

    // The poller's read, merged: the stage follows the setup it read (the
    // host may show another one now). True when the document's store is
    // held for the relink's passes after it.
    bool takePolledRead (SetupFileRead& read);
    // Readies the new items of a poller's read for the stage, hidden.
    void readyItemsAhead (const juce::Array<StageItem*>& items);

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

    // A load or relink is running.
    int busy = 0;

    // The steps of the poller's relink that are the controller's.
    struct RelinkSteps final : public PolledRelink::Steps
    {
        explicit RelinkSteps (FlowController& owner) : controller (owner) {}

        bool isBusy() const override;
        PolledRelink::MergeBasis mergeBasis() const override;
        void readyAhead (const juce::Array<StageItem*>& items) override;
        bool takeRead (SetupFileRead& read) override;
        PolledRelink::StorePart storeHeldPart() override;
        void dropRead (StageModel::PreparedMergePtr prepared) override;
        double passMs() const override;

        FlowController& controller;
    };

    RelinkSteps relinkSteps { *this };
    // Polls the host's setup through this controller's FileWatcher part.
    PolledRelink relink { *this, relinkSteps };

    //==========================================================================
    // What the stage, its items and the inspector report, and the items'
    // locks, shown state and selection (FlowControllerEvents.cpp).

    // The stage's four callbacks.
    void itemsTransformed (juce::Array<StageItem*> movedItems);
    void stageChanged();
    void fileDropped (juce::File file);
    void itemClicked (StageItem* item);

    // The inspector shows every screen with its flag, without reporting
    // them back: the slices of each screen are shown or hidden here as the
    // flag says, and the document is stored.
    void showScreens();
    // Shows or hides the screen's slices as its flag says; a slice hidden
    // while selected leaves the selection.
    void showScreenSlices (const ArenaScreen& screen);

    // Marks the focal drawer n active and all others inactive.
    void markFocalDrawer (int n);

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
    // click would. Runs from the message loop. Buttons that are not shown
    // are left for the idle work (buttonsToCatchUp); the rest of a click's
    // handling is done for them here.
    void syncLockButtons();
    void applyStageMode();

    struct LockSync final : public juce::AsyncUpdater
    {
        std::function<void()> callback;
        void handleAsyncUpdate() override { callback(); }
    };

    // Stage items only; weak, as an item may go before its button is
    // brought in line (a safe pointer would cast at every look).
    juce::Array<juce::WeakReference<juce::Component>> lockButtonsToSync;
    LockSync lockSync;
    // Stage items whose hidden buttons syncLockButtons left behind, for
    // the idle work to bring in line.
    juce::Array<juce::WeakReference<juce::Component>> buttonsToCatchUp;

    // The look shown in look mode; -1 in stage mode.
    int lookModeIndex = -1;

    //==========================================================================
    // Told apart from the raw pointers: the stage and the inspector may be
    // gone when the controller is destroyed.
    juce::Component::SafePointer<StageComponent> stageWatch;
    juce::Component::SafePointer<LookInspector> inspectorWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlowController)
};
} // namespace corvadine
