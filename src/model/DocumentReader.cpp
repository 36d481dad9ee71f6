/*
 * Turns the document's value tree back into model objects: the host link's composition size, the
 * remembered slices, the guide image, screens with their slices and looks with their focals, plus
 * a plain screen record for the host. readDocument calls the parts in a fixed order, and readLooks
 * comes after readScreens because each focal's coverage is computed against the screens already in
 * the model. A missing subtree reads as an invalid tree with no properties or children, so its
 * loops add nothing and its readers give their defaults.
 */
#include "model/DocumentReader.h"

#include "model/BackgroundGuide.h"
#include "model/DocumentFormat.h"
#include "model/FocalSlice.h"
#include "model/Ids.h"
#include "model/StageModel.h"
#include "stage/StageItem.h"
#include "util/NumberText.h"

namespace corvadine
{
namespace
{
using PointList = juce::Array<juce::Point<float>>;

void readTreePoints (const juce::ValueTree& container, PointList& points)
{
    // Every child is taken as a point, whatever its type.
    for (const auto& point : container)
        points.add ({ floatFromVar (point[ids::x]), floatFromVar (point[ids::y]) });
}

// "width,height": the text before the first comma and the text after it.
juce::Point<int> readOutputRes (const juce::String& text)
{
    const auto comma = text.indexOfChar (',');

    // Without a comma, the whole text is the width and the height is 0; "1920,1080" gives {1920,
    // 1080}.
    if (comma < 0)
        return { intFromText (text), 0 };

    return { intFromText (text.substring (0, comma)), intFromText (text.substring (comma + 1)) };
}
} // namespace

HostLink readHostLink (const juce::ValueTree& assFile)
{
    return { readFile (assFile, ids::name).getFullPathName(), { readInt (assFile, ids::x), readInt (assFile, ids::y) } };
}

bool readGuide (BackgroundGuide& guide, const juce::ValueTree& bgImage)
{
    const auto image = readFile (bgImage, ids::file);

    // A missing or non-absolute file returns before setImage is called.
    if (! image.existsAsFile())
        return false;

    guide.setImage (image.getFullPathName());
    auto* item = guide.getStageItem();

    if (item == nullptr)
        return false;

    item->setBounds (readBounds (bgImage, ids::bounds));
    item->positionFromValueTree (bgImage.getChildWithName (ids::position));
    return true;
}

void readScreens (StageModel& model, const juce::ValueTree& arenaScreens)
{
    // Every child of "arenaScreens" is taken as a screen, and every child of a screen as a slice,
    // with no check of their types.
    for (const auto& screenTree : arenaScreens)
    {
        auto screen = std::make_unique<ArenaScreen>();
        screen->uniqueId = readInt64 (screenTree, ids::uniqueId);
        screen->name = readString (screenTree, ids::name);
        screen->enabled = readBool (screenTree, ids::enabled);

        for (const auto& sliceTree : screenTree)
        {
            auto slice = std::make_unique<ArenaSlice>();
            slice->name = readString (sliceTree, ids::name);
            slice->uniqueId = readInt64 (sliceTree, ids::uniqueId);

            for (const auto& points : sliceTree)
            {
                // Only "points" children carry coordinates; other children, such as the "position"
                // subtree, are skipped here.
                if (! points.hasType (ids::points))
                    continue;

                const auto listName = points[ids::name].toString();
                juce::Array<juce::Point<float>>* target = nullptr;

                // The "path" list holds the input points and the slice's rotation; a list of any
                // other name leaves target null and is ignored. Lists are appended, so a second
                // "path" list adds its points after the first's, and its rotation replaces the
                // earlier one.
                if (listName == ids::path.toString())
                {
                    slice->rotation = (float) readDouble (points, ids::rotation);
                    target = &slice->inputPoints;
                }
                else if (listName == ids::outputPoints.toString())
                {
                    target = &slice->outputPoints;
                }

                if (target != nullptr)
                    for (const auto& point : points)
                        target->add ({ (float) readDouble (point, ids::x), (float) readDouble (point, ids::y) });
            }

            // The item is used without a null check, so this relies on createStageItem having made
            // it.
            slice->createStageItem();
            auto* item = slice->getStageItem();
            item->positionFromValueTree (sliceTree.getChildWithName (ids::position));
            item->hidden = ! screen->enabled;
            item->setVisible (screen->enabled);
            // The unique_ptr owns the slice until this release hands it to the screen's list, and
            // the screen likewise below.
            screen->slices.add (slice.release());
        }

        model.screens.add (screen.release());
    }
}

void readLooks (StageModel& model, const juce::ValueTree& looks)
{
    for (const auto& lookTree : looks)
    {
        if (! lookTree.hasType (ids::look))
            continue;

        const auto focalsTree = lookTree.getChildWithName (ids::focals);
        auto resolution = Look::boundedResolution ({ readInt (lookTree, ids::x), readInt (lookTree, ids::y) });

        // The look's focals take its resolution as their size: with a side
        // of 0 (only an edited file holds one) they would have none, and the
        // next store would leave them out. That side is the default one.
        if (focalsTree.getNumChildren() > 0 && ! Look::isUsableResolution (resolution))
            resolution = { resolution.x > 0 ? resolution.x : 1920, resolution.y > 0 ? resolution.y : 1080 };

        auto* look = model.addLook (resolution);

        for (const auto& focalTree : focalsTree)
        {
            // The focal is created raw and passes to the look at addFocal.
            auto* focal = new FocalSlice();
            focal->distribution = readInt (focalTree, ids::distribution);
            focal->flip = readInt (focalTree, ids::flip);
            focal->extend = readInt (focalTree, ids::extend);
            focal->cover = readInt (focalTree, ids::cover);
            focal->uId = readUuid (focalTree, ids::uId);

            // readExcludedIds already drops repeats; addIfNotAlreadyThere also keeps out any id
            // the focal already holds.
            for (auto id : readExcludedIds (focalTree))
                focal->excludedIds.addIfNotAlreadyThere (id);

            // The item is made and placed before the focal joins the look and its coverage is
            // computed against model.screens, then the covered-slice buttons are rebuilt.
            focal->createStageItem();
            focal->getStageItem()->positionFromValueTree (focalTree.getChildWithName (ids::position));
            look->addFocal (focal);
            focal->updateCoverage (model.screens);
            focal->rebuildCoveredButtons();
        }
    }

    // Only pads: if numLooks were 4 and one look was read, three 1920 x 1080 looks are added,
    // while a file with more looks keeps them all.
    while (model.looks.size() < model.numLooks)
        model.addLook ({ 1920, 1080 });
}

void readDocument (StageModel& model, BackgroundGuide* guide, const juce::ValueTree& document)
{
    // An absent "assFile" reads as an invalid tree, whose x and y both read 0.
    model.compositionSize = readHostLink (document.getChildWithName (ids::assFile)).compositionSize;
    model.sliceMemory.readFrom (document.getChildWithName (ids::departedSlices));

    if (guide != nullptr)
        readGuide (*guide, document.getChildWithName (ids::bgImage));

    readScreens (model, document.getChildWithName (ids::arenaScreens));
    readLooks (model, document.getChildWithName (ids::looks));
}

ScreenInfo screenInfoFromTree (const juce::ValueTree& screen)
{
    ScreenInfo info;
    info.uniqueId = int64FromVar (screen[ids::uniqueId]);
    info.name = screen[ids::name].toString();
    info.enabled = boolFromVar (screen[ids::enabled]);
    info.outputRes = readOutputRes (screen[ids::outputRes].toString());

    // Each child of the screen becomes one SliceInfo, in order; a slice that lacks "inputRect",
    // "mask" or "outputPoints" keeps that field's default, orientation included.
    for (const auto& sliceTree : screen)
    {
        SliceInfo slice;
        slice.name = sliceTree[ids::name].toString();
        slice.uniqueId = int64FromVar (sliceTree[ids::uniqueId]);
        slice.enabled = boolFromVar (sliceTree[ids::enabled]);

        if (const auto inputRect = sliceTree.getChildWithName (ids::inputRect); inputRect.isValid())
        {
            slice.inputOrientation = floatFromVar (inputRect[ids::orientation]);
            readTreePoints (inputRect, slice.inputRect);
        }

        if (const auto mask = sliceTree.getChildWithName (ids::mask); mask.isValid())
            readTreePoints (mask, slice.mask);

        if (const auto outputPoints = sliceTree.getChildWithName (ids::outputPoints); outputPoints.isValid())
        {
            slice.outputOrientation = floatFromVar (outputPoints[ids::orientation]);
            readTreePoints (outputPoints, slice.outputContour);
        }

        info.slices.add (slice);
    }

    return info;
}
} // namespace corvadine
