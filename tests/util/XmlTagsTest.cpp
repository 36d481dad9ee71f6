/*
 * Checks that elements are found by tag with letter case ignored. findChildIgnoringCase gives the
 * first matching child in document order, or null when none matches. childrenIgnoringCase collects
 * every match. tagMatches agrees with JUCE's own case-insensitive comparison beyond ASCII. A last
 * test checks that each test starts with its own empty temporary home folder.
 */
#include "support/TestSupport.h"
#include "util/XmlTags.h"

#include <gtest/gtest.h>

using namespace corvadine;

TEST (XmlTags, MatchesTagsIgnoringCaseWithoutAsserting)
{
    auto xml = juce::parseXML ("<Root><screensetup a=\"1\"/><ScreenSetup a=\"2\"/><Other/></Root>");
    ASSERT_NE (xml, nullptr);

    // Two children differ only in case; the first in document order, with a="1", is the one
    // returned.
    auto* first = findChildIgnoringCase (*xml, "ScreenSetup");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getStringAttribute ("a"), "1");
    // Both spellings of the tag count and Other does not, so the count is 2.
    EXPECT_EQ (childrenIgnoringCase (*xml, "SCREENSETUP").size(), 2);
    EXPECT_EQ (findChildIgnoringCase (*xml, "Missing"), nullptr);
}

TEST (XmlTags, LetterCaseFoldsAsJuceFoldsIt)
{
    struct Case
    {
        const char* tag;
        const char* wanted;
        bool matches;
    };

    // The tag must equal the wanted name as a whole: a prefix either way fails, so a shared start
    // is not enough.
    const Case asciiCases[] {
        { "ScreenSetup", "screensetup", true },
        { "ScreenSetup", "SCREENSETUP", true },
        { "ScreenSetup", "ScreenSetu", false },
        { "Screen", "ScreenSetup", false },
        { "v", "V", true },
        { "a_b", "A\x7f" "B", false },   // '_' and DEL differ by the case bit but are no letters
    };

    for (const auto& c : asciiCases)
    {
        const juce::XmlElement element (c.tag);
        EXPECT_EQ (tagMatches (element, c.wanted), c.matches) << c.tag << " ~ " << c.wanted;
    }

    // Beyond ASCII, the answer is JUCE's own, whatever its folding makes of the letters.
    const std::pair<const char*, const char*> otherCases[] {
        { "\xc3\x89" "cran", "\xc3\xa9" "CRAN" },
        { "\xc3\x89" "cran", "\xc3\x89" "CRAN" },
        { "Ecran", "\xc3\x89" "cran" },
        { "screen", "\xc5\xbf" "creen" },
    };

    for (const auto& [tag, wanted] : otherCases)
    {
        const juce::XmlElement element (juce::String::fromUTF8 (tag));
        const auto text = juce::String::fromUTF8 (wanted);
        EXPECT_EQ (tagMatches (element, text), element.getTagName().equalsIgnoreCase (text)) << tag << " ~ " << wanted;
    }

    // One pair is pinned to true, so the loop above cannot pass merely because both sides agree on
    // matching nothing beyond ASCII.
    EXPECT_TRUE (tagMatches (juce::XmlElement (juce::String::fromUTF8 ("\xc3\x89" "cran")), juce::String::fromUTF8 ("\xc3\x89" "CRAN")));
}

TEST (TestEnvironment, EveryTestHasItsOwnTemporaryHome)
{
    const auto home = test::testHome();
    // The home must lie under this prefix and hold nothing, so files written there by other tests
    // would make it fail.
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/corvadine-home-"));
    EXPECT_TRUE (home.isDirectory());
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
