#pragma once

#include "app/FlowController.h"
#include "inspector/LookInspector.h"
#include "stage/StageComponent.h"
#include "support/AppFiles.h"
#include "support/host/HostFolders.h"
#include "widgets/DialogManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// What the controller's tests stand on: the application's objects (a real
// stage and inspector in a window on the test's display) around a real
// controller, built and torn down in the application's order, on host
// folders written into the test's own HOME (support/host/HostFolders.h).
namespace corvadine::test
{
// The application's objects around a controller. Dialogs are answered by
// `answer` (the host version by `hostVersionAnswer`: 0 for 6, 1 for 7) and
// recorded in `dialogs`.
class ControllerHarness
{
public:
    ControllerHarness();
    // Quits as the application does: the stage and the inspector go first,
    // then the controller.
    ~ControllerHarness();

    // Builds the controller (start-up).
    FlowController& start();
    // Tears everything down (quitting) and builds it afresh.
    FlowController& restart();
    void quit();

    FlowController& controller() { return *flow; }
    TransformerManager& manager() { return *stage->transformerManager; }

    // The items of every slice and every focal of the model.
    juce::Array<StageItem*> sliceItems() const;
    juce::Array<StageItem*> focalItems() const;

    // Waits until the deferred save has written the document, and first
    // until a relink under way has stored what it merged: its store is held
    // back over several passes, with no save started before it is made.
    bool waitForSave (int timeoutMs = 8000);

    std::function<int (const DialogManager::Request&)> answer;
    int hostVersionAnswer = 1;
    // Sees every dialog before it is answered.
    std::function<void (const DialogManager::Request&)> onDialog;
    std::unique_ptr<DialogManager::ScopedAnswerer> dialogs;

    std::unique_ptr<juce::Component> window;
    std::unique_ptr<StageComponent> stage;
    std::unique_ptr<LookInspector> inspector;
    std::unique_ptr<FlowController> flow;
};

// A harness started on a setup that version 7's folder holds: one screen of
// `slices` slices side by side (rowOfSlices), or the screens given. `ageMs`
// dates the setup file back, so that the host's next write counts as newer.
class StartedHarness : public ControllerHarness
{
public:
    explicit StartedHarness (int slices, int ageMs = 0);
    explicit StartedHarness (const std::vector<FixtureScreen>& screens, int ageMs = 0);

    const HostFolder host { 7 };
};

// The slices of every screen of the controller's model.
int countSlices (const FlowController& controller);

// The item of the model's slice with that id, or null.
StageItem* itemOfSlice (const FlowController& controller, juce::int64 uniqueId);

// The messages of the dialogs with that title, in the order they were asked.
juce::StringArray messagesTitled (const DialogManager::ScopedAnswerer& answerer, const juce::String& title);

// The controller's document file read back, and the expectation that it
// keeps the plug-ins' contract (support/AppFiles.h).
inline juce::ValueTree readDocument (const FlowController& controller)
{
    return readDocument (juce::File (controller.documentPath));
}

inline void expectKeepsContract (const FlowController& controller)
{
    expectKeepsContract (juce::File (controller.documentPath));
}

// The number of document writes seen while the loop runs for `ms`: the
// file's modification time is sampled every few milliseconds.
int countWrites (const juce::File& file, int ms);

// The text of a file, for byte-for-byte comparisons.
juce::MemoryBlock fileBytes (const juce::File& file);

// A PNG picture of the size, written into the test's HOME.
juce::File writePngFile (const juce::String& name, int width, int height);
} // namespace corvadine::test
