/*
 * Builds the application's stage, inspector and FlowController in a desktop window and answers
 * every dialog through a scoped answerer, so controller tests run against real objects. start
 * creates the objects, quit destroys them, and restart does both to mimic relaunching.
 * StartedHarness writes a host setup before starting, so the controller finds it at start-up. The
 * free functions read the controller's model, its recorded dialogs and the files it writes.
 */
#include "support/app/ControllerHarness.h"

#include "host/FileWatcher.h"
#include "support/TestSupport.h"

namespace corvadine::test
{
ControllerHarness::ControllerHarness()
{
    // The answerer's lambda captures this; the destructor resets it explicitly, so it cannot
    // outlive the harness it reads from.
    dialogs = std::make_unique<DialogManager::ScopedAnswerer> ([this] (const DialogManager::Request& request)
    {
        if (onDialog != nullptr)
            onDialog (request);

        // Host-version questions always get hostVersionAnswer, even when answer is set. onDialog
        // has already seen them by this point.
        if (request.kind == DialogManager::Request::Kind::hostVersion)
            return hostVersionAnswer;

        // With no answer function, every other dialog is answered 0.
        return answer != nullptr ? answer (request) : 0;
    });
}

ControllerHarness::~ControllerHarness()
{
    // Quitting comes before the answerer is released, so dialogs raised while the objects are torn
    // down are still answered and recorded.
    quit();
    dialogs.reset();
}

FlowController& ControllerHarness::start()
{
    window = std::make_unique<juce::Component> ("Controller test");
    window->setBounds (0, 0, 1200, 700);

    inspector = std::make_unique<LookInspector>();
    inspector->setName ("LookSpector");
    stage = std::make_unique<StageComponent>();

    // The controller receives raw pointers to the stage and inspector, so both must be created
    // before it.
    flow = std::make_unique<FlowController> (stage.get(), inspector.get());

    // The stage at a scale that fits it into the window, the inspector on
    // the right, as the main window shows them.
    window->addAndMakeVisible (*stage);
    // Scaling the stage by 0.009 shrinks its coordinate space to fit the left part of the 1200 px
    // window. The inspector takes the strip from x 900 to 1190.
    stage->setTransform (juce::AffineTransform::scale (0.009f));
    window->addAndMakeVisible (*inspector);
    inspector->setBounds (900, 0, 290, 700);
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    return *flow;
}

FlowController& ControllerHarness::restart()
{
    quit();
    // Any FlowController reference from the previous start dangles after this call; use the
    // returned one.
    return start();
}

void ControllerHarness::quit()
{
    // The order is inspector, stage, then controller, then window. The stage and inspector are
    // destroyed while the controller they were built around still exists.
    inspector.reset();
    stage.reset();
    flow.reset();
    window.reset();
}

juce::Array<StageItem*> ControllerHarness::sliceItems() const
{
    juce::Array<StageItem*> items;

    // Dereferences flow without a check, so this may only be called between start and quit.
    for (auto* screen : flow->model->screens)
        for (auto* slice : screen->slices)
            items.add (slice->getStageItem());

    return items;
}

juce::Array<StageItem*> ControllerHarness::focalItems() const
{
    juce::Array<StageItem*> items;

    for (auto* look : flow->model->looks)
        for (auto* focal : look->focals)
            items.add (focal->getStageItem());

    return items;
}

bool ControllerHarness::waitForSave (int timeoutMs)
{
    // A pending relink read counts as unfinished, because its store can come before a save has
    // begun; checking isSaving alone could return too early.
    return pumpUntil ([this] { return ! flow->isRelinkReadPending() && ! flow->isSaving(); }, timeoutMs);
}

//==============================================================================
StartedHarness::StartedHarness (int slices, int ageMs) : StartedHarness (std::vector<FixtureScreen> { rowOfSlices (1, slices) }, ageMs)
{
}

StartedHarness::StartedHarness (const std::vector<FixtureScreen>& screens, int ageMs)
{
    // The host member is built before this body runs, so the setup file already exists when start
    // has the controller read it.
    host.writeSetup (screenSetupText (screens), ageMs);
    start();
}

//==============================================================================
int countSlices (const FlowController& controller)
{
    int count = 0;

    for (auto* screen : controller.model->screens)
        count += screen->slices.size();

    return count;
}

StageItem* itemOfSlice (const FlowController& controller, juce::int64 uniqueId)
{
    for (auto* screen : controller.model->screens)
        for (auto* slice : screen->slices)
            if (slice->uniqueId == uniqueId)
                return slice->getStageItem();

    return nullptr;
}

juce::StringArray messagesTitled (const DialogManager::ScopedAnswerer& answerer, const juce::String& title)
{
    juce::StringArray messages;

    for (const auto& request : answerer.requests)
        if (request.title == title)
            messages.add (request.message);

    return messages;
}

int countWrites (const juce::File& file, int ms)
{
    // Writes are detected as changes in the file's modification time. Two writes that leave the
    // same time count as one, and the write count starts at zero from the time read here.
    auto last = fileModificationMilliseconds (file.getFullPathName());
    int writes = 0;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpMessageLoop (5);
        const auto now = fileModificationMilliseconds (file.getFullPathName());

        if (now != last)
        {
            ++writes;
            last = now;
        }
    }

    return writes;
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::File writePngFile (const juce::String& name, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::darkcyan);
    g.setColour (juce::Colours::orange);
    g.drawEllipse (image.getBounds().toFloat().reduced (4.0f), 3.0f);

    // The earlier file of that name is deleted, because FileOutputStream would otherwise append
    // the new PNG to its bytes. The picture is dark cyan with an orange ring inset by 4 pixels.
    const auto file = testHome().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace corvadine::test
