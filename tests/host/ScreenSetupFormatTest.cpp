/*
 * Tests the format's element functions on trees from juce::parseXML: parseScreens turns a setup
 * element into ScreenInfo values with their SliceInfo layers, readXmlPoint appends one point, and
 * findScreenSetupElement locates the setup element. The helpers build small documents: xml parses
 * a literal, screensOf reads its screens, and onlySliceOf wraps one slice element in the host's
 * ScreenSetup, screens, Screen and layers nesting. The cases pin the tag-case rules, parameter
 * groups and their defaults, 64-bit ids, the mask's path, and zero for missing or non-finite
 * numbers.
 */
#include "host/ScreenSetupFormat.h"

#include <gtest/gtest.h>

using namespace corvadine;

namespace
{
using Points = juce::Array<juce::Point<float>>;

// Pairs become juce::Point<float> values in the given order, so comparing with a parsed array also
// checks the order of its points.
Points points (std::initializer_list<std::pair<float, float>> xy)
{
    Points result;

    for (auto [x, y] : xy)
        result.add ({ x, y });

    return result;
}

std::unique_ptr<juce::XmlElement> xml (const char* text)
{
    auto element = juce::parseXML (juce::String::fromUTF8 (text));
    // A failed parse is reported as a test failure, but the null pointer is still returned to the
    // caller.
    EXPECT_NE (element, nullptr) << text;
    return element;
}

juce::Array<ScreenInfo> screensOf (const char* setupText)
{
    auto setup = xml (setupText);
    return parseScreens (setup.get());
}

// One screen of one slice element, as the host nests them.
SliceInfo onlySliceOf (const juce::String& sliceText)
{
    // The text holds one screen, so screens[0].slices[0] is the given element's slice.
    // juce::Array's operator[] returns a default element when out of range, so a slice
    // parseScreens does not count yields a default SliceInfo after the EXPECTs report it.
    const auto text = "<ScreenSetup><screens><Screen name=\"S\"><layers>" + sliceText + "</layers></Screen></screens></ScreenSetup>";
    auto setup = juce::parseXML (text);
    EXPECT_NE (setup, nullptr);
    const auto screens = parseScreens (setup.get());
    EXPECT_EQ (screens.size(), 1);
    EXPECT_EQ (screens[0].slices.size(), 1);
    return screens[0].slices[0];
}
} // namespace

TEST (ScreenSetupFormat, ReadsScreensAndSlicesLikeTheHostWritesThem)
{
    const auto screens = screensOf (R"(
        <ScreenSetup name="ScreenSetup">
          <Params name="ScreenSetupParams"/>
          <CurrentCompositionTextureSize width="1920" height="1080"/>
          <screens>
            <Screen name="Screen 1" uniqueId="1666869860661">
              <Params name="Params">
                <Param name="Name" T="STRING" default="" value="Screen 1"/>
                <Param name="Hidden" T="BOOL" default="0" value="0"/>
              </Params>
              <layers>
                <Slice uniqueId="1666869868462">
                  <Params name="Common">
                    <Param name="Name" T="STRING" default="Layer" value="Slice 2"/>
                    <Param name="Enabled" T="BOOL" default="1" value="1"/>
                  </Params>
                  <Params name="Output"><Param name="Flip" T="UINT8" default="0" value="2"/></Params>
                  <InputRect orientation="0.5">
                    <v x="371" y="176"/><v x="1920" y="176"/><v x="1920" y="1080"/><v x="371" y="1080"/>
                  </InputRect>
                  <OutputRect orientation="-0.25">
                    <v x="56.091583251953125" y="133.5576171875"/><v x="811" y="133.5"/>
                  </OutputRect>
                </Slice>
                <Mask uniqueId="1"><Params name="Common"><Param name="Name" value="Mask 1"/></Params></Mask>
                <Polygon uniqueId="1670085951745" IsVirgin="0">
                  <Params name="Common"><Param name="Name" value="Face Main"/></Params>
                  <InputContour closed="1"><points><v x="1" y="2"/><v x="3" y="4"/><v x="5" y="6"/></points></InputContour>
                  <OutputContour closed="1"><points><v x="7" y="8"/><v x="9" y="10"/></points></OutputContour>
                </Polygon>
                <DmxSlice uniqueId="77"/>
              </layers>
            </Screen>
            <Guides/>
            <DmxScreen name="Lights" uniqueId="-5"/>
          </screens>
        </ScreenSetup>)");

    ASSERT_EQ (screens.size(), 2);
    const auto& screen = screens[0];
    EXPECT_EQ (screen.name, "Screen 1");
    EXPECT_EQ (screen.uniqueId, 1666869860661LL);
    EXPECT_TRUE (screen.enabled);
    // The text has no output resolution, so outputRes stays at the zero point.
    EXPECT_EQ (screen.outputRes, juce::Point<int>());

    // "Mask" layers are not slices.
    ASSERT_EQ (screen.slices.size(), 3);
    const auto& rect = screen.slices[0];
    EXPECT_EQ (rect.name, "Slice 2");
    EXPECT_EQ (rect.uniqueId, 1666869868462LL);
    EXPECT_TRUE (rect.enabled);
    EXPECT_EQ (rect.flip, 2);
    EXPECT_FLOAT_EQ (rect.inputOrientation, 0.5f);
    EXPECT_EQ (rect.inputRect, points ({ { 371, 176 }, { 1920, 176 }, { 1920, 1080 }, { 371, 1080 } }));
    EXPECT_FLOAT_EQ (rect.outputOrientation, -0.25f);
    EXPECT_EQ (rect.outputRect, points ({ { 56.091583251953125f, 133.5576171875f }, { 811, 133.5f } }));
    // A rectangle slice has no contour elements, so mask and outputContour stay empty.
    EXPECT_TRUE (rect.mask.isEmpty());
    EXPECT_TRUE (rect.outputContour.isEmpty());

    const auto& polygon = screen.slices[1];
    EXPECT_EQ (polygon.name, "Face Main");
    // With no SliceMask, the Polygon's InputContour points alone make its mask.
    EXPECT_EQ (polygon.mask, points ({ { 1, 2 }, { 3, 4 }, { 5, 6 } }));
    EXPECT_EQ (polygon.outputContour, points ({ { 7, 8 }, { 9, 10 } }));

    EXPECT_EQ (screen.slices[2].uniqueId, 77);
    // DmxSlice has no Common params, so its name is empty, not the "Slice" that a Name param
    // without a value gives.
    EXPECT_EQ (screen.slices[2].name, "");

    // Guides is skipped, and DmxScreen becomes the second screen with its negative id.
    EXPECT_EQ (screens[1].name, "Lights");
    EXPECT_EQ (screens[1].uniqueId, -5);
    EXPECT_TRUE (screens[1].slices.isEmpty());
}

// Tags match regardless of case, here Screens, SCREEN, LAYERS and polygon, while attribute names
// must match exactly: Name is ignored in favour of name, and a screen with only Name has an empty
// name. The root may be any element whose screens child is read.
TEST (ScreenSetupFormat, ComparesTagsIgnoringCaseAndAttributesExactly)
{
    const auto screens = screensOf (R"(
        <root><Screens>
          <SCREEN Name="Wrong" name="Right"><LAYERS><polygon uniqueId="3"/></LAYERS></SCREEN>
          <screen Name="Only capital"/>
        </Screens></root>)");

    ASSERT_EQ (screens.size(), 2);
    EXPECT_EQ (screens[0].name, "Right");
    ASSERT_EQ (screens[0].slices.size(), 1);
    EXPECT_EQ (screens[0].slices[0].uniqueId, 3);
    EXPECT_EQ (screens[1].name, "");
}

TEST (ScreenSetupFormat, GivesNoScreensWithoutASetupOrItsScreensElement)
{
    // A null setup, a Screen outside screens and an empty screens element each give no screens.
    EXPECT_TRUE (parseScreens (nullptr).isEmpty());
    EXPECT_TRUE (screensOf ("<ScreenSetup><Screen name=\"not in screens\"/></ScreenSetup>").isEmpty());
    EXPECT_TRUE (screensOf ("<ScreenSetup><screens/></ScreenSetup>").isEmpty());
}

// Only a screen's first Params child is searched; Hidden needs a nonzero value to hide, a later
// Hidden overrides an earlier one, and the param name is case sensitive.
TEST (ScreenSetupFormat, MarksScreensHiddenOnlyThroughTheirFirstParams)
{
    const auto screens = screensOf (R"(
        <s><screens>
          <Screen name="hidden"><Params><Param name="Hidden" value="1"/></Params></Screen>
          <Screen name="second params"><Params/><Params><Param name="Hidden" value="1"/></Params></Screen>
          <Screen name="no value"><Params><Param name="Hidden"/></Params></Screen>
          <Screen name="last counts"><Params><Param name="Hidden" value="1"/><Param name="Hidden" value="0"/></Params></Screen>
          <Screen name="wrong case"><Params><Param name="hidden" value="1"/></Params></Screen>
          <Screen name="no layers"><Slice uniqueId="9"/></Screen>
        </screens></s>)");

    ASSERT_EQ (screens.size(), 6);
    EXPECT_FALSE (screens[0].enabled);
    EXPECT_TRUE (screens[1].enabled);
    EXPECT_TRUE (screens[2].enabled);
    EXPECT_TRUE (screens[3].enabled);
    EXPECT_TRUE (screens[4].enabled);

    // A slice directly under the screen is not one of its layers.
    EXPECT_TRUE (screens[5].slices.isEmpty());
}

TEST (ScreenSetupFormat, ReadsSliceParametersWithTheirDefaults)
{
    struct Case { const char* params; const char* name; bool enabled; int flip; };
    // Each row gives the Params children of a bare Slice. Without a Common Name param the name is
    // empty. Enabled is true for any nonzero integer, including -2147483648, and false for text
    // that reads as zero, such as "yes"; a Flip too large for an int gives 0. Group names are case
    // sensitive, and a Params without a name is ignored.
    const Case cases[] = {
        { "", "", true, 0 },
        { R"(<Params name="Common"><Param name="Name"/></Params>)", "Slice", true, 0 },
        { R"(<Params name="Common"><Param name="Name" value=""/></Params>)", "", true, 0 },
        { R"(<Params name="Common"><Param name="Name" value="A"/><Param name="Name" value="B"/></Params>)", "B", true, 0 },
        { R"(<Params name="Common"><Param name="Enabled" value="0"/></Params>)", "", false, 0 },
        { R"(<Params name="Common"><Param name="Enabled" value="yes"/></Params>)", "", false, 0 },
        { R"(<Params name="Common"><Param name="Enabled"/></Params>)", "", true, 0 },
        { R"(<Params name="Common"><Param name="Enabled" value="-2147483648"/></Params>)", "", true, 0 },
        { R"(<Params name="Output"><Param name="Flip" value="3"/></Params>)", "", true, 3 },
        { R"(<Params name="Output"><Param name="Flip"/></Params>)", "", true, 0 },
        { R"(<Params name="Output"><Param name="Flip" value="99999999999"/></Params>)", "", true, 0 },
        // Parameters count only in their own group.
        { R"(<Params name="Output"><Param name="Name" value="X"/><Param name="Enabled" value="0"/></Params>)", "", true, 0 },
        { R"(<Params name="Common"><Param name="Flip" value="1"/></Params>)", "", true, 0 },
        { R"(<Params name="common"><Param name="Name" value="X"/></Params>)", "", true, 0 },
        { R"(<Params><Param name="Name" value="X"/></Params>)", "", true, 0 },
        // Every "Params" group is read, the last value counting.
        { R"(<Params name="Common"><Param name="Name" value="A"/></Params><Params name="Common"><Param name="Name" value="C"/></Params>)", "C", true, 0 },
    };

    for (const auto& c : cases)
    {
        const auto slice = onlySliceOf (juce::String ("<Slice>") + c.params + "</Slice>");
        EXPECT_EQ (slice.name, c.name) << c.params;
        EXPECT_EQ (slice.enabled, c.enabled) << c.params;
        EXPECT_EQ (slice.flip, c.flip) << c.params;
    }
}

TEST (ScreenSetupFormat, ReadsUniqueIdsAsSigned64BitIntegers)
{
    struct Case { const char* text; juce::int64 expected; };
    // Ids read their leading signed digits: "12abc" gives 12, text without digits gives 0, and a
    // number too large for 64 bits gives 0.
    const Case cases[] = { { "-12", -12 }, { "12abc", 12 }, { "abc", 0 }, { "", 0 },
                           { "1670085951745", 1670085951745LL }, { "123456789012345678901234", 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (onlySliceOf (juce::String ("<Slice uniqueId=\"") + c.text + "\"/>").uniqueId, c.expected) << c.text;

    EXPECT_EQ (onlySliceOf ("<Slice/>").uniqueId, 0);
}

// Mask points come from SliceMask, ShapeObject, Shape, Contour and points, then from
// InputContour's points; v elements outside points, here 666 and 999, are ignored.
TEST (ScreenSetupFormat, PutsTheInputContourAfterTheMaskContour)
{
    const auto both = onlySliceOf (R"(
        <Slice>
          <SliceMask><ShapeObject><Shape><Contour closed="1">
            <points><v x="10" y="20"/><v x="30" y="40"/></points>
            <v x="666" y="666"/>
          </Contour></Shape></ShapeObject></SliceMask>
          <InputContour><points><v x="1" y="2"/></points><v x="999" y="999"/></InputContour>
        </Slice>)");
    EXPECT_EQ (both.mask, points ({ { 10, 20 }, { 30, 40 }, { 1, 2 } }));

    const auto contourOnly = onlySliceOf ("<Slice><InputContour><points><v x=\"5\" y=\"6\"/></points></InputContour></Slice>");
    EXPECT_EQ (contourOnly.mask, points ({ { 5, 6 } }));

    // Only the first element of each step of the mask's path is followed.
    const auto secondShape = onlySliceOf (R"(
        <Slice><SliceMask><ShapeObject><Shape/><Shape><Contour><points><v x="1" y="1"/></points></Contour></Shape></ShapeObject></SliceMask></Slice>)");
    EXPECT_TRUE (secondShape.mask.isEmpty());
}

TEST (ScreenSetupFormat, ReadsPointsWithMissingAndNonFiniteCoordinatesAsZero)
{
    // A coordinate that is missing, NaN, infinite, beyond float range like 1e39, or not a number
    // reads as 0; orientations follow the same rule, so nan and 1e999 both give 0.
    const auto slice = onlySliceOf (R"(
        <Slice>
          <InputRect orientation="nan">
            <v x="5"/><v y="7"/><v/><v x="inf" y="-inf"/><v x="1e39" y="abc"/><V x="2" y="3"/>
          </InputRect>
          <OutputRect orientation="1e999"><v x="NaN" y="4"/></OutputRect>
        </Slice>)");

    EXPECT_EQ (slice.inputRect, points ({ { 5, 0 }, { 0, 7 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 2, 3 } }));
    EXPECT_EQ (slice.inputOrientation, 0.0f);
    EXPECT_EQ (slice.outputRect, points ({ { 0, 4 } }));
    EXPECT_EQ (slice.outputOrientation, 0.0f);

    // readXmlPoint appends to the array it is given, so two calls give two points in call order.
    Points read;
    readXmlPoint (*xml ("<v x=\"-1.5\" y=\"2.25\"/>"), read);
    readXmlPoint (*xml ("<v/>"), read);
    EXPECT_EQ (read, points ({ { -1.5f, 2.25f }, { 0, 0 } }));
}

// The setup element is the root itself or its first child whose tag matches regardless of case;
// SCREENSETUP comes before ScreenSetup here, so n is 1. Grandchildren are not searched.
TEST (ScreenSetupFormat, FindsTheScreenSetupElementAtTheRootOrAsItsFirstChild)
{
    auto root = xml ("<screensetup presetFile=\"\"><screens/></screensetup>");
    EXPECT_EQ (findScreenSetupElement (*root), root.get());

    auto preset = xml ("<XmlState name=\"2 Faces\"><versionInfo/><SCREENSETUP n=\"1\"/><ScreenSetup n=\"2\"/></XmlState>");
    auto* found = findScreenSetupElement (*preset);
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->getStringAttribute ("n"), "1");

    EXPECT_EQ (findScreenSetupElement (*xml ("<XmlState><Other><ScreenSetup/></Other></XmlState>")), nullptr);
}
