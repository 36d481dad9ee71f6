// The document's text on real files and in memory: JUCE's own text of the
// tree, byte for byte, at every size, with nothing XML forbids.
#include "DocumentGenerator.h"
#include "model/BackgroundGuide.h"
#include "model/DocumentFormat.h"
#include "model/DocumentText.h"
#include "model/FocalSlice.h"
#include "model/Ids.h"
#include "support/TestSupport.h"
#include "support/model/ModelFixtures.h"
#include "util/XmlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace corvadine;
using test::pointList;
using test::treeFromText;

namespace
{
juce::String writeAndRead (const juce::ValueTree& tree, const juce::String& fileName)
{
    const auto file = test::documentsFolder().getChildFile (fileName);
    EXPECT_TRUE (writeDocumentFile (tree, file));
    return file.loadFileAsString();
}
} // namespace

TEST (DocumentFormat, FileTextIsTheFixedLayoutWithCrLfLineEnds)
{
    juce::ValueTree slice { ids::slice };
    slice.setProperty (ids::name, "Slice 1", nullptr);
    slice.setProperty (ids::uniqueId, juce::int64 (-1234567890123), nullptr);
    auto path = writePointsTree ("path", pointList ({ { 0.5f, 2.0f } }));
    slice.appendChild (path, nullptr);

    const auto text = writeAndRead (slice, "slice.xml");

    EXPECT_EQ (text,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<slice name=\"Slice 1\" uniqueId=\"-1234567890123\">\r\n"
               "  <points name=\"path\">\r\n"
               "    <point x=\"0.5\" y=\"2.0\"/>\r\n"
               "  </points>\r\n"
               "</slice>\r\n");
}

TEST (DocumentFormat, NoNonFiniteNumberReachesTheFile)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    juce::ValueTree look { ids::look };
    look.setProperty (ids::sampleUvs, "0 0 1 1", nullptr);
    auto outline = writePointsTree ("path", pointList ({ { nan, inf }, { -inf, 7.0f } }));
    look.appendChild (outline, nullptr);
    // A double set by some other writer is caught when the file is written.
    juce::ValueTree vertex { ids::vertex };
    vertex.setProperty (ids::value, std::numeric_limits<double>::quiet_NaN(), nullptr);
    look.appendChild (vertex, nullptr);

    const auto text = writeAndRead (look, "look.xml");

    EXPECT_FALSE (text.containsIgnoreCase ("nan"));
    EXPECT_FALSE (text.containsIgnoreCase ("inf"));
    EXPECT_TRUE (text.contains ("<point x=\"0.0\" y=\"0.0\"/>"));
    EXPECT_TRUE (text.contains ("<point x=\"0.0\" y=\"7.0\"/>"));
    EXPECT_TRUE (text.contains ("<vertex value=\"0.0\"/>"));
    // The tree in memory is left as it is.
    EXPECT_TRUE (std::isnan (static_cast<double> (vertex[ids::value])));
}

// JUCE's own text of a tree, as files were written before.
std::string juceText (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (documentTextFormat()).toStdString();
}

TEST (DocumentFormat, DocumentTextIsJucesTextOfTheTree)
{
    juce::ValueTree document (ids::Corvadine);
    document.setProperty (ids::version, "0.9.9", nullptr);
    document.setProperty (ids::x, 1920, nullptr);
    document.setProperty (ids::uniqueId, (juce::int64) -1670085950039, nullptr);
    document.setProperty (ids::enabled, true, nullptr);
    document.setProperty ("off", false, nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree child (ids::vertex);
        child.setProperty (ids::value, 0.1 * (i + 1) - 0.05, nullptr);
        child.appendChild (writePointsTree ("path", juce::Array<juce::Point<float>> { juce::Point<float> (1.5f, -2.25f), juce::Point<float> (1.0e7f, 3.0e-6f) }), nullptr);
        document.appendChild (child, nullptr);
    }

    // Text that has to be escaped: markup, quotes, line ends and tabs,
    // characters beyond ASCII (a real slice is called "Decke Fläche").
    juce::ValueTree named (ids::slice);
    named.setProperty (ids::name, juce::String::fromUTF8 ("Decke Fl\xc3\xa4" "che <a & \"b\"> 'c'\r\n\t\xe2\x82\xac \xf0\x9f\x8e\xa5 ~{}[]|\\"), nullptr);
    named.setProperty ("empty", juce::String(), nullptr);
    named.setProperty ("void", juce::var(), nullptr);
    named.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\xff", 3)), nullptr);

    // Enough long attributes on one element that they wrap, at two depths.
    for (int i = 0; i < 12; ++i)
        named.setProperty ("attribute" + juce::String (i), juce::String::repeatedString ("x", i * 7), nullptr);

    juce::ValueTree deep (ids::points);
    deep.appendChild (named.createCopy(), nullptr);
    named.appendChild (juce::ValueTree (ids::point), nullptr);
    document.appendChild (named, nullptr);
    document.appendChild (deep, nullptr);

    EXPECT_EQ (documentToText (document), juceText (document));
    EXPECT_EQ (documentToText (juce::ValueTree (ids::looks)), juceText (juce::ValueTree (ids::looks)));
    EXPECT_TRUE (documentToText (juce::ValueTree()).empty());

    // The same text goes into the file, and it reads back as the same tree.
    const auto file = test::documentsFolder().getChildFile ("document.xml");
    ASSERT_TRUE (writeDocumentFile (document, file));
    EXPECT_EQ (file.loadFileAsString().toStdString(), juceText (document));

    auto readBack = juce::parseXML (file);
    ASSERT_NE (readBack, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*readBack).getChild (3)[ids::name] == named[ids::name]);
}

namespace
{
// The text JUCE's own writer gives the tree: its XML element written with
// the default text format (the default header, lines wrapped at 60, "\r\n").
std::string jucesWriterText (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.createXml()->writeTo (out, juce::XmlElement::TextFormat());
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

// The document the application writes for a model: the version, the link to
// the host's setup, the guide image, then the screens and the looks.
juce::ValueTree documentOf (StageModel& model)
{
    juce::ValueTree document (ids::Corvadine);
    document.setProperty (ids::version, "0.9.9", nullptr);

    juce::ValueTree link (ids::assFile);
    link.setProperty (ids::name, "/home/show/Documents/Resolume Arena/Presets/Advanced Output/2 Faces.xml", nullptr);
    link.setProperty (ids::x, model.compositionSize.x, nullptr);
    link.setProperty (ids::y, model.compositionSize.y, nullptr);
    document.appendChild (link, nullptr);

    BackgroundGuide guide;
    guide.createStageItem();
    guide.file = "/home/show/Documents/Corvadine/guide.png";
    guide.getStageItem()->setBounds (49040, 4460, 1920, 1080);
    document.appendChild (guide.toValueTree(), nullptr);

    document.appendChild (model.writeArenaScreensTree(), nullptr);
    document.appendChild (model.writeLooksTree(), nullptr);
    return document;
}

// 16 looks holding that many focals between them, of every setting, spread
// over the composition (there are no slices to cover).
std::unique_ptr<StageModel> modelWithFocals (int numFocals)
{
    auto model = std::make_unique<StageModel>();
    model->compositionSize = { 3840, 2160 };

    for (int l = 0; l < model->numLooks; ++l)
        model->addLook ({ 1920 + l, 1080 });

    juce::Random random (numFocals);

    for (int i = 0; i < numFocals; ++i)
    {
        const auto area = test::onStage (*model, { random.nextFloat() * 3400.0f, random.nextFloat() * 1800.0f,
                                                   40.0f + random.nextFloat() * 400.0f, 40.0f + random.nextFloat() * 300.0f });
        auto& focal = test::addFocal (*model->looks[i % model->looks.size()], area, random.nextInt (3), random.nextInt (4),
                                      random.nextInt (2));
        focal.extend = random.nextInt (2);
    }

    return model;
}

// Compares the document's text with JUCE's, in memory and (unless told
// otherwise) in files, and names the first byte where they part.
void expectJucesText (const juce::ValueTree& document, size_t atLeastBytes, bool inFilesToo = true)
{
    const auto ours = documentToText (document);
    const auto juces = jucesWriterText (document);
    ASSERT_GE (juces.size(), atLeastBytes);

    const auto [ourEnd, juceEnd] = std::mismatch (ours.begin(), ours.end(), juces.begin(), juces.end());
    const auto at = static_cast<size_t> (ourEnd - ours.begin());
    EXPECT_TRUE (ourEnd == ours.end() && juceEnd == juces.end())
        << ours.size() << " bytes against JUCE's " << juces.size() << ", first difference at byte " << at << ":\n"
        << ours.substr (at > 80 ? at - 80 : 0, 160) << "\n-- JUCE --\n" << juces.substr (at > 80 ? at - 80 : 0, 160);

    if (! inFilesToo)
        return;

    const auto ourFile = test::documentsFolder().getChildFile ("ours.xml");
    const auto juceFile = test::documentsFolder().getChildFile ("juces.xml");
    ASSERT_TRUE (writeDocumentFile (document, ourFile));
    ASSERT_TRUE (document.createXml()->writeTo (juceFile, juce::XmlElement::TextFormat()));

    juce::MemoryBlock ourBytes, juceBytes;
    ASSERT_TRUE (ourFile.loadFileAsData (ourBytes));
    ASSERT_TRUE (juceFile.loadFileAsData (juceBytes));
    EXPECT_TRUE (ourBytes == juceBytes) << ourBytes.getSize() << " bytes in the file against JUCE's " << juceBytes.getSize();
}
} // namespace

// The writer hands its text to the stream in blocks of 64 KB; an attribute
// that a block boundary cuts in two still counts whole towards the line
// wrap. Documents many blocks long, as the application writes them.
TEST (DocumentFormat, LargeDocumentsAreJucesTextByteForByte)
{
    {
        SCOPED_TRACE ("2,048 slices");
        auto generated = bench::makeDocument (2048);
        expectJucesText (documentOf (generated->model), 4 << 20);
    }

    {
        // Thousands of focals of every setting, each an element of five
        // attributes, on a stage without slices.
        SCOPED_TRACE ("4,000 focals");
        const auto model = modelWithFocals (4000);
        expectJucesText (documentOf (*model), 1 << 20);
    }
}

// Every place of the first block boundary against the attributes: the same
// document shifted a byte at a time by a longer version text, over more than
// the length of a focal's element.
TEST (DocumentFormat, EveryPlaceOfTheBlockBoundaryGivesJucesText)
{
    const auto model = modelWithFocals (250);
    auto document = documentOf (*model);

    for (int shift = 0; shift < 320; ++shift)
    {
        SCOPED_TRACE (shift);
        document.setProperty (ids::version, "0.9.9" + juce::String::repeatedString ("9", shift), nullptr);
        expectJucesText (document, 64 << 10, shift == 0);

        if (HasFailure())
            break;
    }
}

// A document the fuzzer made, whose text once lost a line wrap where the
// writer's block ended in the middle of an attribute. Its text ends inside
// the root's end tag, which the safe parser no longer takes: its tree is
// made by JUCE's own parser here.
TEST (DocumentFormat, TheWritersFuzzFindIsJucesText)
{
    const auto find = juce::File (CORVADINE_SOURCE_DIR).getChildFile ("fuzz/corpus/document_values/regression-text-differs-from-juce");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (find.loadFileAsData (bytes));
    const auto root = juce::XmlDocument::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
    ASSERT_NE (root, nullptr);
    const auto tree = juce::ValueTree::fromXml (*root);
    EXPECT_GT (jucesWriterText (tree).size(), (size_t) (64 << 10));
    expectJucesText (tree, 0);
}

TEST (DocumentFormat, CharactersXmlForbidsAreWrittenAsTheReplacementCharacter)
{
    // Each character in a text, a property name and a type: forbidden ones
    // become U+FFFD ("&#65533;" in a text, its UTF-8 bytes in a name); every
    // allowed one is written exactly as JUCE writes it.
    struct Case { juce::juce_wchar character; bool allowed; };
    const Case cases[] = {
        { 0x01, false }, { 0x08, false }, { 0x0b, false }, { 0x0c, false }, { 0x1b, false }, { 0x1f, false },
        { 0xd800, false }, { 0xdbff, false }, { 0xdc00, false }, { 0xdfff, false },
        { 0xfffe, false }, { 0xffff, false }, { 0x110000, false }, { 0x1fffff, false },
        { 0x09, true }, { 0x0a, true }, { 0x0d, true }, { 0x20, true }, { 0x7f, true }, { 0x80, true },
        { 0xd7ff, true }, { 0xe000, true }, { 0xfffd, true }, { 0x10000, true }, { 0x10ffff, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.character));
        EXPECT_EQ (isAllowedXmlCharacter (c.character), c.allowed);

        const auto withCharacter = "a" + juce::String::charToString (c.character) + "b";
        const auto expected = c.allowed ? withCharacter : "a" + juce::String::charToString (0xfffd) + "b";
        EXPECT_EQ (withAllowedXmlCharacters (withCharacter), expected);

        juce::ValueTree tree (ids::slice);
        tree.setProperty (ids::name, "Slice " + withCharacter, nullptr);
        juce::ValueTree named (c.character < 0x20 ? juce::Identifier ("point") : juce::Identifier ("p" + withCharacter));
        named.setProperty (c.character < 0x20 ? juce::Identifier ("x") : juce::Identifier ("x" + withCharacter), withCharacter, nullptr);
        tree.appendChild (named, nullptr);

        juce::ValueTree cleaned (ids::slice);
        cleaned.setProperty (ids::name, "Slice " + expected, nullptr);
        juce::ValueTree cleanedNamed (c.character < 0x20 ? juce::Identifier ("point") : juce::Identifier ("p" + expected));
        cleanedNamed.setProperty (c.character < 0x20 ? juce::Identifier ("x") : juce::Identifier ("x" + expected), expected, nullptr);
        cleaned.appendChild (cleanedNamed, nullptr);

        const auto text = documentToText (tree);
        EXPECT_EQ (text, juceText (cleaned));

        if (c.allowed)
            EXPECT_EQ (text, juceText (tree));
        else
            EXPECT_NE (text.find ("name=\"Slice a&#65533;b\""), std::string::npos) << text;
    }

    // A control character in a name (only a hand-made tree holds one).
    juce::ValueTree controlName (juce::Identifier (juce::String ("tag") + juce::String::charToString (0x01)));
    controlName.setProperty (juce::Identifier (juce::String ("at") + juce::String::charToString (0x1b)), 1, nullptr);
    EXPECT_EQ (documentToText (controlName),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<tag\xef\xbf\xbd at\xef\xbf\xbd=\"1\"/>\r\n");
}

TEST (DocumentFormat, RepeatedAttributesOfADamagedFileAreWrittenAsJuceWritesThem)
{
    // JUCE's reader keeps a repeated attribute as a second property of the
    // same name, and an attribute "base64:x" beside a binary "x" too; its
    // writer then keeps one attribute per name, in the first one's place
    // with the last one's value.
    const auto tree = treeFromText ("<position transform=\"1,0,0,0,1,0\" finalRotation=\"0.25\""
                                " finalRotation=\"0.5\" extra=\"1\">"
                                "<blob base64:x=\"QUJD\" base64:x=\"zz\" y=\"2\"/>"
                                "<many a0=\"0\" a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\""
                                " a6=\"6\" a7=\"7\" a8=\"8\" a9=\"9\" a3=\"33\"/></position>");
    ASSERT_TRUE (tree.isValid());
    ASSERT_EQ (tree.getNumProperties(), 4);

    const auto text = documentToText (tree);
    EXPECT_EQ (text, juceText (tree));
    EXPECT_NE (text.find ("finalRotation=\"0.5\" extra=\"1\""), std::string::npos);
    EXPECT_EQ (text.find ("0.25"), std::string::npos);
}

TEST (DocumentFormat, AFailedWriteIsReportedAndLeavesNothingBehind)
{
    const juce::ValueTree document (ids::Corvadine);

    // A path whose folder does not exist: refused, and no folder is made.
    const auto missing = test::documentsFolder().getChildFile ("Gone/show.xml");
    EXPECT_FALSE (writeDocumentFile (document, missing));
    EXPECT_FALSE (missing.getParentDirectory().exists());

    // A folder where the file should be: it stays a folder with its content,
    // and no temporary file is left beside it.
    const auto folder = test::documentsFolder().getChildFile ("Shows");
    const auto taken = folder.getChildFile ("show.xml");
    test::writeTextFile (taken.getChildFile ("inside.txt"), "kept");
    EXPECT_FALSE (writeDocumentFile (document, taken));
    EXPECT_EQ (taken.getChildFile ("inside.txt").loadFileAsString(), "kept");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

