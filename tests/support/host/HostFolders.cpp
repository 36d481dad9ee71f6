/*
 * Writes a host's setup files and folders into the test's documents folder. screenSetupText
 * streams fixture screens straight into XML text. hostSetupText builds a juce::XmlElement from
 * full host records so that every field round-trips. HostFolder names a version's setup, config
 * and preset files and writes them, and ageFile backdates a file's modification time.
 * installHostSamples and makeBundle lay real or fake host files into that folder.
 */
#include "support/host/HostFolders.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace corvadine::test
{
juce::String screenSetupText (const std::vector<FixtureScreen>& screens, juce::Point<int> composition)
{
    // A stream, not a string: appending to a juce::String copies it, which
    // takes minutes for setups of thousands of slices.
    juce::MemoryOutputStream text;
    // The composition size element is always written, whatever size is passed.
    text << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         << "<ScreenSetup name=\"ScreenSetup\">\n"
         << "  <versionInfo name=\"Resolume Arena\" majorVersion=\"7\" minorVersion=\"13\"/>\n"
         << "  <CurrentCompositionTextureSize width=\"" << composition.x << "\" height=\"" << composition.y << "\"/>\n"
         << "  <screens>\n";

    for (const auto& screen : screens)
    {
        // Each screen's Hidden param is written from the fixture's hidden flag as 1 or 0.
        text << "    <Screen name=\"" << screen.name << "\" uniqueId=\"" << screen.uniqueId << "\">\n"
             << "      <Params name=\"Params\"><Param name=\"Hidden\" T=\"BOOL\" default=\"0\" value=\""
             << (screen.hidden ? 1 : 0) << "\"/></Params>\n"
             << "      <layers>\n";

        for (const auto& slice : screen.slices)
        {
            // Both rectangles get the same four corners in the same order: top-left, top-right,
            // bottom-right, bottom-left. For {100, 100, 100, 50} they are (100,100), (200,100),
            // (200,150), (100,150).
            const auto r = slice.input;
            text << "        <Slice uniqueId=\"" << slice.uniqueId << "\"><Params name=\"Common\"><Param name=\"Name\" value=\""
                 << slice.name << "\"/></Params>"
                 << "<InputRect orientation=\"0\"><v x=\"" << r.getX() << "\" y=\"" << r.getY() << "\"/><v x=\"" << r.getRight()
                 << "\" y=\"" << r.getY() << "\"/><v x=\"" << r.getRight() << "\" y=\"" << r.getBottom() << "\"/><v x=\""
                 << r.getX() << "\" y=\"" << r.getBottom() << "\"/></InputRect>"
                 << "<OutputRect orientation=\"0\"><v x=\"" << r.getX() << "\" y=\"" << r.getY() << "\"/><v x=\"" << r.getRight()
                 << "\" y=\"" << r.getY() << "\"/><v x=\"" << r.getRight() << "\" y=\"" << r.getBottom() << "\"/><v x=\""
                 << r.getX() << "\" y=\"" << r.getBottom() << "\"/></OutputRect>"
                 << "</Slice>\n";
        }

        text << "      </layers>\n    </Screen>\n";
    }

    text << "  </screens>\n</ScreenSetup>\n";
    return text.toString();
}

namespace
{
// Adds one Param child with name and value attributes, the shape both the screen's and the slice's
// params use.
void addParam (juce::XmlElement& params, const char* name, const juce::String& value)
{
    auto* param = params.createNewChildElement ("Param");
    param->setAttribute ("name", name);
    param->setAttribute ("value", value);
}

// At a double's full precision: the text reads back as the same float.
juce::String numberText (float v)
{
    return juce::String ((double) v);
}

// Writes one "v" child per point, in array order, so the host's point order is kept.
void addPoints (juce::XmlElement& parent, const juce::Array<juce::Point<float>>& points)
{
    for (auto p : points)
    {
        auto* v = parent.createNewChildElement ("v");
        v->setAttribute ("x", numberText (p.x));
        v->setAttribute ("y", numberText (p.y));
    }
}
} // namespace

// Unlike screenSetupText, this builds a tree and serialises it once with toString at the end.
juce::String hostSetupText (const juce::Array<ScreenInfo>& screens, juce::Point<int> composition)
{
    juce::XmlElement setup ("ScreenSetup");
    setup.setAttribute ("name", "ScreenSetup");
    auto* size = setup.createNewChildElement ("CurrentCompositionTextureSize");
    size->setAttribute ("width", composition.x);
    size->setAttribute ("height", composition.y);
    auto* screensElement = setup.createNewChildElement ("screens");

    for (const auto& screen : screens)
    {
        auto* screenElement = screensElement->createNewChildElement ("Screen");
        screenElement->setAttribute ("name", screen.name);
        screenElement->setAttribute ("uniqueId", juce::String (screen.uniqueId));
        auto* params = screenElement->createNewChildElement ("Params");
        params->setAttribute ("name", "Params");
        // Hidden is the inverse of enabled: an enabled screen writes "0".
        addParam (*params, "Hidden", screen.enabled ? "0" : "1");
        auto* layers = screenElement->createNewChildElement ("layers");

        for (const auto& slice : screen.slices)
        {
            auto* sliceElement = layers->createNewChildElement ("Slice");
            sliceElement->setAttribute ("uniqueId", juce::String (slice.uniqueId));
            auto* common = sliceElement->createNewChildElement ("Params");
            common->setAttribute ("name", "Common");
            addParam (*common, "Name", slice.name);
            addParam (*common, "Enabled", slice.enabled ? "1" : "0");
            auto* output = sliceElement->createNewChildElement ("Params");
            output->setAttribute ("name", "Output");
            addParam (*output, "Flip", juce::String (slice.flip));

            auto* input = sliceElement->createNewChildElement ("InputRect");
            input->setAttribute ("orientation", numberText (slice.inputOrientation));
            addPoints (*input, slice.inputRect);
            auto* outputRect = sliceElement->createNewChildElement ("OutputRect");
            outputRect->setAttribute ("orientation", numberText (slice.outputOrientation));
            addPoints (*outputRect, slice.outputRect);

            // Contours are written only when they have points, each nested as InputContour or
            // OutputContour holding a "points" element, so slices without them carry neither
            // element.
            if (! slice.mask.isEmpty())
                addPoints (*sliceElement->createNewChildElement ("InputContour")->createNewChildElement ("points"), slice.mask);

            if (! slice.outputContour.isEmpty())
                addPoints (*sliceElement->createNewChildElement ("OutputContour")->createNewChildElement ("points"), slice.outputContour);
        }
    }

    return setup.toString();
}

FixtureScreen rowOfSlices (juce::int64 screenId, int count, juce::int64 firstId)
{
    // The screen's name is derived from its id, so screen 3 is named "Screen 3".
    FixtureScreen screen { screenId, "Screen " + juce::String (screenId), {} };

    // Example: count 3 and firstId 100 give ids 100, 101 and 102, named "Slice 1" to "Slice 3", at
    // x 100, 220 and 340, which leaves 20-pixel gaps; all are at y 100 and sized 100 x 50.
    for (int i = 0; i < count; ++i)
        screen.slices.push_back ({ firstId + i, "Slice " + juce::String (i + 1), { 100 + i * 120, 100, 100, 50 } });

    return screen;
}

HostFolder::HostFolder (int hostVersion)
    : version (hostVersion),
      folder (arenaFolderForVersion (hostVersion))
{
    // documentsFolder() is called for its effect and its result is dropped before the version
    // folder is created; installHostSamples does the same before copying.
    documentsFolder();
    folder.createDirectory();
}

juce::File HostFolder::setupFile() const
{
    return folder.getChildFile ("Preferences/AdvancedOutput.xml");
}

juce::File HostFolder::config() const
{
    return folder.getChildFile ("Preferences/config.xml");
}

juce::File HostFolder::preset (const juce::String& name) const
{
    return folder.getChildFile ("Presets/Advanced Output/" + name + ".xml");
}

void HostFolder::writeSetup (const juce::String& text, int ageMs) const
{
    writeTextFile (setupFile(), text);

    // Zero or a negative age leaves the time the write gave the file.
    if (ageMs > 0)
        ageFile (setupFile(), ageMs);
}

void HostFolder::writePreset (const juce::String& name, const juce::String& text) const
{
    writeTextFile (preset (name), text);
}

bool installHostSamples()
{
    const auto samples = hostSamplesFolder().getChildFile ("Resolume Arena");

    // Returns false when the samples folder is missing, without touching the target; otherwise it
    // returns copyDirectoryTo's result.
    if (! samples.isDirectory())
        return false;

    const auto target = arenaFolderForVersion (7);
    documentsFolder();
    return samples.copyDirectoryTo (target);
}

void ageFile (const juce::File& file, int ageMs)
{
    // Both the access and modification times get the same instant. Example: when = 5250 ms gives
    // tv_sec 5 and tv_nsec 250,000,000.
    const auto when = juce::Time::currentTimeMillis() - ageMs;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t) (when / 1000);
    times[0].tv_nsec = times[1].tv_nsec = (long) (when % 1000) * 1000000L;
    ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
}

juce::File makeBundle (const juce::File& folder, const juce::String& name, const juce::String& marker)
{
    auto bundle = folder.getChildFile (name + ".bundle");
    // With an empty marker the plist holds the bundle's name instead.
    writeTextFile (bundle.getChildFile ("Contents/Info.plist"), marker.isEmpty() ? name : marker);
    writeTextFile (bundle.getChildFile ("Contents/MacOS/" + name), "executable");
    return bundle;
}
} // namespace corvadine::test
