/*
 * Checks a document tree against the rules the plug-ins rely on and returns one readable problem
 * per broken rule, or an empty array when there are none. checkDocumentFile parses a file and
 * passes the tree to checkDocumentContract. That function checks the root and counts the required
 * top-level children, then walks the link settings, the guide, the screens with their slices and
 * the looks with their focals. Last, it scans every property in the tree for non-finite numbers.
 * The helpers append to a shared problems array instead of returning early for the whole document,
 * so one run reports every fault, each prefixed with where it sits.
 */
#include "support/DocumentContract.h"

#include "model/Ids.h"
#include "support/model/MeshChecks.h"
#include "util/XmlParsing.h"

#include <cmath>

namespace corvadine::test
{
namespace
{
// After trimming, this accepts one optional leading minus followed by at least one digit and
// nothing else, so "-", "+5", "1.0" and "1e3" all fail.
bool isWholeNumber (const juce::var& value)
{
    const auto text = value.toString().trim();

    if (text.isEmpty())
        return false;

    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}

// A number as the plug-ins read it: text that parses whole as a finite double.
bool isFiniteNumber (const juce::var& value)
{
    // Typed numbers are tested directly; text, which is how values read from XML arrive, falls
    // through to parsing.
    if (value.isDouble() || value.isInt() || value.isInt64())
        return std::isfinite ((double) value);

    const auto text = value.toString().trim();

    // Any text that contains these spellings anywhere is rejected before it is parsed.
    if (text.isEmpty() || text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf"))
        return false;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const auto parsed = std::strtod (utf8.c_str(), &end);
    // The whole string must be consumed: for "12px" the end pointer stops at "p", so the value
    // fails.
    return end == utf8.c_str() + utf8.size() && std::isfinite (parsed);
}

int countChildren (const juce::ValueTree& tree, const juce::Identifier& type)
{
    // Only direct children are counted; deeper descendants of the same type are ignored.
    int count = 0;

    for (const auto& child : tree)
        if (child.hasType (type))
            ++count;

    return count;
}

void requireProperty (const juce::ValueTree& tree, const juce::Identifier& name, const juce::String& where,
                      juce::StringArray& problems)
{
    // Only presence is checked; an empty value passes.
    if (! tree.hasProperty (name))
        problems.add (where + ": no \"" + name.toString() + "\"");
}

void requireWholeNumber (const juce::ValueTree& tree, const juce::Identifier& name, const juce::String& where,
                         juce::StringArray& problems, bool notNegative)
{
    // Each early return stops at the first problem for this property, so a missing value is not
    // also reported as not whole.
    if (! tree.hasProperty (name))
        return problems.add (where + ": no \"" + name.toString() + "\"");

    const auto value = tree[name];

    if (! isWholeNumber (value))
        return problems.add (where + ": \"" + name.toString() + "\" is not a whole number: " + value.toString());

    // Any leading minus counts here, so "-0" is reported as below 0.
    if (notNegative && value.toString().trim().startsWithChar ('-'))
        problems.add (where + ": \"" + name.toString() + "\" below 0: " + value.toString());
}

void checkPosition (const juce::ValueTree& owner, const juce::String& where, juce::StringArray& problems)
{
    const auto position = owner.getChildWithName (ids::position);

    if (! position.isValid())
        return problems.add (where + ": no \"position\"");

    // The transform is split on commas and spaces, and the empty tokens left by doubled separators
    // are skipped below. For example, "1, 0, 0, 1, 5, 7" passes, while "1 0 0 1 5" is reported as
    // a transform of five numbers.
    const auto numbers = juce::StringArray::fromTokens (position[ids::transform].toString(), ", ", {});
    int count = 0;

    for (const auto& number : numbers)
    {
        if (number.isEmpty())
            continue;

        ++count;

        if (! isFiniteNumber (number))
            problems.add (where + ": a transform number that is not finite: " + number);
    }

    if (count != 6)
        problems.add (where + ": a transform of " + juce::String (count) + " numbers");

    // A missing finalRotation reads as an empty var, whose empty text fails isFiniteNumber.
    if (! isFiniteNumber (position[ids::finalRotation]))
        problems.add (where + ": finalRotation \"" + position[ids::finalRotation].toString() + "\"");
}

// Left empty while the document is linked to no host file; a missing "x"
// or "y" reads 0.
void checkAssFile (const juce::ValueTree& assFile, juce::StringArray& problems)
{
    // Each side is checked only when it is present.
    for (const auto* side : { &ids::x, &ids::y })
        if (assFile.hasProperty (*side))
            requireWholeNumber (assFile, *side, "assFile", problems, true);
}

void checkPointsList (const juce::ValueTree& points, const juce::String& where, juce::StringArray& problems)
{
    for (const auto& point : points)
    {
        // A child of the wrong type is reported and still has its x and y checked.
        if (! point.hasType (ids::point))
            problems.add (where + ": a child \"" + point.getType().toString() + "\" that is not a point");

        if (! isFiniteNumber (point[ids::x]) || ! isFiniteNumber (point[ids::y]))
            problems.add (where + ": a point that is not two finite numbers");
    }
}

void checkArenaScreens (const juce::ValueTree& arenaScreens, juce::StringArray& problems)
{
    int screenNumber = 0;

    for (const auto& screen : arenaScreens)
    {
        // Numbers count children of any type, so each reported number matches the child's index.
        const auto where = "screen " + juce::String (screenNumber++);

        if (! screen.hasType (ids::screen))
            problems.add (where + ": type \"" + screen.getType().toString() + "\"");

        requireProperty (screen, ids::name, where, problems);
        requireWholeNumber (screen, ids::uniqueId, where, problems, false);
        requireProperty (screen, ids::enabled, where, problems);

        int sliceNumber = 0;

        for (const auto& slice : screen)
        {
            const auto sliceWhere = where + " slice " + juce::String (sliceNumber++);

            if (! slice.hasType (ids::slice))
                problems.add (sliceWhere + ": type \"" + slice.getType().toString() + "\"");

            requireProperty (slice, ids::name, sliceWhere, problems);
            requireWholeNumber (slice, ids::uniqueId, sliceWhere, problems, false);

            bool hasPath = false, hasOutput = false;

            for (const auto& points : slice)
            {
                // Only "points" children count. The one named path must also carry a finite
                // rotation, and both path and outputPoints must appear at least once.
                if (! points.hasType (ids::points))
                    continue;

                const auto name = points[ids::name].toString();

                if (name == ids::path.toString())
                {
                    hasPath = true;

                    if (! isFiniteNumber (points[ids::rotation]))
                        problems.add (sliceWhere + ": path rotation \"" + points[ids::rotation].toString() + "\"");
                }
                else if (name == ids::outputPoints.toString())
                {
                    hasOutput = true;
                }

                // Every points list is checked whatever its name, including lists that are neither
                // path nor outputPoints.
                checkPointsList (points, sliceWhere + " " + name, problems);
            }

            if (! hasPath)
                problems.add (sliceWhere + ": no \"path\" points");
            if (! hasOutput)
                problems.add (sliceWhere + ": no \"outputPoints\" points");

            checkPosition (slice, sliceWhere, problems);
        }
    }
}

// The slice ids of a focal's "vertices" elements, in order.
juce::Array<juce::int64> vertexSliceIds (const juce::ValueTree& focal)
{
    juce::Array<juce::int64> ids;

    // Only vertices children are read, in order and with duplicates kept, which the exact shared
    // comparison below depends on.
    for (const auto& vertices : focal)
        if (vertices.hasType (ids::vertices))
            ids.add ((juce::int64) vertices[ids::uniqueId]);

    return ids;
}

void checkLooks (const juce::ValueTree& looks, bool valuesInRange, juce::StringArray& problems)
{
    // checkLooksTree supplies the value rules; the loop below adds the structure checks, and its
    // messages are prefixed with where they were found.
    for (const auto& problem : checkLooksTree (looks, valuesInRange).problems)
        problems.add ("looks: " + problem);

    int lookNumber = 0;

    for (const auto& look : looks)
    {
        const auto where = "look " + juce::String (lookNumber++);

        if (! look.hasType (ids::look))
            problems.add (where + ": type \"" + look.getType().toString() + "\"");

        requireWholeNumber (look, ids::x, where, problems, true);
        requireWholeNumber (look, ids::y, where, problems, true);

        const auto focals = look.getChildWithName (ids::focals);
        // Slice ids from all focals are gathered first so that each focal can be compared with
        // every other one.
        juce::Array<juce::Array<juce::int64>> sliceIds;

        for (const auto& focal : focals)
            sliceIds.add (vertexSliceIds (focal));

        for (int f = 0; f < focals.getNumChildren(); ++f)
        {
            const auto focal = focals.getChild (f);
            const auto focalWhere = where + " focal " + juce::String (f);

            if (! focal.hasType (ids::focal))
                problems.add (focalWhere + ": type \"" + focal.getType().toString() + "\"");

            const auto uId = focal[ids::uId].toString();
            // uId must be exactly 32 lowercase hex characters; uppercase letters fail.
            if (uId.length() != 32 || ! uId.containsOnly ("0123456789abcdef"))
                problems.add (focalWhere + ": uId \"" + uId + "\"");

            for (const auto* setting : { &ids::distribution, &ids::flip, &ids::extend, &ids::cover })
                requireWholeNumber (focal, *setting, focalWhere, problems, false);

            checkPosition (focal, focalWhere, problems);

            // What "shared" must hold, as the plug-in pairs it with "vertices".
            juce::Array<juce::int64> expected;

            // The other focals form the outer loop, so ids are grouped by the focal they match,
            // and an id shared with two others is added twice. With vertices [1 2], [2 3] and [2],
            // focal 0 expects [2 2].
            for (int other = 0; other < sliceIds.size(); ++other)
                if (other != f)
                    for (auto id : sliceIds[f])
                        if (sliceIds[other].contains (id))
                            expected.add (id);

            juce::Array<juce::int64> written;

            for (const auto& slice : focal.getChildWithName (ids::shared))
                written.add ((juce::int64) slice[ids::uniqueId]);

            // The comparison depends on order and counts duplicates, so shared must match the
            // expected list exactly, not merely as a set.
            if (written != expected)
            {
                juce::StringArray writtenText, expectedText;
                for (auto id : written)
                    writtenText.add (juce::String (id));
                for (auto id : expected)
                    expectedText.add (juce::String (id));

                problems.add (focalWhere + ": shared [" + writtenText.joinIntoString (" ") + "] where its vertices give ["
                              + expectedText.joinIntoString (" ") + "]");
            }
        }
    }
}

// Every property anywhere that looks like a number must be a finite one.
void checkAllNumbersFinite (const juce::ValueTree& tree, const juce::String& where, juce::StringArray& problems)
{
    // Properties at this level are checked first, then the function recurses. The path grows by
    // each child's type, for example the root type followed by /looks/look.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto value = tree[name];
        const auto text = value.toString().trim().toLowerCase();

        const bool numeric = value.isDouble() || value.isInt() || value.isInt64();
        // Text is rejected only for these exact spellings, so non-numeric text such as "abc"
        // passes this scan.
        const bool looksNonFinite = text == "nan" || text == "-nan" || text == "inf" || text == "-inf"
                                    || text == "infinity" || text == "-infinity";

        if ((numeric && ! std::isfinite ((double) value)) || looksNonFinite)
            problems.add (where + ": \"" + name.toString() + "\" is not finite");
    }

    for (const auto& child : tree)
        checkAllNumbersFinite (child, where + "/" + child.getType().toString(), problems);
}
} // namespace

juce::StringArray checkDocumentContract (const juce::ValueTree& document, DocumentContractOptions options)
{
    juce::StringArray problems;

    // An invalid tree stops at once with a single problem, because nothing below it can be read.
    if (! document.isValid())
        return { "no document" };

    if (! document.hasType (ids::Corvadine))
        problems.add ("the root is \"" + document.getType().toString() + "\"");

    requireProperty (document, ids::version, "root", problems);

    // assFile, arenaScreens and looks must each appear exactly once; the count is computed again
    // only to build the message.
    for (const auto* type : { &ids::assFile, &ids::arenaScreens, &ids::looks })
        if (countChildren (document, *type) != 1)
            problems.add (juce::String (countChildren (document, *type)) + " \"" + type->toString() + "\" children");

    const auto guides = countChildren (document, ids::bgImage);
    // bgImage may be absent unless the options require a guide; more than one is always a problem.
    if (guides > 1 || (options.requireGuide && guides != 1))
        problems.add (juce::String (guides) + " \"bgImage\" children");

    // The checks below run on the first child of each type even when the count above was wrong.
    if (const auto assFile = document.getChildWithName (ids::assFile); assFile.isValid())
        checkAssFile (assFile, problems);

    // An empty "bgImage" is what a load leaves while there is no guide.
    if (const auto guide = document.getChildWithName (ids::bgImage);
        guide.isValid() && (guide.getNumProperties() > 0 || guide.getNumChildren() > 0))
    {
        requireProperty (guide, ids::file, "bgImage", problems);
        requireProperty (guide, ids::bounds, "bgImage", problems);
        checkPosition (guide, "bgImage", problems);
    }

    if (const auto screens = document.getChildWithName (ids::arenaScreens); screens.isValid())
        checkArenaScreens (screens, problems);

    if (const auto looks = document.getChildWithName (ids::looks); looks.isValid())
        checkLooks (looks, options.valuesInRange, problems);

    // This scan runs last over the whole tree, so a bad number can be reported both here and by a
    // specific check above.
    checkAllNumbersFinite (document, document.getType().toString(), problems);
    return problems;
}

juce::StringArray checkDocumentFile (const juce::File& file, DocumentContractOptions options)
{
    const auto root = parseXmlFileSafely (file);

    // A file that is missing or does not parse gives one problem naming the file, so the result is
    // never empty for it.
    if (root == nullptr)
        return { file.getFullPathName() + ": not a readable XML file" };

    return checkDocumentContract (juce::ValueTree::fromXml (*root), options);
}
} // namespace corvadine::test
