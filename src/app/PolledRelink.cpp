#include "app/PolledRelink.h"

#include "host/ArenaSetupReader.h"
#include "stage/StageComponent.h"

#include <algorithm>
#include <string>

namespace corvadine
{
namespace
{
// A path that juce::File can hold: empty for relative text.
juce::File fileAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

//==============================================================================
PolledRelink::PolledRelink (FileWatcher& watcherToUse, Steps& stepsToUse)
    : watcher (watcherToUse),
      steps (stepsToUse)
{
    hostChoicePoll.callback = [this] { pollHostChoice(); };
    mergeTrigger.callback = [this] { mergeArrivedRead(); };
}

PolledRelink::~PolledRelink()
{
    shutDown();
}

void PolledRelink::shutDown()
{
    pass.cancel();
    storeHold.reset();

    // A read still running finds nobody to deliver to: its result is
    // dropped, and the thread is waited for (it touches nothing of the
    // relink's, so only the read itself is waited for).
    masterReference.clear();

    if (readerCancel != nullptr)
        readerCancel->store (true);

    joinReader();

    stopWatching();
    arrivedRead.reset();
    readHold.reset();
    mergeTrigger.cancelPendingUpdate();
    pass.cancel();
}

//==============================================================================
PolledRelink::PollHold::PollHold (PolledRelink& owner) : relink (owner)
{
    if (relink.pollHolds++ == 0)
    {
        relink.watcher.stopTimer();
        relink.hostChoicePoll.stopTimer();
    }
}

PolledRelink::PollHold::~PollHold()
{
    --relink.pollHolds;

    if (relink.pollHolds == 0 && relink.pollWanted)
    {
        relink.watcher.startTimer (pollIntervalMs);
        relink.hostChoicePoll.startTimer (pollIntervalMs);
    }

    // A read that waited for a question, a load or a relink to end: only its
    // own hold is left now, so it is merged from the message loop.
    if (relink.pollHolds == 1 && relink.arrivedRead != nullptr)
        relink.mergeTrigger.triggerAsyncUpdate();
}

void PolledRelink::watch (const juce::String& watchedPath)
{
    watch (watchedPath, fileModificationMilliseconds (watchedPath));
}

void PolledRelink::watch (const juce::String& watchedPath, juce::int64 modifiedMs)
{
    watcher.path = watchedPath;
    watcher.lastModified = modifiedMs;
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
        watcher.startTimer (pollIntervalMs);
        hostChoicePoll.startTimer (pollIntervalMs);
    }
}

void PolledRelink::stopWatching()
{
    pollWanted = false;
    watcher.stopTimer();
    hostChoicePoll.stopTimer();
    hostChoicePath.clear();
}

void PolledRelink::pollHostChoice()
{
    // While it is the watched file, its own poll follows the choice.
    if (hostChoicePath.isEmpty() || hostChoicePath == watcher.path || steps.isBusy() || isPending())
        return;

    // Only a later time counts, as for the watched file (a missing file
    // reads as 0 and never does).
    const auto modified = fileModificationMilliseconds (hostChoicePath);

    if (modified <= hostChoiceModified)
        return;

    hostChoiceModified = modified;
    startRead (watcher.path, true);
}

void PolledRelink::fileChanged (const juce::String& changedPath)
{
    // A change seen while a load or relink runs is read by the poll after it.
    if (steps.isBusy() || isPending())
        return;

    // The host's Advanced Output file may name a preset now.
    startRead (changedPath, changedPath == hostChoicePath);
}

bool PolledRelink::isPending() const noexcept
{
    return readHold != nullptr || storeHold != nullptr;
}

bool PolledRelink::isPassPending() const noexcept
{
    return pass.isPending();
}

void PolledRelink::overtakeRead() noexcept
{
    ++readGeneration;
}

//==============================================================================
PolledRelink::SetupFileRead PolledRelink::readSetupFile (const juce::String& setupPath, ScreenSetupReadBuffers& buffers)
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

PolledRelink::SetupFileRead PolledRelink::readChosenSetupFile (const juce::String& advancedOutputPath,
                                                               const juce::String& watchedPath,
                                                               ScreenSetupReadBuffers& buffers)
{
    auto choice = readSetupFile (advancedOutputPath, buffers);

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

    return readSetupFile (chosen, buffers);
}

void PolledRelink::startRead (const juce::String& setupPath, bool followHostChoice)
{
    // The previous read has delivered its result; its thread is ending.
    joinReader();

    // Held until the result is merged or dropped: no poll reports the same
    // change twice, and one that comes meanwhile is seen after the merge.
    readHold = std::make_unique<PollHold> (*this);
    const auto generation = ++readGeneration;
    readerCancel = std::make_shared<std::atomic<bool>> (false);

    if (readBuffers == nullptr)
        readBuffers = std::make_shared<ScreenSetupReadBuffers>();

    // The merge is made ready on the thread too, against the slices as they
    // are now: only a load or another relink changes them, and either drops
    // this read (a merge made for slices that differ is worked out again).
    auto basis = steps.mergeBasis();
    auto identities = std::make_shared<std::vector<SliceIdentity>> (std::move (basis.identities));
    auto remembered = std::make_shared<std::vector<SliceMemory::Entry>> (std::move (basis.remembered));

    // The thread owns copies of everything it uses and hands its result to
    // the message loop; a relink ended meanwhile gets nothing. What the
    // thread made holds components: it is handed over and deleted on the
    // message thread whatever becomes of it.
    reader = std::thread ([path = juce::String (setupPath).toStdString(),
                           choice = followHostChoice ? hostChoicePath.toStdString() : std::string(),
                           cancel = readerCancel,
                           buffers = readBuffers,
                           owner = juce::WeakReference<PolledRelink> (this),
                           identities,
                           remembered,
                           generation]() mutable
    {
        const auto watched = juce::String::fromUTF8 (path.c_str());
        auto read = std::make_shared<SetupFileRead> (choice.empty() ? readSetupFile (watched, *buffers)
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
            if (auto* relink = owner.get())
                relink->readArrived (generation, juce::String::fromUTF8 (path.c_str()), read);
        });

        // A store that waits for them goes on.
        if (nodes != nullptr)
        {
            StageModel::writeNodes (*nodes);

            juce::MessageManager::callAsync ([owner]
            {
                if (auto* relink = owner.get())
                    relink->nodesWritten();
            });
        }
    });
}

void PolledRelink::joinReader()
{
    if (reader.joinable())
        reader.join();
}

void PolledRelink::readArrived (std::uint64_t generation, const juce::String& setupPath, std::shared_ptr<SetupFileRead> read)
{
    // The thread has handed over its result; it may still be writing the
    // new slices' nodes, and is joined before the next read starts.
    if (readHold == nullptr)
        return;

    arrivedRead = std::make_unique<ArrivedRead>();
    arrivedRead->generation = generation;
    arrivedRead->path = setupPath;
    arrivedRead->read = std::move (read);
    mergeArrivedRead();
}

void PolledRelink::mergeArrivedRead()
{
    if (arrivedRead == nullptr)
        return;

    // A load, a relink or a question holds the poll as well (this may run
    // from the message loop of its dialog): merged once it has ended.
    if (steps.isBusy() || pollHolds > (readHold != nullptr ? 1 : 0))
        return;

    // Overtaken by a newer read, a relink or a load, or read for a file
    // that is no longer the watched one, or nothing new: dropped, and what
    // the reading thread made deleted in idle time.
    if (arrivedRead->generation != readGeneration || arrivedRead->path != watcher.path || arrivedRead->read->nothingNew)
    {
        pass.cancel();
        const auto arrived = std::move (arrivedRead);
        steps.dropRead (std::move (arrived->read->prepared));
        readHold.reset();
        return;
    }

    // The new items are first readied for the stage (shown, locked as the
    // mode has them, listened to), a few milliseconds of them a pass, so
    // that the pass that swaps them in has less to do.
    if (! readyItemsAhead (*arrivedRead))
    {
        pass.request();
        return;
    }

    pass.cancel();
    const auto arrived = std::move (arrivedRead);
    // Released after the merge: the poll starts again from the time the
    // file had before it was read.
    const auto hold = std::move (readHold);

    // The stage takes the new setup in this pass; the document follows in
    // the next passes, unless a save comes first (the store writes it then).
    // The poll waits for that too.
    if (steps.takeRead (*arrived->read))
    {
        storeHold = std::make_unique<PollHold> (*this);
        pass.request();
    }
}

bool PolledRelink::readyItemsAhead (ArrivedRead& arrived)
{
    auto& prepared = arrived.read->prepared;

    if (prepared == nullptr)
        return true;

    const auto until = juce::Time::getMillisecondCounterHiRes() + steps.passMs();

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

    // At least one batch a pass, however short the pass.
    do
    {
        juce::Array<StageItem*> batch;

        for (auto end = std::min (arrived.aheadDone + 64, arrived.ahead.size()); arrived.aheadDone < end; ++arrived.aheadDone)
            batch.add (arrived.ahead[arrived.aheadDone]);

        steps.readyAhead (batch);
    }
    while (arrived.aheadDone < arrived.ahead.size() && juce::Time::getMillisecondCounterHiRes() < until);

    return false;
}

void PolledRelink::nodesWritten()
{
    if (storeHold != nullptr && ! pass.isPending())
        pass.request();
}

void PolledRelink::continuePasses()
{
    if (arrivedRead != nullptr)
        mergeArrivedRead();
    else if (storeHold != nullptr)
        storeDocumentPart();
}

void PolledRelink::storeDocumentPart()
{
    switch (steps.storeHeldPart())
    {
        case StorePart::waitingForNodes:
            return;

        case StorePart::more:
            pass.request();
            return;

        case StorePart::done:
            // The poll waits no more.
            storeHold.reset();
            return;
    }
}
} // namespace corvadine
