#include "stage/StageItem.h"

#include "stage/StageComponent.h"
#include "widgets/SvgButton.h"

#include <CorvadineBinaryData.h>

#include <utility>

namespace corvadine
{
namespace
{
const juce::Colour violet { 0xff9d03f2 };

// The lock button writes its toggle state into its item whenever the state
// changes as the button takes it in (a click, setToggleState, its value
// made to refer to another), so that the item can tell what the button
// shows without reaching through the button's value.
class LockButton final : public SvgButton
{
public:
    explicit LockButton (bool& shownLockedToKeep)
        : SvgButton (CorvadineBinaryData::lock_svg, CorvadineBinaryData::lock_svgSize),
          shownLocked (shownLockedToKeep)
    {
    }

    void buttonStateChanged() override
    {
        shownLocked = getToggleState();
    }

private:
    bool& shownLocked;
};

template <typename Button = SvgButton, typename... Args>
std::unique_ptr<SvgButton> makeItemButton (Args&&... args)
{
    // Worked out once: an import or relink makes thousands of these buttons.
    static const auto normal = violet.withSaturation (0.75f);
    static const auto disabled = violet.withBrightness (0.5f).withSaturation (0.6f);

    auto button = std::make_unique<Button> (std::forward<Args> (args)...);
    button->normalColour = normal;
    button->overColour = juce::Colour (0xffdfdf17);
    button->downColour = juce::Colour (0xffa2a235);
    button->disabledColour = disabled;
    return button;
}
} // namespace

StageItem::StageItem()
    : lockButton (makeItemButton<LockButton> (lockButtonShowsLocked)),
      removeButton (makeItemButton (CorvadineBinaryData::minuscircle_svg, CorvadineBinaryData::minuscircle_svgSize))
{
    addChildComponent (*lockButton);
    lockButton->addListener (this);
    lockButton->setClickingTogglesState (true);

    removeButton->addListener (this);
    addChildComponent (*removeButton);

    ownButtons.add (lockButton.get());
    ownButtons.add (removeButton.get());

    lockButton->addComponentListener (this);
    removeButton->addComponentListener (this);
    componentVisibilityChanged (*lockButton);

    setRepaintsOnMouseActivity (true);
}

StageItem::~StageItem()
{
    lockButton->removeComponentListener (this);
    removeButton->removeComponentListener (this);
}

bool StageItem::showsNoChild() const
{
    if (onlyOwnButtonsInside)
        return ! ownButtonShown;

    for (auto* child : getChildren())
        if (child->isVisible())
            return false;

    return true;
}

void StageItem::childrenChanged()
{
    onlyOwnButtonsInside = getNumChildComponents() == 2 && lockButton->getParentComponent() == this
                        && removeButton->getParentComponent() == this;
    TransformableComponent::childrenChanged();
}

void StageItem::componentVisibilityChanged (juce::Component&)
{
    ownButtonShown = lockButton->isVisible() || removeButton->isVisible();

    if (ownButtonShown)
        catchUpButtons();
}

template <typename Callback>
void StageItem::callListeners (Callback&& callback)
{
    // A listener may delete the item (the controller does on a remove
    // request): the checker ends the loop before the list is touched again.
    const Component::BailOutChecker checker (this);
    listeners.callChecked (checker, std::forward<Callback> (callback));
}

void StageItem::buttonClicked (juce::Button* button)
{
    if (button == lockButton.get())
    {
        // The button shows what was clicked now, whatever was left behind.
        buttonsBehind = false;
        locked = lockButton->getToggleState();
        removeButton->setEnabled (! locked);
        takeLockClick();
    }
    else if (button == removeButton.get() && ! locked)
    {
        callListeners ([this] (Listener& l) { l.stageItemDeleteRequested (this); });
    }
}

void StageItem::takeLockClick()
{
    // Through the stage when it is stacking many items at once.
    auto* stage = dynamic_cast<StageComponent*> (getParentComponent());

    if (stage == nullptr || ! stage->deferSend (*this, locked))
    {
        if (locked)
            toBack();
        else
            toFront (false);
    }

    callListeners ([this] (Listener& l) { l.stageItemLockChanged (this); });
}

void StageItem::setLockedQuietly (bool shouldBeLocked)
{
    buttonsBehind = false;
    locked = shouldBeLocked;
    showLockOnButtons (shouldBeLocked);
}

void StageItem::showLockOnButtons (bool shownLocked)
{
    // Through the button's value, which the button follows at once:
    // setToggleState would also post a message for every button changed,
    // thousands of them at a relink.
    if (lockButton->getToggleState() != shownLocked)
        lockButton->getToggleStateValue().referTo (juce::Value (shownLocked));

    removeButton->setEnabled (! shownLocked);
}

void StageItem::setLockedAsClicked (bool shouldBeLocked, HiddenButtons hiddenButtons)
{
    if (hiddenButtons == HiddenButtons::later && ! ownButtonShown)
    {
        if (lockedAsClicked() == shouldBeLocked)
            return;

        buttonsBehind = true;
        lockedBehindButtons = shouldBeLocked;
        locked = shouldBeLocked;
        takeLockClick();
        return;
    }

    catchUpButtons();

    if (lockButtonShowsLocked == shouldBeLocked)
        return;

    // The button follows a value it is made to refer to at once (its state
    // and state listeners, as setToggleState leaves them); the click's own
    // handling is this item's, its only listener.
    lockButton->getToggleStateValue().referTo (juce::Value (shouldBeLocked));
    buttonClicked (lockButton.get());
}

void StageItem::catchUpButtons()
{
    if (! buttonsBehind)
        return;

    buttonsBehind = false;

    // As setLockedQuietly leaves them, `locked` aside: a lock set since then
    // is still to come as a click of its own.
    showLockOnButtons (lockedBehindButtons);
}

void StageItem::sendItemChanged()
{
    callListeners ([this] (Listener& l) { l.stageItemChanged (this); });
}

void StageItem::addListener (Listener* listener)
{
    listeners.add (listener);
}

void StageItem::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void StageItem::resized()
{
    // The buttons live in the item's own coordinates, so the placement
    // scales and turns them with the item.
    const auto w = getWidth();
    auto x = w - 60;

    if (lockButton->isVisible())
    {
        lockButton->setBounds (x, 10, 50, 50);
        x -= 60;
    }

    if (removeButton->isVisible())
        removeButton->setBounds (x, 10, 50, 50);
}

void StageItem::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
}

void StageItem::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
}

bool StageItem::isPopupMenuClick (const juce::ModifierKeys& mods)
{
    return (mods.getRawFlags() & (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier)) != 0;
}

void StageItem::mouseDown (const juce::MouseEvent& e)
{
    popupGesture = isPopupMenuClick (e.mods);

    if (popupGesture)
    {
        if (onPopupMenu)
            onPopupMenu();

        return;
    }

    // Locked items that are selectable can still be pressed, and so selected.
    if (isSelectable() && onMouseDown)
        onMouseDown (e);
}

void StageItem::mouseDrag (const juce::MouseEvent& e)
{
    if (! locked && ! popupGesture && onMouseDrag)
        onMouseDrag (e);
}

void StageItem::mouseUp (const juce::MouseEvent& e)
{
    if (! locked && ! popupGesture && onMouseUp)
        onMouseUp (e);
}

void StageItem::handleTransformerClick (const juce::MouseEvent& e)
{
    if (isPopupMenuClick (e.mods))
    {
        if (onPopupMenu)
            onPopupMenu();

        return;
    }

    triggerButtonsUnder (e, ownButtons);
}

void StageItem::triggerButtonsUnder (const juce::MouseEvent& e, const juce::Array<juce::Component*>& buttons)
{
    for (auto* component : buttons)
    {
        auto* button = dynamic_cast<juce::Button*> (component);

        if (button == nullptr)
            continue;

        const auto position = e.getEventRelativeTo (button).position.roundToInt();

        if (button->contains (position))
            button->triggerClick();
    }
}

void StageItem::setSelected (bool shouldBeSelected)
{
    if (isSelectable())
        selected = shouldBeSelected;

    repaint();
}

bool StageItem::isSelectable()
{
    return false;
}

bool StageItem::canTransform()
{
    return false;
}

bool StageItem::isLayoutItem()
{
    return true;
}
} // namespace corvadine
