#include "inspector/FocalDrawer.h"

#include "platform/Typefaces.h"
#include "stage/StageItem.h"

#include <unordered_set>

namespace corvadine
{
namespace
{
std::unique_ptr<juce::Component> newStackOfHeaderHeight()
{
    auto stack = std::make_unique<DrawerComponent>();
    stack->setSize (0, 50);
    return stack;
}

// Every popup menu of the application, the focal options menu among them,
// and all text in the default sans-serif face take these from the first
// focal drawer on.
void setApplicationMenuLook (juce::LookAndFeel& lookAndFeel)
{
    const auto menuBackground = juce::Colour (Drawer::darkPurple).withSaturation (0.75f);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, menuBackground);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colour (Drawer::olive));
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, menuBackground);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (Drawer::brightYellow));
    lookAndFeel.setDefaultSansSerifTypefaceName (installedTypefaceName ("Arial"));
}
} // namespace

FocalDrawer::FocalDrawer (FocalSlice* focalToShow)
    : focal (focalToShow)
{
    highlighted = true;
    expandable = true;
    setContent (newStackOfHeaderHeight().release());

    setApplicationMenuLook (getLookAndFeel());

    slicesDrawer = std::make_unique<Drawer>();
    slicesDrawer->setName ("Slices");
    slicesDrawer->expandable = true;
    slicesDrawer->setContent (newStackOfHeaderHeight().release());
    content->addAndMakeVisible (slicesDrawer.get());
}

FocalDrawer::~FocalDrawer()
{
    leaveParent();
    sliceDrawers.clear (true);
    spareSliceDrawers.clear (true);
    slicesDrawer.reset();
}

void FocalDrawer::showFocal (FocalSlice* focalToShow)
{
    focal = focalToShow;
    startAfresh();
    slicesDrawer->startAfresh();
}

void FocalDrawer::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void FocalDrawer::rebuildSliceDrawers()
{
    juce::Array<ArenaSlice*> visible, active;

    if (auto* shown = focal.get())
    {
        visible = shown->getVisibleSlices();
        active = shown->getActiveSlices();
    }

    // The toggles there are serve the slices in order, named and switched
    // as new ones would be (every store rebuilds the list, mostly to the
    // same slices); those beyond the count leave the list, from the last to
    // the first, and wait among the spares.
    auto& list = *slicesDrawer->content;

    while (sliceDrawers.size() > visible.size())
        setAsideLast (sliceDrawers, spareSliceDrawers, list);

    const std::unordered_set<ArenaSlice*> activeSet (active.begin(), active.end());

    // Where the layout below stacks a toggle that joins the list: after all
    // there are.
    int listEnd = 0;

    for (auto* child : list.getChildren())
        listEnd += child->getHeight();

    for (int i = 0; i < visible.size(); ++i)
    {
        auto* slice = visible.getUnchecked (i);
        auto* toggle = sliceDrawers[i];

        if (toggle == nullptr)
        {
            if ((toggle = takeSpare (spareSliceDrawers, sliceDrawers)) != nullptr)
            {
                // A spare stands as a new toggle does: inactive, collapsed,
                // its buttons hidden, scrolled to the top.
                toggle->startAfresh();
            }
            else
            {
                toggle = sliceDrawers.add (new Drawer());
                toggle->addListener (this);
            }

            // Placed before it joins, where the layout would put it: a
            // component moved inside a window asks the X server whether the
            // window is minimised, and waits for the answer, hundreds of
            // times for a focal over hundreds of slices.
            toggle->setBounds (0, listEnd, list.getWidth(), toggle->getHeight());
            listEnd += toggle->getHeight();
        }
        else
        {
            // As if made now: the click rule counts from here.
            toggle->lastClickTime = Drawer::clickClockMilliseconds();
        }

        // A store rebuilds the list mostly to the names and states it shows
        // already: a name that is the slice's own text is not compared letter
        // by letter, and a toggle already in its state is not repainted.
        if (toggle->getName().getCharPointer().getAddress() != slice->name.getCharPointer().getAddress())
            toggle->setName (slice->name);

        if (const bool isActive = activeSet.count (slice) > 0; isActive != toggle->active || toggle->expandable)
            toggle->setActive (isActive);

        // Only this list gives its toggles their ids, each as the number's
        // text: one that reads as the slice's id is left as it is.
        if (const auto& id = toggle->getComponentID(); id.isEmpty() || id.getLargeIntValue() != slice->uniqueId)
            toggle->setComponentID (juce::String (slice->uniqueId));
        slicesDrawer->content->addAndMakeVisible (toggle);
    }

    // Laid out once for the whole list: the result is the same as after
    // each toggle, without walking the enclosing drawers for every slice.
    slicesDrawer->updateLayout();
    updateLayout();
}

void FocalDrawer::drawerClicked (Drawer* drawer)
{
    if (! sliceDrawers.contains (drawer))
        return;

    drawer->setActive (! drawer->active);

    auto* shown = focal.get();

    if (shown == nullptr)
        return;

    const bool excluded = ! drawer->active;
    const auto sliceId = drawer->getComponentID();

    for (auto* slice : shown->getVisibleSlices())
        if (juce::String (slice->uniqueId) == sliceId)
            shown->setExcluded (slice->uniqueId, excluded);

    shown->rebuildCoveredButtons();

    // The controller answers by storing the looks and rebuilding the slice
    // lists, which deletes the clicked toggle: nothing of this drawer is
    // touched after this call.
    if (auto* item = shown->getStageItem())
        item->sendItemChanged();
}

void FocalDrawer::drawerCloseClicked (Drawer*)
{
}
} // namespace corvadine
