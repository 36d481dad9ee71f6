#include "app/FlowController.h"

#include "host/ArenaSetupReader.h"
#include "host/CompositionSize.h"
#include "host/PluginInstaller.h"
#include "host/ScreenSetupFile.h"
#include "host/ScreenSetupFormat.h"
#include "inspector/FocalDrawer.h"
#include "model/DocumentFormat.h"
#include "model/DocumentReader.h"
#include "model/Ids.h"
#include "stage/FocalStageItem.h"
#include "stage/ImageStageItem.h"
#include "util/XmlParsing.h"
#include "util/XmlTags.h"
#include "widgets/DialogManager.h"

// Start-up, loading a document, the preview window. Storing is in
// FlowControllerStore.cpp, the relink in FlowControllerRelink.cpp, the
// answers to the stage and the inspector in FlowControllerEvents.cpp.
namespace corvadine
{
namespace
{
const juce::String applicationVersion { JUCE_APPLICATION_VERSION_STRING };
} // namespace

const juce::StringArray FlowController::pluginNames { "FFGLCorvadine", "FFGLCorvadineTestCard" };

//==============================================================================
FlowController::FlowController (StageComponent* stageToUse, LookInspector* inspectorToUse)
    : inspector (inspectorToUse),
      stage (stageToUse),
      stageWatch (stageToUse),
      inspectorWatch (inspectorToUse)
{
    jassert (stage != nullptr && inspector != nullptr);
    lockSync.callback = [this] { syncLockButtons(); };
    idleWork.step = [this] { return workInIdleTime(); };
    preparedLooksWrite.step = [this]
    {
        // A relink's passes have the message loop to themselves; the store
        // that ends them writes the looks anew.
        if (relink.isPassPending())
            return true;

        storePreparedLooks();
        return false;
    };

    // A question asked during start-up must not let a poll run meanwhile.
    const PollHold hold (relink);

    openStartupDocument();

    document.setProperty (ids::version, applicationVersion, nullptr);
    savePreferences();

    backgroundGuide = std::make_unique<BackgroundGuide>();
    backgroundGuide->createStageItem();

    if (! inspector->listeners.contains (this))
        inspector->addListener (this);

    loadDocument();

    // Assigned after the load, so nothing the load does reaches them.
    stage->onItemsTransformed = [this] (juce::Array<StageItem*> moved) { itemsTransformed (std::move (moved)); };
    stage->onStageChanged = [this] { stageChanged(); };
    stage->onFileDropped = [this] (juce::File file) { fileDropped (std::move (file)); };
    stage->onItemClicked = [this] (StageItem* item) { itemClicked (item); };

    installPlugins();
}

FlowController::~FlowController()
{
    // A relink's store that waits for its pass goes into the document now,
    // which the store's own destructor then writes if its save is pending.
    if (documentStorePending && model != nullptr)
        storeDocumentTrees();

    // So do looks that wait to be written.
    storePreparedLooks();
    preparedLooksWrite.stopTimer();

    // A read still running finds nobody to deliver to and is waited for;
    // the poll stops, and a read waiting for its merge is dropped.
    relink.shutDown();
    lockSync.cancelPendingUpdate();
    idleWork.stopTimer();

    // The application deletes the stage and the inspector first; should
    // either still exist, nothing of it may call into a deleted controller.
    if (auto* liveStage = stageWatch.getComponent())
    {
        liveStage->onItemsTransformed = nullptr;
        liveStage->onStageChanged = nullptr;
        liveStage->onFileDropped = nullptr;
        liveStage->onItemClicked = nullptr;
    }

    if (auto* liveInspector = inspectorWatch.getComponent())
        liveInspector->listeners.removeAllInstancesOf (this);

    // An open preview window closes first.
    preview.reset();

    // Slices and the guide take their items with them; the controller
    // listens to none of them any more.
    backgroundGuide.reset();
    model.reset();
}

void FlowController::openStartupDocument()
{
    // The last used document named by the preferences, when it is a file.
    const auto lastUsed = lastUsedDocument();

    if (lastUsed.existsAsFile())
    {
        const auto root = parseXmlFileSafely (lastUsed);

        if (checkDocument (root.get()) == LoadCheck::accepted)
        {
            replaceDocument (juce::ValueTree::fromXml (*root), lastUsed.getFullPathName());
            return;
        }
    }

    // Nothing usable: the refused file stays as it is on disk (the store
    // never gives a new document a file that holds something).
    newDocument();
    startDeferredSave();
}

void FlowController::installPlugins()
{
    const PollHold hold (relink);

    if (appVersionChanged)
    {
        juce::StringArray bundles;

        for (const auto& name : pluginNames)
            bundles.add (name + ".bundle");

        for (const int version : { 7, 6 })
        {
            const auto base = arenaBaseFolderForVersion (version);

            if (base.getFullPathName().isEmpty() || ! base.isDirectory())
                continue;

            // "Skip update" leaves the old plug-ins where they are.
            if (trashPlugins (pluginBundleFolderForVersion (version), bundles))
                unzipPlugins (version, effectsFolderForVersion (version), true);
        }
    }
    else
    {
        installPluginsIfMissing (7, pluginNames);
        installPluginsIfMissing (6, pluginNames);
    }
}

//==============================================================================
void FlowController::loadDocument()
{
    const PollHold hold (relink);
    ++busy;

    // A relink's store still waiting belongs to the model being replaced.
    storeHeldChanges();

    // A poller's read still running belongs to the document being replaced.
    relink.overtakeRead();

    // The link to the host's setup and the composition size.
    const auto link = readHostLink (getOrCreateChild (ids::assFile));
    assFilePath = link.path;
    auto composition = link.compositionSize;
    juce::Array<ScreenInfo> imported;
    // The host was still writing its setup file, also after a moment's wait.
    bool setupBeingWritten = false;

    if (composition.x == 0 && composition.y == 0)
    {
        ArenaSetupReader reader;

        if (bothArenaVersionsInstalled())
            reader.setArenaVersion (DialogManager::getInstance().chooseArenaVersion() + 6);

        reader.reloadWaitingForWrites();
        composition = importCompositionSize (reader.screenSetup.get(), reader.composition.get());
        assFilePath = reader.screenSetupFile;
        imported = reader.screens;
        setupBeingWritten = assFilePath.isNotEmpty() && reader.fileBeingWritten == assFilePath;
    }

    // Read before any store can replace them below.
    const auto guideTree = getOrCreateChild (ids::bgImage);
    const auto screensTree = getOrCreateChild (ids::arenaScreens);
    const auto looksTree = getOrCreateChild (ids::looks);

    stage->clearStage();
    lookModeIndex = -1;

    // The inspector lets go of the old focals before they are deleted.
    inspector->reset();

    auto newModel = std::make_unique<StageModel>();
    newModel->compositionSize = composition;
    newModel->sliceMemory.readFrom (document.getChildWithName (ids::departedSlices));
    // What its stores let go of is freed in idle time (see idleWork).
    newModel->keepReleasedNodesForLater (true);
    model = std::move (newModel);

    // The guide image.
    backgroundGuide.reset();
    auto guide = std::make_unique<BackgroundGuide>();
    guide->createStageItem();

    if (readGuide (*guide, guideTree))
        setItemLocked (guide->getStageItem(), true);

    backgroundGuide = std::move (guide);

    if (auto* item = backgroundGuide->getStageItem())
    {
        item->addListener (this);
        stage->backgroundItem = item;
        stage->addSlice (item);
    }

    // Screens and slices.
    readScreens (*model, screensTree);

    // A document without slices takes the host's (none when no import ran).
    if (model->collectStageItems().isEmpty())
    {
        model->rebuildScreens (imported);
        storeDocument();
    }

    // Looks and their focals.
    readLooks (*model, looksTree);

    refillStage();

    // A setup file still being written is read by the next poll whatever
    // its time: the write may have ended since it was read.
    if (assFilePath.isNotEmpty())
        relink.watch (assFilePath, setupBeingWritten ? 0 : fileModificationMilliseconds (assFilePath));
    else
        relink.stopWatching();

    // The inspector shows every screen's flag, the slices are shown as the
    // flags say, and the document is stored.
    showScreens();
    inspector->setLook (model->looks.getFirst(), false);
    stageSelected();

    --busy;
}

void FlowController::refillStage()
{
    const auto items = model->collectStageItems();
    stage->addSlices (items);

    for (auto* item : items)
        if (item != nullptr)
            item->addListener (this);

    // The guide stays the stage's background through a relink.
    if (backgroundGuide != nullptr)
        if (auto* guideItem = backgroundGuide->getStageItem(); guideItem != nullptr && stage->backgroundItem == nullptr)
        {
            stage->backgroundItem = guideItem;
            stage->addSlice (guideItem);
        }

    stage->restack();
}

//==============================================================================
void FlowController::setGlPreview (bool open)
{
    preview.reset();

    if (! open)
        return;

    preview = std::make_unique<StagePreview>();
    preview->showAsWindow();
    // The close button closes the window as the menu does; nothing of the
    // window is used after the handler returns.
    preview->onCloseRequested = [this] { setGlPreview (false); };
    handPreviewMesh();
}

void FlowController::handPreviewMesh()
{
    if (preview == nullptr || model == nullptr)
        return;

    // The render thread takes the latest mesh at its next frame: a store
    // made during a frame is drawn by the frame after it.
    preview->fitToVisibleSliceBounds (getVisibleSliceBounds (model->screens));
    preview->setMesh (model->buildPreviewMesh());
}
} // namespace corvadine
