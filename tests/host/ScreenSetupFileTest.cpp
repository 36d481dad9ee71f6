/*
 * Checks that the light screen-setup readers, readScreenSetupBytes, readScreenSetupFile and
 * readWholeScreenSetupFile, give the same ScreenSetupFileRead as the reference road, which parses
 * with parseXmlBytesSafely or parseXmlFileSafely and hands the element to readScreenSetupElement.
 * sameScreenSetupRead compares two reads and fills a difference string that each failing
 * expectation prints. The inputs range from hand-written odd texts, through every prefix and
 * single-character edit of ordinarySetup, to the fuzz corpus and the real host files when that
 * folder exists. Further tests pin concrete values, the default read of unreadable files, reading
 * on another thread, repeated attributes, and the whole-text and size rules of the watched-file
 * reader.
 */
#include "host/ScreenSetupFile.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"
#include "util/XmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace corvadine;

namespace
{
// The reference: the text through JUCE's parser, then the functions on
// juce::XmlElement that a relink composed before the light reader existed.
ScreenSetupFileRead composedRead (const std::string& bytes)
{
    // The element pointer from get() lives only until the end of this full expression, so parsing
    // and reading stay in one statement; whatever pointer the parse yields is passed on unchanged.
    return readScreenSetupElement (parseXmlBytesSafely (bytes.data(), bytes.size()).get());
}

void expectSameAsComposed (const std::string& bytes)
{
    // The reference is read first and the light reader second on the same bytes. On a mismatch
    // only the first 200 bytes of the input are printed, which keeps the output short for large
    // corpus files.
    const auto expected = composedRead (bytes);
    const auto read = readScreenSetupBytes (bytes.data(), bytes.size());
    juce::String difference;
    EXPECT_TRUE (sameScreenSetupRead (read, expected, difference)) << difference << "\n  in: " << bytes.substr (0, 200);
}

// A literal's bytes with the zero bytes inside it.
template <size_t size>
std::string withNul (const char (&bytes)[size])
{
    // size counts the literal's terminating zero, so size - 1 keeps every byte before it,
    // including zero bytes inside it that a const char* constructor would stop at; withNul
    // ("a\0b") has size 4 and gives the three bytes a, zero, b.
    return { bytes, size - 1 };
}

// Gathers many cases into one preset: a declaration and a comment before the root, the setup one
// level below the root, an escaped ampersand and a numeric reference, a single-quoted attribute, a
// point without y, a lowercase polygon whose id has trailing letters, a capital V point,
// point-like text inside CDATA, a DMXSCREEN and an unknown element under screens. The tests below
// read it as two screens, the first holding three slices.
const char* const ordinarySetup = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- written by the host -->
<XmlState name="2 Faces">
  <ScreenSetup name="ScreenSetup">
    <CurrentCompositionTextureSize width="1280" height="720"/>
    <screens>
      <Screen name="Front &amp; back" uniqueId="1666869860661">
        <Params name="Params"><Param name="Hidden" T="BOOL" value="1"/></Params>
        <layers>
          <Slice uniqueId="-12">
            <Params name="Common"><Param name="Name" value="Decke Fl&#xE4;che"/><Param name="Enabled" value="0"/></Params>
            <Params name="Output"><Param name="Flip" value="2"/></Params>
            <InputRect orientation="0.25"><v x="0" y="0"/><v x="10.5" y='20'/><v x="1e3"/></InputRect>
            <OutputRect orientation="-0.5"><v x="1" y="2"/></OutputRect>
            <SliceMask><ShapeObject><Shape><Contour><points><v x="3" y="4"/></points></Contour></Shape></ShapeObject></SliceMask>
            <InputContour closed="1"><points><v x="5" y="6"/></points></InputContour>
            <OutputContour><points><V x="7" y="8"/>text<![CDATA[ <v x="9"/> ]]></points></OutputContour>
          </Slice>
          <polygon uniqueId="12abc"><Params name="Common"><Param name="Name"/></Params></polygon>
          <DmxSlice/>
        </layers>
      </Screen>
      <DMXSCREEN name="Dmx"/>
      <Other name="skipped"/>
    </screens>
  </ScreenSetup>
</XmlState>
)";
} // namespace

// Each text targets one place where a hand-written reader could part from JUCE's parser. Only
// agreement with the reference is asked, so a broken text passes as long as both roads read it the
// same way.
TEST (ScreenSetupFile, ReadsTheSameAsTheComposedFunctionsOnEveryKindOfText)
{
    // The last entries cover a leading byte order mark, a text with a zero byte after every
    // character, the empty text and texts that end inside a tag.
    const std::vector<std::string> texts {
        ordinarySetup,
        "<ScreenSetup/>",
        "<ScreenSetup><screens><Screen/></screens></ScreenSetup>",
        "<Root><Other/><screensetup><CurrentCompositionTextureSize width=\"-5\" height=\"abc\"/></screensetup></Root>",
        "<Root><CurrentCompositionTextureSize width=\"800\"/></Root>",
        // Entities, references and what JUCE makes of broken ones.
        "<ScreenSetup><screens><Screen name=\"a&amp;b&lt;&GT;&quot;&apos;&#x41;&#66;&unknown;c\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"&#x110000;&#xD800;&#1;&#0;&#x;&#;&#12a;&#1234567890123;&#x123456789;\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"&x\" uniqueId=\"1\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"&#x41\"/></screens></ScreenSetup>",
        "<ScreenSetup>&bogus<screens><Screen name=\"a\"/></screens></ScreenSetup>",
        "<ScreenSetup>a &amp; b &unknown; &#1; <screens><Screen name=\"a\"/></screens>tail</ScreenSetup>",
        // Attributes without quotes or "=", repeated, odd names.
        "<ScreenSetup><screens><Screen name=abc uniqueId=\"5\"/><Screen name=\"b\"/></screens></ScreenSetup>",
        "<ScreenSetup a b=\"1\"><screens><Screen/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"a\" name=\"b\" uniqueId=\"1\" uniqueId=\"2\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen Name=\"a\" name = 'b' :x-y.z_=\"1\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"a\"/ ></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"a\" %/></screens></ScreenSetup>",
        // Tags: gaps, closing tags that do not match, several roots, text first.
        "<  ScreenSetup><screens><Screen name=\"a\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens></x><Screen name=\"late\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"a\"></screens></ScreenSetup>",
        "<a/><ScreenSetup/>",
        "junk<ScreenSetup/>",
        "<ScreenSetup><screens><Screen name=\"a\"/></screens>",
        "<ScreenSetup><screens><Screen name=\"a\"/></screens></ScreenSetup><!-- open",
        "<ScreenSetup><!-- open <screens><Screen name=\"a\"/></screens></ScreenSetup>",
        "<ScreenSetup><![CDATA[ open <screens><Screen name=\"a\"/></screens></ScreenSetup>",
        "<?xml version=\"1.0\"<ScreenSetup/>",
        "<?p?><!-- c --><?q?>  <ScreenSetup><screens><Screen name=\"a\"/></screens></ScreenSetup>",
        // Characters beyond ASCII in tags, names and the white space between them.
        "<ScreenSetup><screens><Scr\xc3\xa9" "en name=\"a\"/><Screen name=\"Fl\xc3\xa4" "che \xe2\x82\xac\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen\xc2\xa0name=\"a\"/><Screen\xe2\x80\x83name=\"b\"/><Screen name=\"c\"\xe3\x80\x80uniqueId=\"3\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><\xc5\xbf" "creen name=\"a\"/><\xe2\x84\xaa/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"a\x01\x0b\x0c\x1f\"/>\x0c<Screen name=\"b\"/></screens></ScreenSetup>",
        "<ScreenSetup><screens><Screen name=\"Fl\xe4" "che\" uniqueId=\"\xed\xa0\x80\"/></screens></ScreenSetup>",
        withNul ("<ScreenSetup><screens><Screen name=\"a\0b\"/></screens></ScreenSetup>"),
        "\xef\xbb\xbf<ScreenSetup><screens><Screen name=\"bom\"/></screens></ScreenSetup>",
        withNul ("\xff\xfe<\0S\0c\0r\0e\0e\0n\0S\0e\0t\0u\0p\0/\0>\0"),
        "",
        "<",
        "<ScreenSetup",
    };

    for (const auto& text : texts)
        expectSameAsComposed (text);
}

// Stands for a file the host is still writing and for single-byte damage. For a text of n bytes
// this makes n + 1 prefix reads and 8 × ceil(n / 4) edited reads: seven insertions and one removal
// at each fourth position.
TEST (ScreenSetupFile, ReadsTheSameAsTheComposedFunctionsOnEveryCutAndEditOfASetup)
{
    const std::string setup = ordinarySetup;

    // Every prefix: a file the host is still writing.
    for (size_t length = 0; length <= setup.size(); ++length)
        expectSameAsComposed (setup.substr (0, length));

    // A character that steers the parser, inserted before every fourth
    // character, and every fourth character left out.
    for (size_t position = 0; position < setup.size(); position += 4)
    {
        for (const auto* inserted : { "<", ">", "\"", "&", "/", "=", ";" })
            expectSameAsComposed (setup.substr (0, position) + inserted + setup.substr (position));

        // position is always below the size, so position + 1 is at most the size and substr gets a
        // valid start; at the last byte the tail is empty.
        expectSameAsComposed (setup.substr (0, position) + setup.substr (position + 1));
    }
}

TEST (ScreenSetupFile, ReadsTheSameAsTheComposedFunctionsOnTheFuzzCorpusAndTheRealHostFiles)
{
    // numFiles is checked right after the corpus pass, so host sample files never count toward the
    // minimum. An empty or moved corpus folder then fails the check instead of passing with no
    // comparisons.
    int numFiles = 0;
    const auto compareFilesIn = [&numFiles] (const juce::File& folder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            // ASSERT_TRUE returns only from the lambda, so a file that cannot be loaded ends the
            // pass over that folder while the rest of the test still runs.
            ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
            expectSameAsComposed (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));

            // Each file is also read through the file entry point, whose own loading and decoding
            // are compared with parseXmlFileSafely rather than with the byte road.
            const auto read = readScreenSetupFile (entry.getFile());
            const auto expected = readScreenSetupElement (parseXmlFileSafely (entry.getFile()).get());
            juce::String difference;
            EXPECT_TRUE (sameScreenSetupRead (read, expected, difference)) << difference << " in " << entry.getFile().getFullPathName();
            ++numFiles;
        }
    };

    compareFilesIn (juce::File (CORVADINE_SOURCE_DIR).getChildFile ("fuzz/corpus/screen_setup"));
    EXPECT_GT (numFiles, 5);

    // The real host files are optional; without the folder only the corpus is compared.
    if (test::hostSamplesFolder().isDirectory())
        compareFilesIn (test::hostSamplesFolder());
}

// Pins concrete values that the agreement tests cannot: decoded entities, a 64-bit id, hidden and
// disabled flags, point lists and where the mask's points come from.
TEST (ScreenSetupFile, ReadsTheWatchedFileInOneGo)
{
    const auto folder = test::testHome().getChildFile ("setup");
    const auto preset = folder.getChildFile ("2 Faces.xml");
    test::writeTextFile (preset, juce::String::fromUTF8 (ordinarySetup));

    const auto read = readScreenSetupFile (preset);
    EXPECT_TRUE (read.parsed);
    EXPECT_TRUE (read.hasSetupElement);
    EXPECT_EQ (read.compositionSize, juce::Point<int> (1280, 720));
    ASSERT_EQ (read.screens.size(), 2);

    const auto& front = read.screens.getReference (0);
    EXPECT_EQ (front.name, "Front & back");
    EXPECT_EQ (front.uniqueId, 1666869860661);
    // The screen's Params hold Hidden with value 1, so the screen reads as not enabled.
    EXPECT_FALSE (front.enabled);
    ASSERT_EQ (front.slices.size(), 3);

    const auto& slice = front.slices.getReference (0);
    EXPECT_EQ (slice.name, juce::String::fromUTF8 ("Decke Fl\xc3\xa4" "che"));
    EXPECT_EQ (slice.uniqueId, -12);
    EXPECT_FALSE (slice.enabled);
    EXPECT_EQ (slice.flip, 2);
    // The third point has only x="1e3", so x reads as 1000 and the missing y as 0.
    EXPECT_EQ (slice.inputRect, test::pointList ({ { 0, 0 }, { 10.5f, 20 }, { 1000, 0 } }));
    EXPECT_FLOAT_EQ (slice.inputOrientation, 0.25f);
    EXPECT_EQ (slice.outputRect, test::pointList ({ { 1, 2 } }));
    EXPECT_FLOAT_EQ (slice.outputOrientation, -0.5f);
    // The mask joins the SliceMask contour's point (3, 4) with the InputContour's point (5, 6), in
    // that order.
    EXPECT_EQ (slice.mask, test::pointList ({ { 3, 4 }, { 5, 6 } }));
    // The single point comes from the capital V element, so point tags match regardless of case;
    // the v inside CDATA is text and adds nothing.
    EXPECT_EQ (slice.outputContour, test::pointList ({ { 7, 8 } }));

    // The lowercase polygon counts as a slice; its Name param has no value, so the name falls back
    // to "Slice", and the id "12abc" reads as its leading digits, 12.
    EXPECT_EQ (front.slices.getReference (1).name, "Slice");
    EXPECT_EQ (front.slices.getReference (1).uniqueId, 12);
    // The second screen is the DMXSCREEN element; the Other element under screens is not counted.
    EXPECT_EQ (read.screens.getReference (1).name, "Dmx");

    // The root holding the setup itself, as "AdvancedOutput.xml" does.
    const auto advancedOutput = folder.getChildFile ("AdvancedOutput.xml");
    test::writeTextFile (advancedOutput, "<ScreenSetup><screens><Screen name=\"Only\"/></screens></ScreenSetup>");
    const auto rootRead = readScreenSetupFile (advancedOutput);
    EXPECT_TRUE (rootRead.hasSetupElement);
    // The text has no CurrentCompositionTextureSize, so the composition size keeps its default of
    // 1920 by 1080.
    EXPECT_EQ (rootRead.compositionSize, juce::Point<int> (1920, 1080));
    ASSERT_EQ (rootRead.screens.size(), 1);
    EXPECT_EQ (rootRead.screens.getReference (0).name, "Only");
}

// A missing file, a folder, a cut text, a self-referring entity and too deep a nesting all give
// the default read. A file that parses but holds no setup element is kept apart from one that
// fails to parse.
TEST (ScreenSetupFile, ReadsNothingFromAFileThatIsMissingBrokenOrHostile)
{
    const auto folder = test::testHome().getChildFile ("broken");
    folder.getChildFile ("folder.xml").createDirectory();
    test::writeTextFile (folder.getChildFile ("cut.xml"), "<ScreenSetup><screens><Screen name=\"a\"/><Screen na");
    test::writeTextFile (folder.getChildFile ("other.xml"), "<Composition><CompositionInfo width=\"10\"/></Composition>");
    test::writeTextFile (folder.getChildFile ("dtd.xml"), "<!DOCTYPE r [<!ENTITY a \"&a;\">]><ScreenSetup name=\"&a;\"/>");

    std::string deep;

    // i runs from 0 to maxXmlDepth inclusive, so the text opens maxXmlDepth + 1 nested elements
    // and never closes them.
    for (int i = 0; i <= maxXmlDepth; ++i)
        deep += "<ScreenSetup>";

    test::writeTextFile (folder.getChildFile ("deep.xml"), deep);

    for (const auto* name : { "missing.xml", "folder.xml", "cut.xml", "dtd.xml", "deep.xml" })
    {
        const auto read = readScreenSetupFile (folder.getChildFile (name));
        EXPECT_FALSE (read.parsed) << name;
        EXPECT_FALSE (read.hasSetupElement) << name;
        EXPECT_EQ (read.compositionSize, juce::Point<int> (1920, 1080)) << name;
        EXPECT_TRUE (read.screens.isEmpty()) << name;
    }

    // A default-constructed juce::File has no path; it too must read as unparsed.
    EXPECT_FALSE (readScreenSetupFile (juce::File()).parsed);

    const auto other = readScreenSetupFile (folder.getChildFile ("other.xml"));
    EXPECT_TRUE (other.parsed);
    EXPECT_FALSE (other.hasSetupElement);
}

TEST (ScreenSetupFile, CanBeReadOnAnotherThread)
{
    const auto file = test::testHome().getChildFile ("threaded.xml");
    test::writeTextFile (file, juce::String::fromUTF8 (ordinarySetup));
    ScreenSetupFileRead read;

    // The read is written inside the thread and only inspected after join, so the thread's write
    // and the test's reads never overlap.
    std::thread reader ([&] { read = readScreenSetupFile (file); });
    reader.join();

    juce::String difference;
    EXPECT_TRUE (sameScreenSetupRead (read, readScreenSetupElement (parseXmlFileSafely (file).get()), difference)) << difference;
    EXPECT_EQ (read.screens.size(), 2);
}

// XML allows an attribute name once per element; JUCE's parser keeps every
// place of a repeated one and reads the first by name. Every road reads
// the first place, also when another place holds a reference to a character
// XML forbids (which the element road replaces with U+FFFD after parsing).
TEST (ScreenSetupFile, ARepeatedAttributeReadsAsItsFirstPlaceOnEveryRoad)
{
    const std::string replacement = "\xef\xbf\xbd";
    const struct
    {
        const char* first;
        const char* second;
        std::string expected;
    } cases[] = {
        { "Front", "Back", "Front" },
        { "Front", "Back&#1;", "Front" },
        { "Front&#x1;", "Back", "Front" + replacement },
        { "Front&#1;", "Back&#xD800;", "Front" + replacement },
        { "Fr&#111;nt", "&#x110000;", "Front" },
    };

    const auto folder = test::testHome().getChildFile ("repeated");
    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.first) + " / " + c.second);
        // Each case fills the Screen's two name attributes and the Name param's two value
        // attributes with first and second, so screens and slices both face the repeat.
        const auto text = "<ScreenSetup><screens><Screen name=\"" + std::string (c.first) + "\" name=\"" + c.second
                        + "\"><layers><Slice uniqueId=\"7\"><Params name=\"Common\"><Param name=\"Name\" value=\""
                        + c.first + "\" value=\"" + c.second + "\"/></Params></Slice></layers></Screen></screens></ScreenSetup>";
        const auto file = folder.getChildFile ("setup" + juce::String (index++) + ".xml");
        test::writeTextFile (file, juce::String::fromUTF8 (text.c_str()));

        const auto element = readScreenSetupElement (parseXmlFileSafely (file).get());
        // Four roads: the element functions on JUCE's parse of the file, the file reader, the
        // whole-file reader and the byte reader; each must give expected for both the screen and
        // the slice.
        const ScreenSetupFileRead reads[] = { element, readScreenSetupFile (file), readWholeScreenSetupFile (file),
                                              readScreenSetupBytes (text.data(), text.size()) };

        for (const auto& read : reads)
        {
            ASSERT_EQ (read.screens.size(), 1);
            const auto& screen = read.screens.getReference (0);
            EXPECT_EQ (screen.name.toStdString(), c.expected);
            ASSERT_EQ (screen.slices.size(), 1);
            EXPECT_EQ (screen.slices.getReference (0).name.toStdString(), c.expected);
        }
    }
}

// The watched file as a relink takes it: the file's bytes read as
// readScreenSetupBytes reads them when their decoded text is whole, nothing
// otherwise; on every cut and edit of a setup, the fuzz corpus and the real
// host files.
TEST (ScreenSetupFile, ReadsAWholeWatchedFileAsItsBytesAndACutOneAsNothing)
{
    const auto file = test::testHome().getChildFile ("watched/AdvancedOutput.xml");
    file.getParentDirectory().createDirectory();
    // Counts the inputs judged whole; the final check of more than 30 makes sure the comparisons
    // did not all reduce to the empty default read.
    int numWhole = 0;

    const auto expectReadAsBytes = [&] (const std::string& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        auto text = xmlTextFromBytes (bytes.data(), bytes.size());
        // The bytes are decoded and finished before isWholeXml judges them, so a UTF-16 or
        // byte-order-marked file is judged on its text rather than its raw bytes.
        finishXmlText (text);
        const auto whole = isWholeXml (text.c_str());
        const auto expected = whole ? readScreenSetupBytes (bytes.data(), bytes.size()) : ScreenSetupFileRead {};
        juce::String difference;
        EXPECT_TRUE (sameScreenSetupRead (readWholeScreenSetupFile (file), expected, difference))
            << difference << "\n  in: " << bytes.substr (0, 200);
        // For a whole text this compares the byte reader with itself; for one that is not whole,
        // the byte reader must also give the default read.
        EXPECT_TRUE (sameScreenSetupRead (readScreenSetupBytes (bytes.data(), bytes.size()), expected, difference))
            << difference << "\n  in: " << bytes.substr (0, 200);
        numWhole += whole ? 1 : 0;
    };

    const std::string setup = ordinarySetup;

    // Every third prefix; each one is written to the file before it is read back.
    for (size_t length = 0; length <= setup.size(); length += 3)
        expectReadAsBytes (setup.substr (0, length));

    for (size_t position = 0; position < setup.size(); position += 7)
        for (const auto* inserted : { "<", ">", "/", "\xff", "" })
            expectReadAsBytes (setup.substr (0, position) + inserted + setup.substr (position + (*inserted == 0 ? 1 : 0)));

    // A byte order mark, the text in UTF-16 of either byte order, and a text in Latin-1.
    expectReadAsBytes ("\xef\xbb\xbf" + setup);
    expectReadAsBytes (test::utf16WithByteOrderMark (setup, false));
    expectReadAsBytes (test::utf16WithByteOrderMark (setup, true));
    // The name holds a byte that does not begin valid UTF-8, so decoding cannot take the text as
    // UTF-8.
    expectReadAsBytes ("<ScreenSetup><screens><Screen name=\"Fl\xe4" "che\"/></screens></ScreenSetup>");

    const auto compareFilesIn = [&] (const juce::File& folder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
            expectReadAsBytes (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        }
    };

    compareFilesIn (juce::File (CORVADINE_SOURCE_DIR).getChildFile ("fuzz/corpus/screen_setup"));

    if (test::hostSamplesFolder().isDirectory())
        compareFilesIn (test::hostSamplesFolder());

    EXPECT_GT (numWhole, 30);

    // Missing, a folder, and too large a file.
    EXPECT_FALSE (readWholeScreenSetupFile (file.getSiblingFile ("missing.xml")).parsed);
    // A folder and a File without a path must read as unparsed as well.
    EXPECT_FALSE (readWholeScreenSetupFile (file.getParentDirectory()).parsed);
    EXPECT_FALSE (readWholeScreenSetupFile (juce::File()).parsed);

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // A juce::FileOutputStream on an existing file appends, so the position is set to 0 and
        // the file truncated before the new content is written.
        out.setPosition (0);
        out.truncate();
        out.writeText ("<ScreenSetup>", false, false, nullptr);
        std::string padding (1 << 20, ' ');

        // Blocks of 1 MiB are written while the count written so far is at most
        // largestScreenSetupFile, so the file always ends past the limit: with a 3 MiB limit,
        // blocks go out at 0, 1, 2 and 3 MiB, giving 4 MiB of padding.
        for (juce::int64 written = 0; written <= largestScreenSetupFile; written += (juce::int64) padding.size())
            out.write (padding.data(), padding.size());

        out.writeText ("</ScreenSetup>", false, false, nullptr);
    }

    EXPECT_GT (file.getSize(), largestScreenSetupFile);
    EXPECT_FALSE (readWholeScreenSetupFile (file).parsed);
}

// A watched file of a megabyte or more is judged, checked for decoding and
// parsed on threads of their own at once; whatever it holds, it reads as
// JUCE's parser and the element functions read it one step after another: a
// file that needs decoding, one cut short, one that would send JUCE's
// parser round forever, one with a document type.
TEST (ScreenSetupFile, ALargeWatchedFileReadsAtOnceAsItDoesStepByStep)
{
    // Padding is inserted before the existing Other element, after both screens, so the large file
    // keeps the two screens of ordinarySetup.
    std::string large = ordinarySetup;
    std::string padding;

    // Grows until the padding exceeds 2^20 + 1000 bytes, so even the case cut 30 bytes short stays
    // at or above the 1 MiB the loop asserts.
    while (padding.size() < (1u << 20) + 1000)
        padding += "<Other name=\"skipped\" value=\"1234567890\"/>\n      ";

    large.insert (large.find ("<Other name=\"skipped\"/>"), padding);

    // Works on a copy so that each case starts from the same large text; every target string
    // occurs in large.
    const auto replaced = [&large] (const std::string& what, const std::string& with)
    {
        auto text = large;
        text.replace (text.find (what), what.size(), with);
        return text;
    };

    const std::vector<std::pair<const char*, std::string>> texts {
        { "as the host writes it", large },
        { "after a byte order mark", "\xef\xbb\xbf" + large },
        { "in UTF-16", test::utf16WithByteOrderMark (large, false) },
        { "with a reference beyond Unicode", replaced ("Decke", "&#x110000;Decke") },
        { "with a byte of Latin-1", replaced ("Decke", "Fl\xe4" "che") },
        { "cut short", large.substr (0, large.size() - 30) },
        { "with a processing instruction before text", replaced ("<Other name=\"skipped\" value", "<?p?>text<Other name=\"skipped\" value") },
        { "with a document type", "<!DOCTYPE x>" + large },
    };

    const auto file = test::testHome().getChildFile ("large/AdvancedOutput.xml");
    file.getParentDirectory().createDirectory();

    for (const auto& [what, bytes] : texts)
    {
        SCOPED_TRACE (what);
        ASSERT_GE (bytes.size(), (size_t) 1 << 20);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        auto text = xmlTextFromBytes (bytes.data(), bytes.size());
        finishXmlText (text);
        // A text that is not whole expects the default read; the byte reader is compared with the
        // composed read in every case, whole or not.
        const auto expected = isWholeXml (text.c_str()) ? composedRead (bytes) : ScreenSetupFileRead {};
        juce::String difference;
        EXPECT_TRUE (sameScreenSetupRead (readWholeScreenSetupFile (file), expected, difference)) << difference;
        EXPECT_TRUE (sameScreenSetupRead (readScreenSetupBytes (bytes.data(), bytes.size()), composedRead (bytes), difference)) << difference;
    }
}
