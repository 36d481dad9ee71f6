#include "app/FlowController.h"

#include "inspector/FocalDrawer.h"
#include "stage/ImageStageItem.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

// What the stage, its items and the inspector report, and the items' locks,
// shown state and selection as the controller sets them.
namespace corvadine
{
//==============================================================================
void FlowController::setItemLocked (StageItem* item, bool shouldBeLocked)
{
    if (item == nullptr)
        return;

    // An item locked as asked whose button agrees has nothing to bring in
    // line (its button and its flag change together from here on): a look
    // switch locks every slice again, locked already.
    if (item->locked == shouldBeLocked && (item->lockButton == nullptr || item->lockedAsClicked() == shouldBeLocked))
        return;

    item->locked = shouldBeLocked;
    // Repeats are dropped when the buttons are brought in line: looking for
    // one here would take a walk over the list for every slice of a relink.
    lockButtonsToSync.add (item);
    lockSync.triggerAsyncUpdate();
}

namespace
{
// The stage item of an entry of the lock list, or null once it is gone.
StageItem* itemOf (const juce::WeakReference<juce::Component>& entry)
{
    return static_cast<StageItem*> (entry.get());
}
} // namespace

void FlowController::syncLockButtons()
{
    // Every item once, with the `locked` it has now: a lock and an unlock
    // in quick succession end as the last of them, and an item whose button
    // disagreed before is brought in line too.
    auto pending = std::move (lockButtonsToSync);
    lockButtonsToSync.clear();

    // Each item with its first place in the list.
    std::vector<std::pair<StageItem*, int>> firsts;
    firsts.reserve ((size_t) pending.size());

    for (int i = 0; i < pending.size(); ++i)
        if (auto* item = itemOf (pending.getReference (i)); item != nullptr && item->lockButton != nullptr)
            firsts.push_back ({ item, i });

    std::sort (firsts.begin(), firsts.end(), [] (const auto& a, const auto& b)
               { return std::less<StageItem*>() (a.first, b.first) || (a.first == b.first && a.second < b.second); });
    firsts.erase (std::unique (firsts.begin(), firsts.end(), [] (const auto& a, const auto& b) { return a.first == b.first; }),
                  firsts.end());

    // The order each changing item is taken in, with its place in the list.
    std::vector<std::pair<std::tuple<int, float, int>, int>> changing;
    changing.reserve (firsts.size());

    for (const auto& [item, i] : firsts)
    {
        // Each click sends its item to the back (locked) or the front:
        // taken smallest first for the back and largest first for the
        // front, they leave the items stacked as the stage stacks them
        // (largest at the back, and of equal areas the later one
        // further back), which its next restack then finds in order
        // instead of moving thousands of them. Of equal areas, those
        // sent to the back go in the order they were locked, those sent
        // to the front in the reverse order. Whether its button agrees
        // already is asked at its click.
        const auto measured = item->getTransformedOutlineArea();
        const auto area = std::isfinite (measured) ? measured : 0.0f;
        changing.push_back ({ item->locked ? std::make_tuple (0, area, i) : std::make_tuple (1, -area, -i), i });
    }

    std::sort (changing.begin(), changing.end());

    // The sends to the back and front are taken by the stage in one step
    // (see StageComponent::StackingBatch); around the guide's click, whose
    // report selects or deselects it here, the sends before it are taken
    // first, so that the stage ends as one send after the other leaves it.
    auto* guide = backgroundGuide != nullptr ? backgroundGuide->getStageItem() : nullptr;
    auto* batchedStage = stageWatch.getComponent();
    std::optional<StageComponent::StackingBatch> batch;

    if (batchedStage != nullptr)
        batch.emplace (*batchedStage);

    for (const auto& [order, index] : changing)
    {
        // Looked up at its turn: an item's click may delete others further
        // down the list.
        auto* item = itemOf (pending.getReference (index));

        if (item == nullptr)
            continue;

        const auto isGuide = item == guide;

        if (isGuide && item->lockButton->getToggleState() == item->locked)
            continue;

        if (! isGuide)
        {
            // The button's own handling runs as a click's would: toggle
            // state, remove button, order, and the lock report to the item's
            // listeners. Buttons nobody sees (a slice's) are brought in
            // line in idle time.
            item->setLockedAsClicked (item->locked, StageItem::HiddenButtons::later);

            if (item->areButtonsBehind())
                buttonsToCatchUp.add (item);

            continue;
        }

        batch.reset();

        if (auto* guideItem = itemOf (pending.getReference (index)))
            guideItem->setLockedAsClicked (guideItem->locked);

        if (batchedStage != nullptr)
            batch.emplace (*batchedStage);
    }

    if (! buttonsToCatchUp.isEmpty())
        startIdleWork();
}

void FlowController::setItemHidden (StageItem* item, bool shouldBeHidden)
{
    if (item == nullptr)
        return;

    item->hidden = shouldBeHidden;
    item->setVisible (! shouldBeHidden);
}

void FlowController::deselectHiddenItems()
{
    auto& manager = *stage->transformerManager;
    juce::Array<StageItem*> hiddenOnes;

    for (auto* item : manager.selection)
        if (item->hidden)
            hiddenOnes.add (item);

    for (auto* item : hiddenOnes)
        manager.selectItem (item, true);
}

void FlowController::selectShownItem (StageItem* item)
{
    // What is hidden on the stage cannot be picked there either: a drawer
    // or a changed setting never selects it behind the user's back.
    if (item != nullptr && ! item->hidden && item->isVisible())
        stage->transformerManager->selectItem (item, false);
}

void FlowController::applyStageMode()
{
    for (auto* screen : model->screens)
        for (auto* slice : screen->slices)
            setItemLocked (slice->getStageItem(), lookModeIndex >= 0);
}

void FlowController::showScreens()
{
    inspector->setScreens (model->writeScreenFlagsTree(), juce::dontSendNotification);

    // What the inspector's report of each screen and of the change did when
    // it was heard back.
    for (auto* screen : model->screens)
        showScreenSlices (*screen);

    storeDocument();
}

void FlowController::showScreenSlices (const ArenaScreen& screen)
{
    for (auto* slice : screen.slices)
        setItemHidden (slice->getStageItem(), ! screen.enabled);

    // A slice hidden while selected leaves the selection, so that no key
    // moves it unseen.
    deselectHiddenItems();
}

void FlowController::markFocalDrawer (int n)
{
    for (auto* drawer : inspector->focalDrawers)
        drawer->setActive (false);

    if (juce::isPositiveAndBelow (n, inspector->focalDrawers.size()))
        inspector->focalDrawers[n]->setActive (true);
}

//==============================================================================
void FlowController::stageItemChanged (StageItem* item)
{
    selectShownItem (item);
    storeLooks();
}

void FlowController::stageItemLockChanged (StageItem* item)
{
    if (backgroundGuide == nullptr || item == nullptr || item != backgroundGuide->getStageItem())
        return;

    auto& manager = *stage->transformerManager;

    if (! item->locked)
    {
        manager.selectItem (item, false);
        return;
    }

    for (auto* selected : manager.selection)
        selected->setSelected (false);

    manager.selection.clear();
    manager.updateWidget();
    stage->grabKeyboardFocus();
}

void FlowController::stageItemDeleteRequested (StageItem* item)
{
    if (item == nullptr)
        return;

    if (backgroundGuide != nullptr && item == backgroundGuide->getStageItem())
    {
        if (stage->backgroundItem != nullptr)
        {
            stage->removeSlice (stage->backgroundItem);
            stage->backgroundItem = nullptr;
        }

        // The guide keeps its file but no item until a file is dropped again;
        // the document forgets it too, so the next load does not bring it back.
        backgroundGuide->imageItem.reset();
        storeBackgroundGuide();
    }
    else
    {
        stage->removeSlice (item);
        bool removed = false;

        for (auto* look : model->looks)
        {
            juce::Array<FocalSlice*> going;

            for (auto* focal : look->focals)
                if (focal->getStageItem() == item)
                    going.add (focal);

            for (auto* focal : going)
            {
                look->focals.removeObject (focal);
                removed = true;
            }
        }

        if (removed)
        {
            const auto index = inspector->lookIndex;
            inspector->setLook (juce::isPositiveAndBelow (index, model->looks.size()) ? model->looks[index] : nullptr, true);

            for (auto* drawer : inspector->focalDrawers)
                drawer->setActive (false);
        }
    }

    storeDocument();
}

//==============================================================================
void FlowController::addFocalClicked (int lookIndex)
{
    if (! juce::isPositiveAndBelow (lookIndex, model->looks.size()))
        return;

    auto* focal = new FocalSlice();
    focal->createStageItem();
    auto* item = focal->getStageItem();

    // The item takes its size from the look; centred once it has one, so
    // that its centre, not its corner, lands on the stage's centre.
    auto* look = model->looks[lookIndex];
    look->addFocal (focal);

    const auto bounds = item->getBounds();
    const auto dx = StageComponent::stageWidth / 2 - bounds.getRight() / 2;
    const auto dy = StageComponent::stageHeight / 2 - bounds.getBottom() / 2;
    item->setPlacement (item->committedTransform.translated ((float) dx, (float) dy));

    item->addListener (this);

    // The stage shows it: shown and hidden must agree.
    item->hidden = false;
    stage->addSliceOverSelection (item);

    // The store works out what the new focal covers and makes its covered
    // buttons (it has no record of the focal yet), before the inspector
    // lists the look's focals with their slices: each list is made once.
    // Its writing into the document waits until the window has shown the
    // new focal: a focal over thousands of slices adds tens of thousands of
    // nodes, and every vertex number of the looks after it changes. Every
    // save, and anything that replaces the document, writes it first.
    model->prepareLooksStore();
    preparedLooksWrite.startTimer (preparedLooksDelayMs);
    startDeferredSave();
    inspector->setLook (look, true);
}

void FlowController::focalDrawerClicked (int lookIndex, int focalIndex)
{
    if (! juce::isPositiveAndBelow (lookIndex, model->looks.size()))
        return;

    const auto& focals = model->looks[lookIndex]->focals;

    if (juce::isPositiveAndBelow (focalIndex, focals.size()))
        selectShownItem (focals[focalIndex]->getStageItem());

    markFocalDrawer (focalIndex);
}

void FlowController::lookSelected (int lookIndex)
{
    lookModeIndex = juce::jmax (0, lookIndex);
    applyStageMode();

    for (auto* look : model->looks)
        for (auto* focal : look->focals)
            setItemHidden (focal->getStageItem(), true);

    const auto shown = juce::isPositiveAndBelow (lookIndex, model->looks.size()) ? model->looks[lookIndex] : nullptr;

    if (shown != nullptr)
        for (auto* focal : shown->focals)
            setItemHidden (focal->getStageItem(), false);

    inspector->setLook (shown, false);
    stage->transformerManager->commitTransform();
}

void FlowController::stageSelected()
{
    for (auto* look : model->looks)
        for (auto* focal : look->focals)
            setItemHidden (focal->getStageItem(), true);

    lookModeIndex = -1;
    applyStageMode();
    stage->transformerManager->commitTransform();
}

void FlowController::screenEnabledChanged (int screenIndex, bool enabled)
{
    if (! juce::isPositiveAndBelow (screenIndex, model->screens.size()))
        return;

    auto* screen = model->screens[screenIndex];
    screen->enabled = enabled;
    showScreenSlices (*screen);
}

void FlowController::screensChanged()
{
    storeDocument();
}

void FlowController::lookResolutionChanged (int lookIndex, juce::Point<int> requested)
{
    // Every focal of the look takes the resolution as its outline: a side of
    // 0 would leave it without a size (and out of the document), one beyond
    // the largest a look takes out of the range its bounds are kept in.
    const auto resolution = Look::boundedResolution (requested);

    if (! juce::isPositiveAndBelow (lookIndex, model->looks.size()) || ! Look::isUsableResolution (resolution))
        return;

    auto& manager = *stage->transformerManager;

    for (auto* selected : manager.selection)
        selected->setSelected (false);

    manager.selection.clear();
    manager.updateWidget();
    stage->grabKeyboardFocus();

    auto* look = model->looks[lookIndex];
    look->resolution = resolution;

    for (auto* focal : look->focals)
        focal->setResolution (resolution);

    for (auto* other : model->looks)
        if (other->focals.isEmpty())
            other->resolution = resolution;

    storeLooks();
}

void FlowController::looksChanged (FocalDrawer*)
{
    storeLooks();
}

//==============================================================================
void FlowController::itemsTransformed (juce::Array<StageItem*> movedItems)
{
    for (auto* item : movedItems)
        for (auto* look : model->looks)
            for (auto* focal : look->focals)
                if (focal->getStageItem() == item)
                {
                    focal->updateCoverage (model->screens);
                    focal->rebuildCoveredButtons();
                }
}

void FlowController::stageChanged()
{
    if (backgroundGuide != nullptr && backgroundGuide->getStageItem() != nullptr)
        storeBackgroundGuide();

    storeDocument();
}

void FlowController::fileDropped (juce::File file)
{
    // Back to stage mode, the inspector with it: a look left shown there
    // would offer its hidden focals to its drawers and its plus button.
    inspector->showStageMode();
    stageSelected();

    if (backgroundGuide->getStageItem() != nullptr && stage->backgroundItem != nullptr)
    {
        // Reused below: taken off the stage, not deleted.
        stage->removeSlice (stage->backgroundItem);
        stage->backgroundItem = nullptr;
    }

    backgroundGuide->setImage (file.getFullPathName());

    auto* item = backgroundGuide->getStageItem();

    if (item == nullptr)
        return;

    item->addListener (this);
    setItemLocked (item, false);
    stage->backgroundItem = item;
    stage->addSlice (item);

    storeBackgroundGuide();
    startDeferredSave();
}

void FlowController::itemClicked (StageItem* item)
{
    int n = -1;

    if (item != nullptr)
        for (auto* look : model->looks)
        {
            for (int i = 0; i < look->focals.size() && n < 0; ++i)
                if (look->focals[i]->getStageItem() == item)
                    n = i;

            if (n >= 0)
                break;
        }

    markFocalDrawer (n);
}
} // namespace corvadine
