/*
 * Makes random successor setups to a host's screens, as the host might save them, each with a text
 * describing what changed. changeOne applies one random edit chosen from sixteen cases, and
 * newSlice makes fresh slices with ids taken from the caller's nextId. The first randomHostSave
 * either replaces every slice or applies zero to three edits. The second keeps a history of up to
 * eight setups so that it can switch back to one or restore a deleted slice.
 */
#include "support/model/RandomHostSaves.h"

#include "support/model/ModelFixtures.h"
#include "support/model/RandomSlices.h"

#include <unordered_set>

namespace corvadine::test
{
namespace
{
SliceInfo newSlice (juce::Random& random, juce::int64 uniqueId, juce::Point<int> composition)
{
    juce::Rectangle<float> area;
    auto slice = randomRectangleSlice (random, uniqueId, composition, area);

    // About one new slice in four gets an orientation in -3 .. 3, and about one in five gets a
    // five-point mask within 60 pixels of its area's centre.
    if (random.nextInt (4) == 0)
        slice.inputOrientation = between (random, -3.0f, 3.0f);

    if (random.nextInt (5) == 0)
    {
        const auto centre = area.getCentre();

        for (int k = 0; k < 5; ++k)
            slice.mask.add (centre + juce::Point<float> (between (random, -60, 60), between (random, -60, 60)));
    }

    return slice;
}

juce::Array<juce::Point<float>>& inputOf (SliceInfo& slice)
{
    // A reference to the mask when there is one and to the input rectangle otherwise, so edits
    // change whichever set of points the slice uses as its input.
    return slice.mask.isEmpty() ? slice.inputRect : slice.mask;
}

// Every slice of every screen, for changes that pick one anywhere.
juce::Array<SliceInfo*> allSlices (juce::Array<ScreenInfo>& screens)
{
    juce::Array<SliceInfo*> slices;

    for (auto& screen : screens)
        for (auto& slice : screen.slices)
            slices.add (&slice);

    return slices;
}

juce::String changeOne (juce::Array<ScreenInfo>& screens, juce::Random& random, juce::Point<int> composition, juce::int64& nextId)
{
    auto slices = allSlices (screens);
    // slice and other are picked independently, so they can be the same slice.
    auto* slice = slices.isEmpty() ? nullptr : slices[random.nextInt (slices.size())];
    auto* other = slices.isEmpty() ? nullptr : slices[random.nextInt (slices.size())];
    auto* screen = screens.isEmpty() ? nullptr : &screens.getReference (random.nextInt (screens.size()));

    // Values 0 to 14 have their own cases and only 15 reaches default. A case whose condition
    // fails breaks out and the function reports "nothing".
    switch (random.nextInt (16))
    {
        case 0:
            if (slice != nullptr)
            {
                for (auto& p : inputOf (*slice))
                    p += juce::Point<float> (12.5f, -7.0f);
                return "slice moved";
            }
            break;

        case 1:
            if (slice != nullptr && ! inputOf (*slice).isEmpty())
            {
                inputOf (*slice).getReference (0) += juce::Point<float> (between (random, -30, 30), between (random, -30, 30));
                return "slice point moved";
            }
            break;

        case 2:
            if (slice != nullptr)
            {
                slice->inputOrientation += 0.25f;
                return "slice turned";
            }
            break;

        case 3:
            if (slice != nullptr)
            {
                slice->name = "renamed " + juce::String (random.nextInt (1000));
                return "slice renamed";
            }
            break;

        case 4:
            if (slice != nullptr)
            {
                slice->uniqueId = nextId++;
                return "slice given a new id";
            }
            break;

        case 5:
            if (slice != nullptr && other != nullptr)
            {
                slice->name = other->name;
                return "slice given another's name";
            }
            break;

        case 6:
            if (slice != nullptr && other != nullptr)
            {
                // This deliberately leaves two slices sharing one id.
                slice->uniqueId = other->uniqueId;
                return "slice given another's id";
            }
            break;

        case 7:
            if (slice != nullptr && other != nullptr)
            {
                slice->inputRect = other->inputRect;
                slice->mask = other->mask;
                return "slice given another's points";
            }
            break;

        case 8:
            if (slice != nullptr)
            {
                for (auto& p : slice->outputRect)
                    p += juce::Point<float> (3.0f, 4.0f);
                // The output contour is cleared so that it no longer disagrees with the moved
                // rectangle.
                slice->outputContour.clear();
                return "slice output moved";
            }
            break;

        case 9:
            if (screen != nullptr)
            {
                // The insert position runs from 0 to size, so the new slice can also go at the
                // end.
                screen->slices.insert (random.nextInt (screen->slices.size() + 1), newSlice (random, nextId++, composition));
                return "slice added";
            }
            break;

        case 10:
            if (screen != nullptr && ! screen->slices.isEmpty())
            {
                screen->slices.remove (random.nextInt (screen->slices.size()));
                return "slice removed";
            }
            break;

        case 11:
            if (screen != nullptr && screen->slices.size() > 1)
            {
                screen->slices.swap (0, screen->slices.size() - 1);
                return "slices reordered";
            }
            break;

        case 12:
            if (screen != nullptr && ! screen->slices.isEmpty() && screens.size() > 1)
            {
                auto moved = screen->slices.removeAndReturn (0);
                // The target screen can be the same screen, in which case its first slice moves to
                // the end.
                screens.getReference (random.nextInt (screens.size())).slices.add (moved);
                return "slice moved to another screen";
            }
            break;

        case 13:
            if (screens.size() > 1)
            {
                screens.swap (0, screens.size() - 1);
                return "screens reordered";
            }
            break;

        case 14:
            if (screen != nullptr)
            {
                screen->enabled = ! screen->enabled;
                return "screen hidden or shown by the host";
            }
            break;

        default:
            // With no screens left, this always adds a screen.
            if (random.nextBool() && ! screens.isEmpty())
            {
                screens.remove (random.nextInt (screens.size()));
                return "screen removed";
            }
            else
            {
                ScreenInfo added;
                // The screen takes the next id and its three slices the following ones: with
                // nextId 50, the screen is 50, the slices are 51 to 53, and nextId ends at 54.
                added.uniqueId = nextId++;
                added.name = "Screen " + juce::String (added.uniqueId);

                for (int i = 0; i < 3; ++i)
                    added.slices.add (newSlice (random, nextId++, composition));

                screens.add (added);
                return "screen added";
            }
    }

    return "nothing";
}
} // namespace

HostSave randomHostSave (const juce::Array<ScreenInfo>& before, juce::Random& random,
                         juce::Point<int> composition, juce::int64& nextId)
{
    HostSave save;
    save.screens = before;

    if (random.nextInt (8) == 0)
    {
        // Another preset: the same screens, every slice new.
        for (auto& screen : save.screens)
            for (auto& slice : screen.slices)
                slice = newSlice (random, nextId++, composition);

        save.changes = "preset switched";
        return save;
    }

    // Zero to three edits are applied, and each appends its text and "; ". Edits that did nothing
    // still count and add "nothing".
    const auto count = random.nextInt (4);

    for (int i = 0; i < count; ++i)
        save.changes << changeOne (save.screens, random, composition, nextId) << "; ";

    if (count == 0)
        save.changes = "saved unchanged";

    return save;
}
HostSave randomHostSave (const juce::Array<ScreenInfo>& before, juce::Random& random, juce::Point<int> composition,
                         juce::int64& nextId, std::vector<juce::Array<ScreenInfo>>& earlier)
{
    // before is pushed first, so the newest entry is always the current setup. Dropping the oldest
    // keeps at most eight.
    earlier.push_back (before);

    if (earlier.size() > 8)
        earlier.erase (earlier.begin());

    const auto choice = random.nextInt (10);

    if (choice == 0 && earlier.size() > 1)
    {
        HostSave save;
        // The last entry (before itself) is excluded: with five entries, nextInt (4) picks from 0
        // .. 3.
        save.screens = earlier[(size_t) random.nextInt ((int) earlier.size() - 1)];
        save.changes = "switched back to an earlier setup";
        return save;
    }

    if (choice == 1 && ! before.isEmpty())
    {
        std::unordered_set<juce::int64> present;

        for (const auto& screen : before)
            for (const auto& slice : screen.slices)
                present.insert (slice.uniqueId);

        // The newest earlier setup is searched first, and the first slice whose id is absent from
        // before is restored into a random screen at a random position. If every id is present,
        // control falls through to an ordinary save.
        for (auto setup = earlier.rbegin(); setup != earlier.rend(); ++setup)
            for (const auto& screen : *setup)
                for (const auto& slice : screen.slices)
                    if (present.count (slice.uniqueId) == 0)
                    {
                        HostSave save;
                        save.screens = before;
                        auto& into = save.screens.getReference (random.nextInt (save.screens.size())).slices;
                        into.insert (random.nextInt (into.size() + 1), slice);
                        save.changes = "a deleted slice restored";
                        return save;
                    }
    }

    // Every other choice, and choices 0 or 1 when their conditions fail, goes to the ordinary
    // save.
    return randomHostSave (before, random, composition, nextId);
}
} // namespace corvadine::test
