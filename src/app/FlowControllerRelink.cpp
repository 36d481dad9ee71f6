#include "app/FlowController.h"

#include "host/ArenaSetupReader.h"
#include "host/ScreenSetupFile.h"
#include "stage/FocalStageItem.h"
#include "widgets/DialogManager.h"

#include <algorithm>
#include <string>

// The relink: a host setup merged into the model, the stage and the
// document, from the "Relink" menu or from the poller's read on a thread of
// its own, taken in passes of the message loop; and the poll of the host's
// setup that starts it.
namespace corvadine
{
namespace
{
// A path that juce::File can hold: empty for relative text.
juce::File fileAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

int countSlices (const StageModel& model)
{
    int count = 0;

    for (auto* screen : model.screens)
        count += screen->slices.size();

    return count;
}
} // namespace

//==============================================================================
FlowController::PollHold::PollHold (FlowController& owner) : controller (owner)
{
    if (controller.pollHolds++ == 0)
    {
        controller.FileWatcher::stopTimer();
        controller.hostChoicePoll.stopTimer();
    }
}

FlowController::PollHold::~PollHold()
{
    --controller.pollHolds;

    if (controller.pollHolds == 0 && controller.pollWanted)
    {
        controller.FileWatcher::startTimer (pollIntervalMs);
        controller.hostChoicePoll.startTimer (pollIntervalMs);
    }

    // A read that waited for a question, a load or a relink to end: only its
    // own hold is left now, so it is merged from the message loop.
    if (controller.pollHolds == 1 && controller.arrivedRead != nullptr)
        controller.relinkMerge.triggerAsyncUpdate();
}

void FlowController::armPoller (const juce::String& watchedPath)
{
    armPoller (watchedPath, fileModificationMilliseconds (watchedPath));
}

void FlowController::armPoller (const juce::String& watchedPath, juce::int64 modifiedMs)
{
    FileWatcher::path = watchedPath;
    lastModified = modifiedMs;
    pollWanted = true;

    // The host's choice is watched from its time now: a switch made before
    // it was watched is not followed (a document linked to one preset is
    // opened on it, whatever the host shows).
    if (const auto choice = advancedOutputFileFor (watchedPath); choice != hostChoicePath)
    {
        hostChoicePath = choice;
        hostChoiceModified = fileModificationMilliseconds (choice);
    }

    if (pollHolds == 0)
    {
        FileWatcher::startTimer (pollIntervalMs);
        hostChoicePoll.startTimer (pollIntervalMs);
    }
}

void FlowController::stopPoller()
{
    pollWanted = false;
    FileWatcher::stopTimer();
    hostChoicePoll.stopTimer();
    hostChoicePath.clear();
}

void FlowController::pollHostChoice()
{
    // While it is the watched file, its own poll follows the choice.
    if (hostChoicePath.isEmpty() || hostChoicePath == FileWatcher::path || busy > 0 || isRelinkReadPending())
        return;

    // Only a later time counts, as for the watched file (a missing file
    // reads as 0 and never does).
    const auto modified = fileModificationMilliseconds (hostChoicePath);

    if (modified <= hostChoiceModified)
        return;

    hostChoiceModified = modified;
    startRelinkRead (FileWatcher::path, true);
}

//==============================================================================
FlowController::SetupFileRead FlowController::readSetupFileForRelink (const juce::String& setupPath,
                                                                      ScreenSetupReadBuffers& buffers)
{
    SetupFileRead read;
    read.path = setupPath;
    const auto file = fileAt (setupPath);

    // The time first: a write that lands while the file is read is newer and
    // is read again after the merge.
    read.modifiedMs = fileModificationMilliseconds (setupPath);
    read.exists = file.existsAsFile();

    // Read and parsed once, straight into the setup's records (a missing
    // file gives no screens and 1920 x 1080).
    if (read.exists)
        read.contents = readWholeScreenSetupFile (file, buffers);

    return read;
}

FlowController::SetupFileRead FlowController::readChosenSetupFile (const juce::String& advancedOutputPath,
                                                                   const juce::String& watchedPath,
                                                                   ScreenSetupReadBuffers& buffers)
{
    auto choice = readSetupFileForRelink (advancedOutputPath, buffers);

    // The watched file itself: whatever it names, the relink of it is made
    // (being written, it takes the unreadable road as any watched file).
    if (advancedOutputPath == watchedPath && ! (choice.exists && choice.contents.parsed))
        return choice;

    SetupFileRead nothing;
    nothing.path = watchedPath;
    nothing.nothingNew = true;

    // Gone, or being written: the next change of it is read.
    if (! choice.exists || ! choice.contents.parsed)
        return nothing;

    const auto chosen = setupFileNamedBy (fileAt (advancedOutputPath), choice.contents.presetFile);

    if (chosen == advancedOutputPath)
        return choice;

    if (chosen == watchedPath)
        return nothing;

    return readSetupFileForRelink (chosen, buffers);
}

int FlowController::relinkScreenSetup (const juce::String& setupPath)
{
    const PollHold hold (*this);

    // A poller's read still running is overtaken: its result is dropped.
    ++relinkReadGeneration;

    // Buffers of its own: a poller's read may still be using the kept ones.
    ScreenSetupReadBuffers buffers;
    auto read = readSetupFileForRelink (setupPath, buffers);
    return mergeScreenSetupRead (setupPath, read, false);
}

int FlowController::mergeScreenSetupRead (const juce::String& setupPath, SetupFileRead& setupRead, bool holdDocumentStore)
{
    const PollHold hold (*this);
    ++busy;

    auto& read = setupRead.contents;

    // Not XML, or not all of it yet: the host may be in the middle of
    // writing it. The document stays as it is and the next change of the
    // file is read.
    if (setupRead.exists && ! read.parsed)
    {
        lastRelinkRoad = RelinkRoad::unreadable;
        armPoller (setupPath, setupRead.modifiedMs);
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
        armPoller (setupPath, setupRead.modifiedMs);
    else
        stopPoller();

    startIdleWork();
    --busy;
    return relinked;
}

void FlowController::relinkStage()
{
    const PollHold hold (*this);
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
    // A change seen while a load or relink runs is read by the poll after it.
    if (busy > 0 || isRelinkReadPending())
        return;

    // The host's Advanced Output file may name a preset now.
    startRelinkRead (changedPath, changedPath == hostChoicePath);
}

bool FlowController::isRelinkReadPending() const noexcept
{
    return relinkReadHold != nullptr || relinkStoreHold != nullptr;
}

void FlowController::startRelinkRead (const juce::String& setupPath, bool followHostChoice)
{
    // The previous read has delivered its result; its thread is ending.
    joinRelinkReader();

    // Held until the result is merged or dropped: no poll reports the same
    // change twice, and one that comes meanwhile is seen after the merge.
    relinkReadHold = std::make_unique<PollHold> (*this);
    const auto generation = ++relinkReadGeneration;
    relinkReaderCancel = std::make_shared<std::atomic<bool>> (false);

    if (relinkReadBuffers == nullptr)
        relinkReadBuffers = std::make_shared<ScreenSetupReadBuffers>();

    // The merge is made ready on the thread too, against the slices as they
    // are now: only a load or another relink changes them, and either drops
    // this read (a merge made for slices that differ is worked out again).
    auto identities = std::make_shared<std::vector<SliceIdentity>> (model->identitiesForMerge());
    auto remembered = std::make_shared<std::vector<SliceMemory::Entry>> (model->sliceMemory.getEntries());

    // The thread owns copies of everything it uses and hands its result to
    // the message loop; a controller deleted meanwhile gets nothing. What
    // the thread made holds components: it is handed over and deleted on
    // the message thread whatever becomes of it.
    relinkReader = std::thread ([path = juce::String (setupPath).toStdString(),
                                 choice = followHostChoice ? hostChoicePath.toStdString() : std::string(),
                                 cancel = relinkReaderCancel,
                                 buffers = relinkReadBuffers,
                                 owner = juce::WeakReference<FlowController> (this),
                                 identities,
                                 remembered,
                                 generation]() mutable
    {
        const auto watched = juce::String::fromUTF8 (path.c_str());
        auto read = std::make_shared<SetupFileRead> (choice.empty() ? readSetupFileForRelink (watched, *buffers)
                                                                    : readChosenSetupFile (juce::String::fromUTF8 (choice.c_str()), watched, *buffers));

        if (cancel->load())
            return;

        if (auto& contents = read->contents; contents.parsed && ! contents.screens.isEmpty())
            read->prepared = StageModel::prepareMerge (std::move (*identities), std::move (contents.screens), contents.compositionSize,
                                                       std::move (*remembered));

        // Let go of here, not by the message thread's wait for this one.
        identities.reset();
        remembered.reset();

        // The read goes to the message thread whole (nothing of it stays
        // here: its slices are components, deleted there only); the new
        // slices' document nodes are written here meanwhile, while the
        // message thread readies and swaps in the new items.
        const auto nodes = StageModel::nodesOf (read->prepared.get());

        juce::MessageManager::callAsync ([owner, generation, path, read = std::move (read)]
        {
            if (auto* controller = owner.get())
                controller->relinkReadArrived (generation, juce::String::fromUTF8 (path.c_str()), read);
        });

        // A store that waits for them goes on.
        if (nodes != nullptr)
        {
            StageModel::writeNodes (*nodes);

            juce::MessageManager::callAsync ([owner]
            {
                if (auto* controller = owner.get())
                    controller->relinkNodesWritten();
            });
        }
    });
}

void FlowController::joinRelinkReader()
{
    if (relinkReader.joinable())
        relinkReader.join();
}

void FlowController::relinkReadArrived (std::uint64_t generation, const juce::String& setupPath, std::shared_ptr<SetupFileRead> read)
{
    // The thread has handed over its result; it may still be writing the
    // new slices' nodes, and is joined before the next read starts.
    if (relinkReadHold == nullptr)
        return;

    arrivedRead = std::make_unique<ArrivedRead>();
    arrivedRead->generation = generation;
    arrivedRead->path = setupPath;
    arrivedRead->read = std::move (read);
    mergeArrivedRead();
}

void FlowController::mergeArrivedRead()
{
    if (arrivedRead == nullptr)
        return;

    // A load, a relink or a question holds the poll as well (this may run
    // from the message loop of its dialog): merged once it has ended.
    if (busy > 0 || pollHolds > (relinkReadHold != nullptr ? 1 : 0))
        return;

    // Overtaken by a newer read, a relink or a load, or read for a file
    // that is no longer the watched one, or nothing new: dropped, and what
    // the reading thread made deleted in idle time.
    if (arrivedRead->generation != relinkReadGeneration || arrivedRead->path != FileWatcher::path
        || arrivedRead->read->nothingNew)
    {
        relinkPass.cancel();
        const auto arrived = std::move (arrivedRead);

        if (model != nullptr)
            model->putAside (std::move (arrived->read->prepared));

        relinkReadHold.reset();
        startIdleWork();
        return;
    }

    // The new items are first readied for the stage (shown, locked as the
    // mode has them, listened to), a few milliseconds of them a pass, so
    // that the pass that swaps them in has less to do.
    if (! readyItemsAhead (*arrivedRead))
    {
        relinkPass.request();
        return;
    }

    relinkPass.cancel();
    const auto arrived = std::move (arrivedRead);
    // Released after the merge: the poll starts again from the time the
    // file had before it was read.
    const auto hold = std::move (relinkReadHold);

    // The host shows another setup now (another preset, or none): the stage
    // and the document follow it. One that names no file yet leaves the
    // document as it is, and is watched until the host writes it.
    if (const auto& chosen = arrived->read->path; chosen != FileWatcher::path)
    {
        assFilePath = chosen;

        if (! arrived->read->exists)
        {
            if (model != nullptr)
                model->putAside (std::move (arrived->read->prepared));

            armPoller (chosen, 0);
            return;
        }
    }

    // The stage takes the new setup in this pass; the document follows in
    // the next passes, unless a save comes first (the store writes it then).
    // The poll waits for that too.
    mergeScreenSetupRead (arrived->read->path, *arrived->read, true);

    if (documentStorePending)
    {
        relinkStoreHold = std::make_unique<PollHold> (*this);
        relinkScreensStored = false;
        relinkPass.request();
    }
}

bool FlowController::readyItemsAhead (ArrivedRead& arrived)
{
    auto& prepared = arrived.read->prepared;

    if (prepared == nullptr)
        return true;

    const auto until = juce::Time::getMillisecondCounterHiRes() + relinkPassMs;

    if (! arrived.aheadOrdered)
    {
        // In the order the stage will stack them (they all take the mode's
        // lock), so that it finds them in order.
        arrived.ahead = StageComponent::inStackingOrder (StageModel::itemsMadeBy (prepared.get()));
        arrived.aheadOrdered = true;

        // Nothing new (the host's usual save): the swap goes on at once.
        if (arrived.ahead.empty())
            return true;
    }
    else if (arrived.aheadDone == arrived.ahead.size())
    {
        // Done in an earlier pass: the swap has this one to itself.
        return true;
    }

    const bool locked = lookModeIndex >= 0;

    // At least one batch a pass, however short the pass.
    do
    {
        juce::Array<StageItem*> batch;

        for (auto end = std::min (arrived.aheadDone + 64, arrived.ahead.size()); arrived.aheadDone < end; ++arrived.aheadDone)
        {
            auto* item = arrived.ahead[arrived.aheadDone];
            item->showPlacement();
            item->setLockedQuietly (locked);
            batch.add (item);
        }

        stage->adoptAhead (batch);
    }
    while (arrived.aheadDone < arrived.ahead.size() && juce::Time::getMillisecondCounterHiRes() < until);

    return false;
}

void FlowController::relinkNodesWritten()
{
    if (relinkStoreHold != nullptr && ! relinkPass.isPending())
        relinkPass.request();
}

void FlowController::continueRelink()
{
    if (arrivedRead != nullptr)
        mergeArrivedRead();
    else if (relinkStoreHold != nullptr)
        storeRelinkedDocumentPart();
}

void FlowController::storeRelinkedDocumentPart()
{
    if (documentStorePending && model != nullptr)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // The reading thread is still writing the new slices' nodes (the
        // store would otherwise write them here): it says when it is done.
        if (! model->arePreparedNodesWritten())
            return;

        // The screens a few milliseconds at a time, then the looks with
        // the rest in a pass of their own. That pass looks over the screens
        // once more (finding nothing to write unless something changed in
        // between), so the parts are not started again: a walk over
        // thousands of unchanged slices can itself take longer than the
        // pass leaves it, and the store would then never get to the looks.
        if (! relinkScreensStored)
        {
            if (! model->storeArenaScreensTreeUntil (document, start + relinkPassMs))
            {
                relinkPass.request();
                return;
            }

            if (juce::Time::getMillisecondCounterHiRes() - start > relinkPassMs * 0.4)
            {
                relinkScreensStored = true;
                relinkPass.request();
                return;
            }
        }

        storeDocumentTrees();
    }

    startIdleWork();

    // The poll waits no more.
    relinkStoreHold.reset();
}
} // namespace corvadine
