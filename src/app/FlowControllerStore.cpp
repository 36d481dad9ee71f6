#include "app/FlowController.h"

#include "app/FileChoosers.h"
#include "inspector/FocalDrawer.h"
#include "model/Ids.h"
#include "widgets/DialogManager.h"

#include <type_traits>
#include <utility>

// Storing the document, the work left to idle time, and the questions asked
// when a save cannot be written.
namespace corvadine
{
namespace
{
// The store's flush, as a success or a failure. A store that cannot yet
// report the outcome of its flush is taken at its word.
template <typename Store>
bool flushReporting (Store& store)
{
    if constexpr (std::is_same_v<decltype (store.flushPendingSave()), bool>)
    {
        return store.flushPendingSave();
    }
    else
    {
        store.flushPendingSave();
        return true;
    }
}

template <typename Store>
juce::String lastWriteErrorOf (Store& store)
{
    if constexpr (std::is_same_v<decltype (store.flushPendingSave()), bool>)
        return store.lastWriteError();
    else
        return {};
}
} // namespace

//==============================================================================
void FlowController::storeDocument()
{
    // Held back while a relink swaps the stage: see storeHeldDocumentPart.
    if (documentStoreHeld)
    {
        documentStorePending = true;
        return;
    }

    storeDocumentTrees();
    rebuildFocalDrawerSlices();
    handPreviewMesh();
    startIdleWork();
}

void FlowController::storeDocumentTrees()
{
    documentStorePending = false;
    // Only what changed since the last store is touched in the document:
    // the looks subtree holds tens of thousands of nodes, a gesture changes
    // a few of them.
    model->sliceMemory.storeInto (document);
    model->storeArenaScreensTree (document);

    // The link is kept as it was while the host's file is missing.
    if (juce::File::isAbsolutePath (assFilePath) && juce::File (assFilePath).existsAsFile())
    {
        juce::ValueTree link (ids::assFile);
        link.setProperty (ids::name, assFilePath, nullptr);
        link.setProperty (ids::x, model->compositionSize.x, nullptr);
        link.setProperty (ids::y, model->compositionSize.y, nullptr);
        replaceChild (link);
    }

    model->storeLooksTree (document);
    startDeferredSave();
}

void FlowController::storeHeldChanges()
{
    if (documentStorePending && model != nullptr)
        storeDocumentTrees();

    storePreparedLooks();
}

void FlowController::storePreparedLooks()
{
    if (model != nullptr)
        model->storePreparedLooks (document);
}

PolledRelink::StorePart FlowController::storeHeldDocumentPart()
{
    if (documentStorePending && model != nullptr)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // The reading thread is still writing the new slices' nodes (the
        // store would otherwise write them here): it says when it is done.
        if (! model->arePreparedNodesWritten())
            return PolledRelink::StorePart::waitingForNodes;

        // The screens a few milliseconds at a time, then the looks with
        // the rest in a pass of their own. That pass looks over the screens
        // once more (finding nothing to write unless something changed in
        // between), so the parts are not started again: a walk over
        // thousands of unchanged slices can itself take longer than the
        // pass leaves it, and the store would then never get to the looks.
        if (! heldScreensStored)
        {
            if (! model->storeArenaScreensTreeUntil (document, start + relinkPassMs))
                return PolledRelink::StorePart::more;

            if (juce::Time::getMillisecondCounterHiRes() - start > relinkPassMs * 0.4)
            {
                heldScreensStored = true;
                return PolledRelink::StorePart::more;
            }
        }

        storeDocumentTrees();
    }

    startIdleWork();
    return PolledRelink::StorePart::done;
}

void FlowController::storeBackgroundGuide()
{
    if (backgroundGuide != nullptr && backgroundGuide->getStageItem() != nullptr)
    {
        replaceChild (backgroundGuide->toValueTree());
        return;
    }

    if (auto old = document.getChildWithName (ids::bgImage); old.isValid())
        document.removeChild (old, nullptr);
}

void FlowController::storeLooks()
{
    model->storeLooksTree (document);
    startDeferredSave();
    rebuildFocalDrawerSlices();
}

void FlowController::rebuildFocalDrawerSlices()
{
    for (auto* drawer : inspector->focalDrawers)
        drawer->rebuildSliceDrawers();
}

//==============================================================================
void FlowController::startIdleWork()
{
    // A tick of some 4 ms every 5 ms: the window's events are read between
    // two (a timer that came due during a tick would run right after it).
    if (! idleWork.isTimerRunning())
        idleWork.startTimer (5);
}

bool FlowController::workInIdleTime()
{
    if (model == nullptr)
        return false;

    // A relink's passes have the message loop to themselves.
    if (relink.isPassPending())
        return true;

    // Some 4 ms at a time, well within a frame: what a relink of a
    // show's thousands of slices let go of is gone, and its placements
    // known, within a tenth of a second or so.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 4.0;

    // The hidden lock and remove buttons a mode switch left behind first,
    // a few hundred at a time.
    while (! buttonsToCatchUp.isEmpty() && juce::Time::getMillisecondCounterHiRes() < until)
        for (int i = 0; i < 256 && ! buttonsToCatchUp.isEmpty(); ++i)
            if (auto* item = static_cast<StageItem*> (buttonsToCatchUp.removeAndReturn (buttonsToCatchUp.size() - 1).get()))
                item->catchUpButtons();

    if (! buttonsToCatchUp.isEmpty())
        return true;

    bool more = true;

    while (more && juce::Time::getMillisecondCounterHiRes() < until)
        more = model->releaseLeftovers (16);

    if (! more)
    {
        more = true;

        while (more && juce::Time::getMillisecondCounterHiRes() < until)
            more = model->learnPlacements (64);
    }

    return more;
}

//==============================================================================
bool FlowController::writePendingSave()
{
    return flushReporting (static_cast<FileLess&> (*this));
}

juce::File FlowController::askForSaveAsFile()
{
    const auto chosen = chooseFile ({ "Save as...", documentsFolder(), "*.xml",
                                      juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting });
    return chosen.value_or (juce::File());
}

bool FlowController::writePendingSaveOrAsk()
{
    const PollHold hold (relink);

    for (;;)
    {
        if (writePendingSave())
            return true;

        // The question where the dialog always shows it, whatever the path's
        // length: why first, then the question, the file once at the end.
        juce::String message ("I couldn't save the document");

        if (const auto reason = writeFailureReason (lastWriteErrorOf (static_cast<FileLess&> (*this)), documentPath);
            reason.isNotEmpty())
            message << ": " << reason;

        message << ". Try again, save it somewhere else, or discard the changes?\n\nFile: " << documentPath;

        const auto choice = DialogManager::getInstance().showChoiceDialog (
            "Can't save document", message, { "Retry", "Save as...", "Discard changes" });

        if (choice == 0)
            continue;

        if (choice == 1)
        {
            const auto target = askForSaveAsFile();

            if (target == juce::File())
                continue;

            // The document in memory holds every change: the save that
            // could not be written is dropped, and the whole document goes
            // to the new file on the next try. Nothing is made there before:
            // a write that fails there too leaves nothing behind.
            discardPendingSave();
            setDocumentPath (target.getFullPathName());
            startDeferredSave();
            continue;
        }

        if (choice == 2)
        {
            // Only on the user's word: the changes are dropped.
            discardPendingSave();
            return true;
        }

        return false;
    }
}

bool FlowController::readyToQuit()
{
    if (! writePendingSaveOrAsk())
        return false;

    // A copy saved where the preferences could not follow (their folder
    // cannot be written) would be forgotten by the next start: said once
    // for each such file.
    if (const auto note = unrecordedDocumentNote();
        note.isNotEmpty() && std::exchange (toldUnrecordedPath, documentPath) != documentPath)
        DialogManager::getInstance().showMessageDialog ("Saved, but not noted", note, { "Ok" });

    return true;
}
} // namespace corvadine
