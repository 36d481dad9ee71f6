#include "app/FlowController.h"

#include "host/ArenaSetupReader.h"
#include "stage/FocalStageItem.h"
#include "widgets/DialogManager.h"

// The relink: a host setup merged into the model, the stage and the
// document, from the "Relink" menu or from the poller's read, and the steps
// the poller's relink (PolledRelink) asks of the controller.
namespace corvadine
{
namespace
{
int countSlices (const StageModel& model)
{
    int count = 0;

    for (auto* screen : model.screens)
        count += screen->slices.size();

    return count;
}
} // namespace

//==============================================================================
int FlowController::relinkScreenSetup (const juce::String& setupPath)
{
    const PollHold hold (relink);

    // A poller's read still running is overtaken: its result is dropped.
    relink.overtakeRead();

    // Buffers of its own: a poller's read may still be using the kept ones.
    ScreenSetupReadBuffers buffers;
    auto read = PolledRelink::readSetupFile (setupPath, buffers);
    return mergeScreenSetupRead (setupPath, read, false);
}

int FlowController::mergeScreenSetupRead (const juce::String& setupPath, SetupFileRead& setupRead, bool holdDocumentStore)
{
    const PollHold hold (relink);
    ++busy;

    auto& read = setupRead.contents;

    // Not XML, or not all of it yet: the host may be in the middle of
    // writing it. The document stays as it is and the next change of the
    // file is read.
    if (setupRead.exists && ! read.parsed)
    {
        lastRelinkRoad = RelinkRoad::unreadable;
        relink.watch (setupPath, setupRead.modifiedMs);
        --busy;
        return 0;
    }

    const auto size = read.compositionSize;

    model->compositionSize = size;

    for (auto* look : model->looks)
    {
        look->compositionSize = size;

        for (auto* focal : look->focals)
        {
            focal->compositionSize = size;

            if (auto* item = focal->getFocalItem())
                item->compositionSize = size;
        }
    }

    // The screens are in the merge the reading thread prepared, when it did.
    const auto& screens = setupRead.prepared != nullptr ? StageModel::screensOf (setupRead.prepared.get()) : read.screens;

    if (screens.isEmpty())
    {
        // The setup holds no screens: a new document imports the host's
        // setup afresh. The old document is written first, or kept when the
        // user would rather stay with it.
        lastRelinkRoad = RelinkRoad::keptDocument;

        if (writePendingSaveOrAsk())
        {
            lastRelinkRoad = RelinkRoad::newDocument;
            newDocument();
            loadDocument();
        }

        --busy;
        return 0;
    }

    lastRelinkRoad = RelinkRoad::merged;

    // Made here when the reading thread did not (the "Relink" menu reads on
    // this thread), with the slices' identities and the mode of now.
    if (setupRead.prepared == nullptr)
        setupRead.prepared = StageModel::prepareMerge (model->identitiesForMerge(), std::move (read.screens), size,
                                                       model->sliceMemory.getEntries());

    stage->clearStage();

    // The slices gone from the setup leave the stage now and are deleted in
    // idle time, with the rest of what the merge lets go of.
    juce::Array<StageItem*> leaving;
    const auto relinked = model->mergeScreens (std::move (setupRead.prepared), leaving);
    stage->takeOffStage (leaving);

    // The slices come in locked as the mode has them, their buttons in line,
    // before they are stacked, so that the stack puts them where it puts
    // locked items: what applying the mode would leave, without a button
    // toggled, and the item moved in the order, for each slice afterwards.
    for (auto* screen : model->screens)
        for (auto* slice : screen->slices)
            if (auto* item = slice->getStageItem())
                item->setLockedQuietly (lookModeIndex >= 0);

    refillStage();

    // The inspector shows every screen's flag, the slices are shown as the
    // flags say, and the document is stored. When the store is held, only
    // what it shows is brought up to date here (the focals' coverage and
    // buttons, the drawers, the preview); the document follows in a pass of
    // its own.
    {
        const juce::ScopedValueSetter<bool> holding (documentStoreHeld, holdDocumentStore);
        showScreens();
    }

    if (documentStorePending)
    {
        model->updateFocalCoverage();
        rebuildFocalDrawerSlices();
        handPreviewMesh();
    }

    if (setupPath.isNotEmpty())
        relink.watch (setupPath, setupRead.modifiedMs);
    else
        relink.stopWatching();

    startIdleWork();
    --busy;
    return relinked;
}

void FlowController::relinkStage()
{
    const PollHold hold (relink);
    const auto before = countSlices (*model);

    {
        ArenaSetupReader reader;

        if (bothArenaVersionsInstalled())
            reader.setArenaVersion (DialogManager::getInstance().chooseArenaVersion() + 6);

        reader.reload();
        assFilePath = reader.screenSetupFile;
    }

    const auto relinked = relinkScreenSetup (assFilePath);
    const auto after = countSlices (*model);

    auto message = "Relinked " + juce::String (relinked) + " out of " + juce::String (before) + " slices.";

    // Slices are created only by a merge or a new document: on the other
    // roads the slices there now are the ones there before.
    switch (lastRelinkRoad)
    {
        case RelinkRoad::merged:
        case RelinkRoad::newDocument:
            if (after > relinked)
                message << " " << juce::String (after - relinked) << " new slices created.";
            break;

        case RelinkRoad::unreadable:
            message << " The host's screen setup could not be read; the stage follows it once the host has written it again.";
            break;

        case RelinkRoad::keptDocument:
            message << " The host's screen setup holds no screens; the document stays as it is, since its changes could not be saved.";
            break;
    }

    DialogManager::getInstance().showMessageDialog ("Stage relinked...", message, { "OK" });
}

void FlowController::fileChanged (const juce::String& changedPath)
{
    relink.fileChanged (changedPath);
}

bool FlowController::isRelinkReadPending() const noexcept
{
    return relink.isPending();
}

//==============================================================================
bool FlowController::takePolledRead (SetupFileRead& read)
{
    // The host shows another setup now (another preset, or none): the stage
    // and the document follow it. One that names no file yet leaves the
    // document as it is, and is watched until the host writes it.
    if (const auto& chosen = read.path; chosen != FileWatcher::path)
    {
        assFilePath = chosen;

        if (! read.exists)
        {
            if (model != nullptr)
                model->putAside (std::move (read.prepared));

            relink.watch (chosen, 0);
            return false;
        }
    }

    // The stage takes the new setup in this pass; the document follows in
    // the relink's next passes, unless a save comes first (the store writes
    // it then).
    mergeScreenSetupRead (read.path, read, true);

    if (! documentStorePending)
        return false;

    heldScreensStored = false;
    return true;
}

void FlowController::readyItemsAhead (const juce::Array<StageItem*>& items)
{
    const bool locked = lookModeIndex >= 0;

    for (auto* item : items)
    {
        item->showPlacement();
        item->setLockedQuietly (locked);
    }

    stage->adoptAhead (items);
}

//==============================================================================
bool FlowController::RelinkSteps::isBusy() const
{
    return controller.busy > 0;
}

PolledRelink::MergeBasis FlowController::RelinkSteps::mergeBasis() const
{
    return { controller.model->identitiesForMerge(), controller.model->sliceMemory.getEntries() };
}

void FlowController::RelinkSteps::readyAhead (const juce::Array<StageItem*>& items)
{
    controller.readyItemsAhead (items);
}

bool FlowController::RelinkSteps::takeRead (SetupFileRead& read)
{
    return controller.takePolledRead (read);
}

PolledRelink::StorePart FlowController::RelinkSteps::storeHeldPart()
{
    return controller.storeHeldDocumentPart();
}

void FlowController::RelinkSteps::dropRead (StageModel::PreparedMergePtr prepared)
{
    // What the reading thread made is deleted in idle time.
    if (controller.model != nullptr)
        controller.model->putAside (std::move (prepared));

    controller.startIdleWork();
}

double FlowController::RelinkSteps::passMs() const
{
    return controller.relinkPassMs;
}
} // namespace corvadine
