#include "model/BackgroundGuide.h"
#include "model/DocumentReader.h"
#include "model/DocumentText.h"
#include "model/FocalSlice.h"
#include "model/Ids.h"
#include "model/StageModel.h"
#include "stage/StageItem.h"
#include "support/TestSupport.h"
#include "support/model/RandomModels.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvadine;

TEST (ScreenSetupFormat, ReadsOutputResolutionFromASavedScreen)
{
    struct Case { juce::var text; juce::Point<int> expected; };
    const Case cases[] = {
        { "1920", { 1920, 0 } },
        { "1920,1080", { 1920, 1080 } },
        { " 1280 , 720", { 1280, 720 } },
        { "1920,1080,5", { 1920, 1080 } },
        { ",1080", { 0, 1080 } },
        { "wide,high", { 0, 0 } },
        { "", { 0, 0 } },
        { juce::var(), { 0, 0 } },
        { "99999999999,1", { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree screen (ids::screen);
        screen.setProperty (ids::outputRes, c.text, nullptr);
        EXPECT_EQ (screenInfoFromTree (screen).outputRes, c.expected) << c.text.toString();
    }
}

TEST (ScreenSetupFormat, ReadsBackAScreenAsTheDocumentStoresIt)
{
    // Written the way the document keeps a screen: point lists as "points"
    // children, which the screen list does not need.
    juce::ValueTree screen (ids::screen);
    screen.setProperty (ids::name, "Head Projection 1", nullptr);
    screen.setProperty (ids::uniqueId, (juce::int64) 1666869875352LL, nullptr);
    screen.setProperty (ids::enabled, true, nullptr);

    juce::ValueTree slice (ids::slice);
    slice.setProperty (ids::name, "Face Main", nullptr);
    slice.setProperty (ids::uniqueId, (juce::int64) -12, nullptr);
    juce::ValueTree path (ids::points);
    path.setProperty (ids::name, ids::path.toString(), nullptr);
    path.appendChild (juce::ValueTree (ids::point, { { ids::x, 1.0 }, { ids::y, 2.0 } }), nullptr);
    slice.appendChild (path, nullptr);
    screen.appendChild (slice, nullptr);
    screen.appendChild (juce::ValueTree ("anything"), nullptr);

    // Through XML, as it comes back from the document file.
    const auto reread = juce::ValueTree::fromXml (*screen.createXml());

    for (const auto& tree : { screen, reread })
    {
        const auto info = screenInfoFromTree (tree);
        EXPECT_EQ (info.name, "Head Projection 1");
        EXPECT_EQ (info.uniqueId, 1666869875352LL);
        EXPECT_TRUE (info.enabled);
        EXPECT_EQ (info.outputRes, juce::Point<int>());
        ASSERT_EQ (info.slices.size(), 2);
        EXPECT_EQ (info.slices[0].name, "Face Main");
        EXPECT_EQ (info.slices[0].uniqueId, -12);
        EXPECT_FALSE (info.slices[0].enabled);
        EXPECT_EQ (info.slices[0].flip, 0);
        EXPECT_TRUE (info.slices[0].inputRect.isEmpty());
        EXPECT_TRUE (info.slices[0].mask.isEmpty());
        EXPECT_TRUE (info.slices[0].outputContour.isEmpty());
        EXPECT_TRUE (info.slices[0].outputRect.isEmpty());
        EXPECT_EQ (info.slices[1].name, "");
    }

    const auto missing = screenInfoFromTree (juce::ValueTree (ids::screen));
    EXPECT_FALSE (missing.enabled);
    EXPECT_EQ (missing.uniqueId, 0);
    EXPECT_TRUE (missing.slices.isEmpty());
}

TEST (ScreenSetupFormat, ReadsPointSubtreesOfASavedSliceWithoutNonFiniteValues)
{
    auto slice = juce::ValueTree (ids::slice, { { ids::enabled, "1" } });
    auto inputRect = juce::ValueTree (ids::inputRect, { { ids::orientation, 0.75 } });
    inputRect.appendChild (juce::ValueTree ("v", { { ids::x, 1.0 }, { ids::y, "2" } }), nullptr);
    inputRect.appendChild (juce::ValueTree ("whatever", { { ids::x, std::numeric_limits<double>::quiet_NaN() }, { ids::y, "inf" } }), nullptr);
    slice.appendChild (inputRect, nullptr);

    auto mask = juce::ValueTree (ids::mask);
    mask.appendChild (juce::ValueTree (ids::point, { { ids::x, 5 } }), nullptr);
    slice.appendChild (mask, nullptr);

    auto output = juce::ValueTree (ids::outputPoints, { { ids::orientation, "nan" } });
    output.appendChild (juce::ValueTree (ids::point, { { ids::x, 7 }, { ids::y, 1.0e300 } }), nullptr);
    slice.appendChild (output, nullptr);

    auto screen = juce::ValueTree (ids::screen);
    screen.appendChild (slice, nullptr);

    const auto info = screenInfoFromTree (screen);
    ASSERT_EQ (info.slices.size(), 1);
    const auto& read = info.slices[0];
    EXPECT_TRUE (read.enabled);
    EXPECT_FLOAT_EQ (read.inputOrientation, 0.75f);
    EXPECT_EQ (read.inputRect, test::pointList ({ { 1, 2 }, { 0, 0 } }));
    EXPECT_EQ (read.mask, test::pointList ({ { 5, 0 } }));
    EXPECT_EQ (read.outputOrientation, 0.0f);
    EXPECT_EQ (read.outputContour, test::pointList ({ { 7, 0 } }));
    EXPECT_TRUE (read.outputRect.isEmpty());
}

namespace
{
// The document as the controller's store leaves it, as text: the guide
// picture, the slices remembered, the screens, the link to the host's
// setup, the looks.
std::string storedText (StageModel& model, BackgroundGuide* guide)
{
    juce::ValueTree document (ids::Corvadine);
    document.setProperty (ids::version, "0.9.9", nullptr);

    if (guide != nullptr)
        document.appendChild (guide->toValueTree(), nullptr);

    // (A store puts the memory in only when it changed since it was read:
    // into a fresh document it goes whole.)
    if (! model.sliceMemory.getEntries().empty())
        document.appendChild (model.sliceMemory.toValueTree(), nullptr);

    model.storeArenaScreensTree (document);
    document.appendChild (juce::ValueTree (ids::assFile, { { ids::name, "/home/show/Documents/Resolume Arena/Preferences/AdvancedOutput.xml" },
                                                          { ids::x, model.compositionSize.x },
                                                          { ids::y, model.compositionSize.y } }),
                          nullptr);
    model.storeLooksTree (document);
    return documentToText (document);
}

// A model (and its guide) brought to what a load makes of its document:
// every placement the one its own text gives, every look of focals at a
// usable resolution, sixteen looks.
void bringToLoadedState (StageModel& model, BackgroundGuide* guide)
{
    auto items = model.collectStageItems();

    if (guide != nullptr)
        items.add (guide->getStageItem());

    for (auto* item : items)
        if (item != nullptr)
            if (const auto fromText = item->placementFromOwnText())
                item->takePlacementFromOwnText (*fromText);

    for (auto* look : model.looks)
        if (! look->focals.isEmpty() && ! Look::isUsableResolution (look->resolution))
        {
            look->resolution = { look->resolution.x > 0 ? look->resolution.x : 1920, look->resolution.y > 0 ? look->resolution.y : 1080 };

            for (auto* focal : look->focals)
                focal->setResolution (look->resolution);
        }

    while (model.looks.size() < model.numLooks)
        model.addLook ({ 1920, 1080 });
}

// A model (and a guide) as a load makes them from the text of a file.
struct ReadBack
{
    std::unique_ptr<StageModel> model = std::make_unique<StageModel>();
    std::unique_ptr<BackgroundGuide> guide;
};

ReadBack readBack (const std::string& text, bool withGuide)
{
    ReadBack read;

    if (withGuide)
    {
        read.guide = std::make_unique<BackgroundGuide>();
        read.guide->createStageItem();
    }

    const auto xml = parseXmlSafely (juce::String::fromUTF8 (text.data(), (int) text.size()));
    EXPECT_NE (xml, nullptr);

    if (xml != nullptr)
        readDocument (*read.model, read.guide.get(), juce::ValueTree::fromXml (*xml));

    return read;
}
} // namespace

// A document read into a model and written again is the same text, byte for
// byte: everything the model writes comes back from the file as it was. The
// documents are those of random models after random edits (relinks that
// leave slices remembered among them), most with a guide picture, brought to
// what a file holds (placements at the digits of their text, sixteen looks).
TEST (DocumentReader, ADocumentReadIntoAModelIsWrittenAgainByteForByte)
{
    const auto picture = test::testHome().getChildFile ("guide.png");
    {
        juce::Image image (juce::Image::RGB, 64, 48, true);
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    }

    juce::Random random (20240531);
    int withMemory = 0, withGuide = 0, focals = 0;

    for (int run = 0; run < 12; ++run)
    {
        auto model = test::randomModel (random, 1 + random.nextInt (3), 1 + random.nextInt (10), 1 + random.nextInt (4), random.nextInt (4));
        juce::StringArray edits;

        // Every other model is relinked without one of its slices, which
        // the model then remembers.
        if (run % 2 == 0)
        {
            juce::Array<ScreenInfo> infos;

            for (auto* screen : model->screens)
                infos.add ({ screen->uniqueId, screen->name, screen->sliceInfos, screen->enabled, screen->outputRes });

            for (auto& info : infos)
                if (! info.slices.isEmpty())
                {
                    info.slices.remove (0);
                    break;
                }

            model->mergeScreens (infos);
            edits.add ("a slice gone");
        }

        for (int e = random.nextInt (8); e > 0; --e)
            edits.add (test::randomEdit (*model, random));

        std::unique_ptr<BackgroundGuide> guide;

        if (run % 4 != 0)
        {
            guide = std::make_unique<BackgroundGuide>();
            guide->createStageItem();
            ASSERT_TRUE (guide->setImage (picture.getFullPathName()));
            auto* item = guide->getStageItem();
            item->setBounds (item->getBounds().translated (random.nextInt (200) - 100, random.nextInt (200) - 100));
            item->setPlacement (juce::AffineTransform::rotation (random.nextFloat() - 0.5f)
                                    .scaled (0.5f + random.nextFloat())
                                    .translated (49000.0f + 2000.0f * random.nextFloat(), 4000.0f + 1000.0f * random.nextFloat()));
        }

        bringToLoadedState (*model, guide.get());
        const auto context = "run " + juce::String (run) + ": " + edits.joinIntoString (", ");
        const auto text = storedText (*model, guide.get());

        const auto first = readBack (text, guide != nullptr);
        ASSERT_EQ (storedText (*first.model, first.guide.get()), text) << context;

        // And again from the model read.
        const auto second = readBack (storedText (*first.model, first.guide.get()), guide != nullptr);
        ASSERT_EQ (storedText (*second.model, second.guide.get()), text) << context;

        ASSERT_EQ (second.model->looks.size(), second.model->numLooks) << context;
        withMemory += ! second.model->sliceMemory.getEntries().empty() ? 1 : 0;
        withGuide += text.find ("<bgImage file=\"" + picture.getFullPathName().toStdString()) != std::string::npos ? 1 : 0;

        for (auto* look : second.model->looks)
            focals += look->focals.size();
    }

    // The documents held what the reader reads.
    EXPECT_GT (withMemory, 0);
    EXPECT_GT (withGuide, 0);
    EXPECT_GT (focals, 10);
}
