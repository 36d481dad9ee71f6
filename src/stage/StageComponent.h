#pragma once

#include "stage/StageItem.h"
#include "stage/TransformerManager.h"
#include "stage/ZoomableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvadine
{
// The canvas of 100000 x 10000 stage units on which every stage item is a
// child. It keeps the layout items for selection and snapping, owns the
// transform manager (and through it the gizmo), selects with a rubber band,
// orders its items front to back and takes one dropped image file. The
// items belong to their slices; the stage only points to them, and forgets
// an item the moment it is deleted.
class StageComponent : public ZoomableComponent,
                       public juce::FileDragAndDropTarget,
                       public StageItem::Listener,
                       private juce::ComponentListener
{
public:
    StageComponent();
    ~StageComponent() override;

    // Empties the selection, the item list and the background slot; the
    // centre anchor is the first item again.
    void clearStage();
    void addSlice (StageItem* item);
    // addSlice for each, in order, with the list looked up once instead of
    // once per item.
    void addSlices (const juce::Array<StageItem*>& newItems);
    // Gives items that addSlices will add the stage's listeners and mouse
    // callbacks ahead of it, without making them children or listing them:
    // nothing the stage shows or does changes until they are added. A
    // relink readies thousands of new items so, in the passes before the
    // one that swaps them in (which takes the old ones off first, so that
    // the new ones join at the end of a shorter list of children).
    void adoptAhead (const juce::Array<StageItem*>& comingItems);
    // The order a restack gives these items among themselves: the locked
    // ones before the others, each largest first, of equal ones the later
    // first.
    static std::vector<StageItem*> inStackingOrder (const juce::Array<StageItem*>& items);
    // Puts a new item over the selection (scaled to cover it) and selects only it.
    void addSliceOverSelection (StageItem* item);
    // Takes the item out of the item list and the selection; it stays a
    // child and is not deleted.
    void removeSlice (StageItem* item);
    // Leaves the stage as deleting the items would leave it, without
    // deleting them: they are no longer children, items, the background or
    // selected, and the stage no longer listens to them nor gives them its
    // mouse callbacks, so deleting them later touches the stage no more.
    // The children go in one walk, not a search for each.
    void takeOffStage (const juce::Array<StageItem*>& leaving);
    // Back to front: the guide image, the locked items largest first, the
    // unlocked items largest first, the selected items, the gizmo. The
    // order is that of sending each group to the back, smallest first, then
    // bringing the selection and the gizmo to the front; only the children
    // out of that order are moved, so a restack of an order that is
    // already right, or nearly, moves next to nothing.
    void restack();

    // While one lives, an item whose lock button is clicked (or a child that
    // deferSend is given) is not sent to the back or the front of the stage
    // at once: the sends are noted, and when the last batch ends the stage
    // takes the order they would have left in one step, moving only the
    // children out of it. A mode switch clicks thousands of lock buttons, a
    // rubber band brings thousands of items to the front, and each send
    // moved the item through the whole list of children and repainted it.
    class StackingBatch
    {
    public:
        explicit StackingBatch (StageComponent& stage);
        ~StackingBatch();

    private:
        StageComponent& stage;
        JUCE_DECLARE_NON_COPYABLE (StackingBatch)
    };

    // Notes a send of a child to the back or the front while a batch lives;
    // false (nothing noted) when none does.
    bool deferSend (juce::Component& child, bool toBack);

    // Where the stage draws itself and the gizmo's widget draws (see
    // StagePainter): the centre lines, the widget's frame, handles and guides.
    juce::RectangleList<int> ownDrawnArea() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    // Exactly one ".png", ".jpg" or ".jpeg" file, in any letter case.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void stageItemLockChanged (StageItem*) override {}

    static constexpr int stageWidth = 100000;
    static constexpr int stageHeight = 10000;

    // Called with a copy of the selection after every step of the gizmo.
    std::function<void (juce::Array<StageItem*>)> onItemsTransformed;
    // Called after a committed transform, once the items are restacked.
    std::function<void()> onStageChanged;
    // Called when an item is pressed, after it is selected.
    std::function<void (StageItem*)> onItemClicked;
    std::function<void (juce::File)> onFileDropped;

    // Zero size at the stage centre, always first in items: a snap target.
    StageItem centreAnchor;
    // The layout items in the order they were added, the anchor first.
    juce::Array<StageItem*> items;
    // The guide image's item; set and cleared by the controller.
    StageItem* backgroundItem = nullptr;
    std::unique_ptr<TransformerManager> transformerManager;
    juce::TextButton lasso;

private:
    void componentBeingDeleted (juce::Component&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void setLassoBounds (const juce::MouseEvent&);
    juce::Array<StageItem*> itemsInLasso();

    // Makes the item a child, shown as it is to be, and listens to it.
    void adopt (StageItem* item);
    // Installs the stage's listeners and mouse callbacks on the item, once.
    void listenTo (StageItem* item);

    // Every item the stage has taken on (its listener and mouse callbacks
    // are installed), so that they can be released when either side goes;
    // found by the component, which is all that is left of an item being
    // deleted.
    std::unordered_map<juce::Component*, StageItem*> adopted;
    // The sends noted by the batches alive, in order (true: to the back).
    int stackingBatches = 0;
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, bool>> deferredSends;
    void takeDeferredOrder();
    juce::Point<int> lassoStart;
    // The item whose press went to the gizmo, until its release.
    juce::Component::SafePointer<StageItem> pressedItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageComponent)
};
} // namespace corvadine
