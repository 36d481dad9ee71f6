#include "host/ScreenSetupFile.h"

#include "host/CompositionSize.h"
#include "host/ContourCurves.h"
#include "host/ScreenSetupFormat.h"
#include "util/NumberText.h"
#include "util/ParallelWork.h"
#include "util/XmlParsing.h"
#include "util/XmlText.h"
#include "util/XmlTree.h"

#include <atomic>
#include <functional>
#include <optional>
#include <cstring>
#include <thread>

namespace corvadine
{
namespace
{
using Index = XmlTree::Index;
using PointList = juce::Array<juce::Point<float>>;

// Every tag the reader below looks for, at any level. An element of any
// other tag is never found, nor is anything inside it (the host's parameter
// ranges, warpers, effects), so the tree does not hold them.
bool isTagTheSetupReaderLooksFor (std::string_view tag)
{
    static const char* const tags[] = { "v", "Param", "Params", "InputRect", "OutputRect", "points", "Slice", "Polygon",
                                         "DmxSlice", "InputContour", "OutputContour", "SliceMask", "ShapeObject", "Shape",
                                         "Contour", "segments", "layers", "Screen", "DmxScreen", "screens", "ScreenSetup",
                                         "CurrentCompositionTextureSize" };

    for (auto* candidate : tags)
        if (XmlTree::tagsMatch (tag, candidate))
            return true;

    return false;
}

// The screen setup's vocabulary read from the light tree, rule for rule as
// parseScreens and relinkCompositionSize read it from a juce::XmlElement.
class SetupReader
{
public:
    explicit SetupReader (const XmlTree& treeToRead) : tree (treeToRead) {}

    Index findScreenSetupElement (Index root) const
    {
        if (tree.tagMatches (root, "ScreenSetup"))
            return root;

        return tree.findChild (root, "ScreenSetup");
    }

    juce::Point<int> relinkCompositionSize (Index setup) const
    {
        const auto size = tree.findChild (setup, "CurrentCompositionTextureSize");

        if (size == XmlTree::none)
            return { 1920, 1080 };

        return { positiveOr (size, "width", 1920), positiveOr (size, "height", 1080) };
    }

    juce::Array<ScreenInfo> parseScreens (Index setup) const
    {
        juce::Array<ScreenInfo> screens;
        const auto screensElement = tree.findChild (setup, "screens");

        if (screensElement == XmlTree::none)
            return screens;

        std::vector<Index> elements;

        for (auto child = tree.firstChild (screensElement); child != XmlTree::none; child = tree.nextSibling (child))
            if (tree.tagMatches (child, "Screen") || tree.tagMatches (child, "DmxScreen"))
                elements.push_back (child);

        // The tree is only read: a large setup's screens are read on a few
        // threads at once.
        std::vector<ScreenInfo> read (elements.size());

        doInParallel (elements.size(), 8, [&] (size_t begin, size_t end)
        {
            for (auto i = begin; i < end; ++i)
                read[i] = readScreen (elements[i]);
        });

        screens.ensureStorageAllocated ((int) read.size());

        for (auto& screen : read)
            screens.add (std::move (screen));

        return screens;
    }

private:
    // Calls f with the value as a terminated text, which the number readers take.
    template <typename Function>
    static auto withTerminatedText (std::string_view value, Function&& f)
    {
        char buffer[128];

        if (value.size() < sizeof (buffer))
        {
            if (! value.empty())
                std::memcpy (buffer, value.data(), value.size());

            buffer[value.size()] = 0;
            return f (juce::StringRef (buffer));
        }

        const std::string copy (value);
        return f (juce::StringRef (copy.c_str()));
    }

    static int intOf (std::string_view value)
    {
        return withTerminatedText (value, [] (juce::StringRef text) { return intFromText (text); });
    }

    static juce::int64 int64Of (std::string_view value)
    {
        return withTerminatedText (value, [] (juce::StringRef text) { return int64FromText (text); });
    }

    static float numberOf (std::string_view value)
    {
        return withTerminatedText (value, [] (juce::StringRef text) { return floatFromText (text); });
    }

    static juce::String stringOf (std::string_view value)
    {
        return juce::String::fromUTF8 (value.data(), (int) value.size());
    }

    // The attribute's value, or the given text when the element has none.
    std::string_view attributeOr (Index element, std::string_view name, std::string_view fallback = {}) const
    {
        std::string_view value;
        return tree.attribute (element, name, value) ? value : fallback;
    }

    int positiveOr (Index element, std::string_view name, int fallback) const
    {
        std::string_view value;

        if (! tree.attribute (element, name, value))
            return fallback;

        const auto number = intOf (value);
        return number > 0 ? number : fallback;
    }

    Index followFirstChildren (Index start, std::initializer_list<const char*> path) const
    {
        auto element = start;

        for (auto* tag : path)
        {
            element = tree.findChild (element, tag);

            if (element == XmlTree::none)
                return XmlTree::none;
        }

        return element;
    }

    void readPoints (Index container, PointList& points) const
    {
        if (container == XmlTree::none)
            return;

        for (auto v = tree.firstChild (container); v != XmlTree::none; v = tree.nextSibling (v))
            if (tree.tagMatches (v, "v"))
                points.add ({ numberOf (attributeOr (v, "x")), numberOf (attributeOr (v, "y")) });
    }

    // A contour's points, along its curves when its "segments" name any:
    // the same function as the element road's, on the same text.
    void readContour (Index contour, PointList& points) const
    {
        if (contour == XmlTree::none)
            return;

        const auto firstPoint = points.size();
        readPoints (tree.findChild (contour, "points"), points);

        if (const auto segments = tree.findChild (contour, "segments"); segments != XmlTree::none)
        {
            std::string buffer;
            flattenContourCurves (points, firstPoint, tree.allSubText (segments, buffer));
        }
    }

    void readParams (Index sliceElement, SliceInfo& slice) const
    {
        for (auto params = tree.firstChild (sliceElement); params != XmlTree::none; params = tree.nextSibling (params))
        {
            if (! tree.tagMatches (params, "Params"))
                continue;

            const auto group = attributeOr (params, "name");
            const auto common = group == "Common";

            if (! common && group != "Output")
                continue;

            for (auto param = tree.firstChild (params); param != XmlTree::none; param = tree.nextSibling (param))
            {
                if (! tree.tagMatches (param, "Param"))
                    continue;

                const auto name = attributeOr (param, "name");

                if (common && name == "Name")
                    slice.name = stringOf (attributeOr (param, "value", "Slice"));
                else if (common && name == "Enabled")
                    slice.enabled = intOf (attributeOr (param, "value", "1")) != 0;
                else if (! common && name == "Flip")
                    slice.flip = intOf (attributeOr (param, "value"));
            }
        }
    }

    SliceInfo readSlice (Index sliceElement) const
    {
        SliceInfo slice;
        slice.uniqueId = int64Of (attributeOr (sliceElement, "uniqueId"));
        readParams (sliceElement, slice);

        if (const auto inputRect = tree.findChild (sliceElement, "InputRect"); inputRect != XmlTree::none)
        {
            slice.inputOrientation = numberOf (attributeOr (inputRect, "orientation"));
            readPoints (inputRect, slice.inputRect);
        }

        if (const auto outputRect = tree.findChild (sliceElement, "OutputRect"); outputRect != XmlTree::none)
        {
            slice.outputOrientation = numberOf (attributeOr (outputRect, "orientation"));
            readPoints (outputRect, slice.outputRect);
        }

        readContour (followFirstChildren (sliceElement, { "SliceMask", "ShapeObject", "Shape", "Contour" }), slice.mask);
        readContour (tree.findChild (sliceElement, "InputContour"), slice.mask);
        readContour (tree.findChild (sliceElement, "OutputContour"), slice.outputContour);
        return slice;
    }

    ScreenInfo readScreen (Index screenElement) const
    {
        ScreenInfo screen;
        screen.name = stringOf (attributeOr (screenElement, "name"));
        screen.uniqueId = int64Of (attributeOr (screenElement, "uniqueId"));

        // Only the screen's first "Params" holds its own settings.
        if (const auto params = tree.findChild (screenElement, "Params"); params != XmlTree::none)
            for (auto param = tree.firstChild (params); param != XmlTree::none; param = tree.nextSibling (param))
                if (tree.tagMatches (param, "Param") && attributeOr (param, "name") == "Hidden")
                    screen.enabled = intOf (attributeOr (param, "value")) == 0;

        if (const auto layers = tree.findChild (screenElement, "layers"); layers != XmlTree::none)
            for (auto layer = tree.firstChild (layers); layer != XmlTree::none; layer = tree.nextSibling (layer))
                if (tree.tagMatches (layer, "Slice") || tree.tagMatches (layer, "Polygon") || tree.tagMatches (layer, "DmxSlice"))
                    screen.slices.add (readSlice (layer));

        return screen;
    }

    const XmlTree& tree;
};
} // namespace

namespace
{
// From this size on (a setup of some hundred slices) the text is judged and
// parsed at once, on two threads.
constexpr size_t concurrentScanSize = 1 << 20;

// The reading of a finished text. With `bytesAreFinished` given, the text
// is the file's bytes with the line end added, taken for finished on the
// strength of that check, which runs beside the scan and the parse: false
// from it gives nothing back (the caller finishes the bytes and reads again).
std::optional<ScreenSetupFileRead> readScreenSetupTextInto (const std::string& text, XmlTree& tree,
                                                            const std::function<bool()>& bytesAreFinished = {})
{
    ScreenSetupFileRead read;

    // Refused as the guarded parser refuses it, and nothing from a file that
    // the host is still writing. A large text is judged on a thread of its
    // own while it is parsed here (they take about as long): the parse is
    // given up as soon as the text is refused, and its tree is taken only
    // when the text is safe and whole, so the outcome is that of judging
    // first and parsing after.
    XmlScan scan;
    bool parsed = false;

    if (text.size() < concurrentScanSize && ! bytesAreFinished)
    {
        scan = scanXml (text.c_str());
        parsed = scan.safe && scan.whole && tree.parse (text, isTagTheSetupReaderLooksFor);
    }
    else
    {
        std::atomic<bool> refused { false };
        bool finished = true;
        std::thread judge ([&text, &scan, &refused]
        {
            scan = scanXml (text.c_str());

            if (! scan.safe || ! scan.whole)
                refused.store (true, std::memory_order_relaxed);
        });

        std::thread check;

        if (bytesAreFinished)
            check = std::thread ([&bytesAreFinished, &finished, &refused]
            {
                finished = bytesAreFinished();

                if (! finished)
                    refused.store (true, std::memory_order_relaxed);
            });

        parsed = tree.parse (text, isTagTheSetupReaderLooksFor, &refused);
        judge.join();

        if (check.joinable())
            check.join();

        if (! finished)
            return {};
    }

    if (! scan.safe || ! scan.whole || ! parsed)
        return read;

    read.parsed = true;

    if (std::string_view preset; tree.attribute (tree.root(), "presetFile", preset))
        read.presetFile = juce::String::fromUTF8 (preset.data(), (int) preset.size());

    const SetupReader reader (tree);
    const auto setup = reader.findScreenSetupElement (tree.root());

    if (setup == XmlTree::none)
        return read;

    read.hasSetupElement = true;
    read.compositionSize = reader.relinkCompositionSize (setup);
    read.screens = reader.parseScreens (setup);
    return read;
}
} // namespace

ScreenSetupFileRead readScreenSetupText (const std::string& text)
{
    XmlTree tree;
    return *readScreenSetupTextInto (text, tree);
}

ScreenSetupFileRead readScreenSetupBytes (const void* data, size_t size)
{
    auto text = xmlTextFromBytes (data, size);
    finishXmlText (text);
    return readScreenSetupText (text);
}

ScreenSetupFileRead readWholeScreenSetupFile (const juce::File& file)
{
    ScreenSetupReadBuffers buffers;
    return readWholeScreenSetupFile (file, buffers);
}

ScreenSetupFileRead readWholeScreenSetupFile (const juce::File& file, ScreenSetupReadBuffers& buffers)
{
    if (! file.existsAsFile())
        return {};

    const auto size = file.getSize();

    if (size > largestScreenSetupFile)
        return {};

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    // Read straight into the text the parser takes, with room for the line
    // end it adds: a large file is copied once.
    auto& text = buffers.text;
    text.clear();
    text.reserve ((size_t) size + 2);
    text.resize ((size_t) size);

    if (size > 0 && stream.read (text.data(), (int) size) != (int) size)
        return {};

    // Grown meanwhile: the host is still writing it.
    char more = 0;

    if (stream.read (&more, 1) > 0 || file.getSize() != size)
        return {};

    // Whether it is all there is told from the decoded text. A host file
    // needs nothing but the line end that finishes it, and a large one is
    // read so while a thread of its own makes sure of that.
    if (text.size() >= concurrentScanSize)
    {
        const auto bytes = text.size();
        text += '\n';

        if (auto read = readScreenSetupTextInto (text, buffers.tree, [&text, bytes] { return isFinishedButForItsEnd (text.data(), bytes); }))
            return std::move (*read);

        text.resize (bytes);
    }

    finishXmlText (text);
    return *readScreenSetupTextInto (text, buffers.tree);
}

ScreenSetupFileRead readScreenSetupFile (const juce::File& file)
{
    std::string text;

    if (! readXmlFileText (file, text))
        return {};

    return readScreenSetupText (text);
}
ScreenSetupFileRead readScreenSetupElement (const juce::XmlElement* root)
{
    ScreenSetupFileRead read;

    if (root == nullptr)
        return read;

    read.parsed = true;
    read.presetFile = root->getStringAttribute ("presetFile");
    auto* setup = findScreenSetupElement (*root);

    if (setup == nullptr)
        return read;

    read.hasSetupElement = true;
    read.compositionSize = relinkCompositionSize (setup);
    read.screens = parseScreens (setup);
    return read;
}

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool samePoints (const PointList& a, const PointList& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (! sameBits (a[i].x, b[i].x) || ! sameBits (a[i].y, b[i].y))
            return false;

    return true;
}

juce::String sliceDifference (const SliceInfo& a, const SliceInfo& b)
{
    if (a.name != b.name) return "name \"" + a.name + "\" against \"" + b.name + "\"";
    if (a.uniqueId != b.uniqueId) return "uniqueId " + juce::String (a.uniqueId) + " against " + juce::String (b.uniqueId);
    if (a.enabled != b.enabled) return "enabled";
    if (a.flip != b.flip) return "flip";
    if (! samePoints (a.inputRect, b.inputRect)) return "inputRect";
    if (! sameBits (a.inputOrientation, b.inputOrientation)) return "inputOrientation";
    if (! samePoints (a.mask, b.mask)) return "mask";
    if (! samePoints (a.outputRect, b.outputRect)) return "outputRect";
    if (! sameBits (a.outputOrientation, b.outputOrientation)) return "outputOrientation";
    if (! samePoints (a.outputContour, b.outputContour)) return "outputContour";
    return {};
}

juce::String screenDifference (const ScreenInfo& a, const ScreenInfo& b)
{
    if (a.uniqueId != b.uniqueId) return "uniqueId " + juce::String (a.uniqueId) + " against " + juce::String (b.uniqueId);
    if (a.name != b.name) return "name \"" + a.name + "\" against \"" + b.name + "\"";
    if (a.enabled != b.enabled) return "enabled";
    if (a.outputRes != b.outputRes) return "outputRes";
    if (a.slices.size() != b.slices.size()) return "slice count " + juce::String (a.slices.size()) + " against " + juce::String (b.slices.size());

    for (int i = 0; i < a.slices.size(); ++i)
        if (const auto difference = sliceDifference (a.slices.getReference (i), b.slices.getReference (i)); difference.isNotEmpty())
            return "slice " + juce::String (i) + ": " + difference;

    return {};
}
} // namespace

bool sameScreenSetupRead (const ScreenSetupFileRead& a, const ScreenSetupFileRead& b, juce::String& difference)
{
    difference.clear();

    if (a.parsed != b.parsed)
        difference = "parsed " + juce::String (a.parsed ? "true" : "false") + " against " + (b.parsed ? "true" : "false");
    else if (a.hasSetupElement != b.hasSetupElement)
        difference = "hasSetupElement";
    else if (a.presetFile != b.presetFile)
        difference = "presetFile \"" + a.presetFile + "\" against \"" + b.presetFile + "\"";
    else if (a.compositionSize != b.compositionSize)
        difference = "compositionSize " + a.compositionSize.toString() + " against " + b.compositionSize.toString();
    else if (a.screens.size() != b.screens.size())
        difference = "screen count " + juce::String (a.screens.size()) + " against " + juce::String (b.screens.size());
    else
        for (int i = 0; i < a.screens.size() && difference.isEmpty(); ++i)
            if (const auto d = screenDifference (a.screens.getReference (i), b.screens.getReference (i)); d.isNotEmpty())
                difference = "screen " + juce::String (i) + ": " + d;

    return difference.isEmpty();
}
} // namespace corvadine
