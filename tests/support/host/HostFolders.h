#pragma once

#include "host/ArenaSetupReader.h"
#include "host/ScreenInfo.h"

#include <juce_core/juce_core.h>

#include <vector>

// The host's folders written into the test's own HOME: setup files made from
// small fixtures or from the host's full records, the folder of a host
// version with its setup, presets and configuration, and the real host files.
namespace corvadine::test
{
// One slice of a fixture setup: an axis-aligned input rectangle in
// composition pixels.
struct FixtureSlice
{
    juce::int64 uniqueId = 0;
    juce::String name;
    juce::Rectangle<int> input;
};

struct FixtureScreen
{
    juce::int64 uniqueId = 0;
    juce::String name;
    std::vector<FixtureSlice> slices;
    bool hidden = false;
};

// A host setup file's text: the screens inside a "ScreenSetup" root, with
// "CurrentCompositionTextureSize" when the size is given.
juce::String screenSetupText (const std::vector<FixtureScreen>& screens, juce::Point<int> composition = { 1920, 1080 });

// The same for the host's full records: each screen's hidden flag, each
// slice's name, flags, input and output rectangles with their orientations,
// and its mask and output contour when it has them, every number written so
// that it reads back as the same float.
juce::String hostSetupText (const juce::Array<ScreenInfo>& screens, juce::Point<int> composition);

// `count` slices of 100 x 50 side by side on one screen, ids from firstId.
FixtureScreen rowOfSlices (juce::int64 screenId, int count, juce::int64 firstId = 100);

// A host version's folder in the test's documents folder.
struct HostFolder
{
    explicit HostFolder (int version);

    juce::File setupFile() const; // Preferences/AdvancedOutput.xml
    juce::File config() const;    // Preferences/config.xml
    // Presets/Advanced Output/NAME.xml
    juce::File preset (const juce::String& name) const;

    // Writes the setup file and gives it a modification time `ageMs` in the
    // past (0: now), so that a later write counts as newer.
    void writeSetup (const juce::String& text, int ageMs = 0) const;
    void writePreset (const juce::String& name, const juce::String& text) const;

    int version;
    juce::File folder;
};

// Copies the real host files into the documents folder as version 7's
// folder; false when they are not beside the checkout.
bool installHostSamples();

// Sets a file's modification time to `ageMs` milliseconds before now.
void ageFile (const juce::File& file, int ageMs);

// A plug-in bundle folder as the installer leaves it in the host's effects
// folder: an Info.plist holding `marker` (the name when none is given) and
// the executable.
juce::File makeBundle (const juce::File& folder, const juce::String& name, const juce::String& marker = {});

// How long an import waits for the host to finish a write, while it lives.
struct ScopedHostWriteWait
{
    explicit ScopedHostWriteWait (int ms) { ArenaSetupReader::hostWriteWaitMs = ms; }
    ~ScopedHostWriteWait() { ArenaSetupReader::hostWriteWaitMs = previous; }
    const int previous = ArenaSetupReader::hostWriteWaitMs;
};
} // namespace corvadine::test
