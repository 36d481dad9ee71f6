/*
 * Runs the application's modal dialogs through one shared instance. showMessageDialog,
 * showChoiceDialog and chooseArenaVersion each either hand a Request to the innermost
 * ScopedAnswerer, or build a dialog, colour it with applyColours, move it with place and run its
 * modal loop. runMessage keeps each message in messagesOnScreen for as long as its dialog runs, so
 * a nested request for that same message returns -1 at once. ScopedAnswerer objects form a stack
 * through their outer pointers: the constructor pushes one and the destructor pops it, in reverse
 * order of construction.
 */
#include "widgets/DialogManager.h"

#include "widgets/DialogComponent.h"
#include "widgets/VersionSelectorComponent.h"

namespace corvadine
{
DialogManager& DialogManager::getInstance()
{
    // Constructed once, on the first call, and shared by every caller afterwards.
    static DialogManager instance;
    return instance;
}

juce::String DialogManager::getCurrentMessage() const
{
    // runMessage appends on open and removes on close, so the last entry is the topmost dialog;
    // the emptiness check avoids indexing at -1.
    return messagesOnScreen.isEmpty() ? juce::String() : messagesOnScreen[messagesOnScreen.size() - 1];
}

void DialogManager::applyColours (DialogComponent& dialog) const
{
    dialog.backgroundColour = backgroundColour;
    dialog.accentColour = accentColour;
    // The title takes the accent colour with its saturation set to 0.75, not the raw accent.
    dialog.titleLabel.setColour (juce::Label::textColourId, accentColour.withSaturation (0.75f));
    dialog.textColour = textColour;
    dialog.messageLabel.setColour (juce::Label::textColourId, textColour);
    dialog.viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, accentColour);
    dialog.repaint();
}

void DialogManager::showMessageDialog (const juce::String& title, const juce::String& message,
                                       const juce::StringArray& buttonTexts)
{
    runMessage (Request::Kind::message, title, message, buttonTexts);
}

int DialogManager::showChoiceDialog (const juce::String& title, const juce::String& message,
                                     const juce::StringArray& buttonTexts)
{
    return runMessage (Request::Kind::choice, title, message, buttonTexts);
}

juce::Point<int> DialogManager::dialogPosition (juce::Rectangle<int> displayArea, juce::Point<int> dialogSize,
                                                const std::vector<juce::Rectangle<int>>& keepInView)
{
    // Clamped at 0, so a dialog larger than the display gets offset 0 on that axis for both edge
    // positions. Example: a 1920x1080 area at the origin with a 600x400 dialog gives xs {660, 0,
    // 1320} and ys {340, 0, 680}.
    const auto spareX = juce::jmax (0, displayArea.getWidth() - dialogSize.x);
    const auto spareY = juce::jmax (0, displayArea.getHeight() - dialogSize.y);
    // The centre as the dialog centres itself (Component::setCentrePosition).
    const int xs[] { displayArea.getCentreX() - dialogSize.x / 2 - displayArea.getX(), 0, spareX };
    const int ys[] { displayArea.getCentreY() - dialogSize.y / 2 - displayArea.getY(), 0, spareY };

    // Centre first, then the middles of the edges, then the corners.
    const std::pair<int, int> order[] { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 2, 0 },
                                        { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } };

    const auto hidden = [&] (juce::Rectangle<int> dialog)
    {
        juce::int64 area = 0;

        for (const auto& r : keepInView)
        {
            const auto covered = dialog.getIntersection (r);
            // Rectangles that do not meet intersect in an empty rectangle and add 0. Overlapping
            // keep areas are each counted in full. The 64-bit product keeps large areas from
            // overflowing int.
            area += (juce::int64) covered.getWidth() * covered.getHeight();
        }

        return area;
    };

    juce::Point<int> best;
    juce::int64 leastHidden = -1;

    // Each pair indexes xs and ys: 0 is the centred offset, 1 the near edge, 2 the far edge. So {
    // 0, 1 } is centred across the top.
    for (const auto& [i, j] : order)
    {
        const juce::Point<int> topLeft { displayArea.getX() + xs[i], displayArea.getY() + ys[j] };
        const auto area = hidden ({ topLeft.x, topLeft.y, dialogSize.x, dialogSize.y });

        // The strict comparison keeps the earlier candidate on ties, so the centre wins whenever
        // nothing beats it.
        if (leastHidden < 0 || area < leastHidden)
        {
            best = topLeft;
            leastHidden = area;
        }

        // No candidate can hide less than nothing, so the search stops at the first position that
        // hides none.
        if (leastHidden == 0)
            break;
    }

    return best;
}

void DialogManager::place (DialogComponent& dialog) const
{
    // Without a provider the dialog is left where it is.
    if (areasToKeepInView == nullptr)
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        return;

    // userArea is the part of the primary display that windows may use, leaving out areas such as
    // task bars.
    dialog.setTopLeftPosition (dialogPosition (display->userArea, { dialog.getWidth(), dialog.getHeight() }, areasToKeepInView()));
}

int DialogManager::runMessage (Request::Kind kind, const juce::String& title, const juce::String& message,
                               const juce::StringArray& buttonTexts)
{
    // Returns before anything is recorded, so the early return leaves messagesOnScreen unchanged.
    if (message.isEmpty() || messagesOnScreen.contains (message))
        return -1;

    const auto texts = buttonTexts.isEmpty() ? juce::StringArray { "OK" } : buttonTexts;
    int pressed = -1;

    // Recorded before the answerer or the loop runs, so a nested call made during the loop sees
    // this message as on screen.
    messagesOnScreen.add (message);

    if (answerer != nullptr)
    {
        pressed = answerer->respond ({ kind, title, message, texts });
    }
    else
    {
        DialogComponent dialog (title, message, texts);
        applyColours (dialog);
        place (dialog);

        // The modal loop's own result cannot tell the first button from a
        // loop ended by quitting, so the press is recorded by the buttons.
        for (int i = 0; i < dialog.buttons.size(); ++i)
            dialog.buttons[i]->onClick = [&pressed, i] { pressed = i; };

        dialog.runModalLoop();
    }

    // Dialogs close in the reverse order of opening (each loop runs inside
    // the one below it), so this one's message is the last.
    messagesOnScreen.removeString (message);
    // An answerer may return any int: with two buttons, an answer of 5 or -3 gives -1.
    return juce::isPositiveAndBelow (pressed, texts.size()) ? pressed : -1;
}

int DialogManager::chooseArenaVersion()
{
    if (answerer != nullptr)
        return answerer->respond ({ Request::Kind::hostVersion, {}, {}, { "6", "7" } }) == 1 ? 1 : 0;

    VersionSelectorComponent selector;
    selector.resized();
    applyColours (selector);
    place (selector);

    // A loop ended by anything but a picture (the application quitting)
    // counts as the first answer.
    return selector.runModalLoop() == 1 ? 1 : 0;
}

DialogManager::ScopedAnswerer::ScopedAnswerer (std::function<int (const Request&)> answerFunction)
    : answer (std::move (answerFunction))
{
    auto& manager = DialogManager::getInstance();
    // The previous answerer is kept so the destructor can restore it; while this one exists it
    // answers every request.
    outer = manager.answerer;
    manager.answerer = this;
}

DialogManager::ScopedAnswerer::~ScopedAnswerer()
{
    auto& manager = DialogManager::getInstance();

    // Answerers end in the reverse order of their making.
    jassert (manager.answerer == this);
    manager.answerer = outer;
}

int DialogManager::ScopedAnswerer::respond (const Request& request)
{
    // Recorded even when no function was given, in which case the answer is -1.
    requests.add (request);
    return answer != nullptr ? answer (request) : -1;
}
} // namespace corvadine
