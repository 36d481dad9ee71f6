/*
 * Checks the meshes written into "looks" and "vertexData" trees and collects each broken rule as
 * text instead of stopping at the first. readElement splits an element's children into vertex
 * values and indices and checks their order, finiteness and group sizes. checkIndices then checks
 * that each index lies within that element's own vertices. checkLooksTree numbers vertices across
 * the whole subtree by passing its running vertexCount as each element's first index.
 */
#include "support/model/MeshChecks.h"

#include "model/Ids.h"

#include <cmath>

namespace corvadine::test
{
namespace
{
struct Element
{
    std::vector<double> values;
    std::vector<int> indices;
};

// The "vertex" and "index" children of an element, with the order rule.
Element readElement (const juce::ValueTree& tree, const juce::String& where, juce::StringArray& problems)
{
    // A vertex after an index is reported but still read, and the same holds for a non-finite
    // value, so the counts and later checks cover every child. Children of any other type are
    // ignored.
    Element element;
    bool indexSeen = false;

    for (auto child : tree)
    {
        if (child.hasType (ids::vertex))
        {
            if (indexSeen)
                problems.add (where + ": a vertex after an index");

            auto value = (double) child[ids::value];
            if (! std::isfinite (value))
                problems.add (where + ": a vertex value that is not finite");
            element.values.push_back (value);
        }
        else if (child.hasType (ids::index))
        {
            indexSeen = true;
            // Index values are read as ints; any other property is not looked at.
            element.indices.push_back ((int) child[ids::value]);
        }
    }

    if (element.values.size() % 4 != 0)
        problems.add (where + ": " + juce::String ((int) element.values.size()) + " vertex values, not groups of four");
    if (element.indices.size() % 3 != 0)
        problems.add (where + ": " + juce::String ((int) element.indices.size()) + " indices, not groups of three");

    return element;
}

void checkIndices (const Element& element, int first, const juce::String& where, juce::StringArray& problems)
{
    // Example: first 8 and 12 values make 3 vertices, so the valid indices are 8 .. 10 and end is
    // 11.
    const auto end = first + (int) element.values.size() / 4;

    for (auto index : element.indices)
        if (index < first || index >= end)
            problems.add (where + ": index " + juce::String (index) + " outside its own vertices "
                          + juce::String (first) + " .. " + juce::String (end - 1));
}

bool within (double value, double low, double high)
{
    // The slack lets float rounding at the edges pass: -1.00005 counts as within -1 .. 1, and
    // -1.0002 does not.
    constexpr double slack = 1.0e-4;
    return value >= low - slack && value <= high + slack;
}
} // namespace

MeshCheck checkLooksTree (const juce::ValueTree& looks, bool valuesInRange)
{
    MeshCheck check;
    auto& problems = check.problems;

    if (! looks.hasType (ids::looks))
        problems.add ("the tree is not \"looks\"");

    int lookNumber = 0;
    for (auto look : looks)
    {
        const auto lookName = "look " + juce::String (lookNumber++);

        // The text check below is there because a token like "nan" may not come out as a
        // non-finite number from getDoubleValue.
        auto uvs = juce::StringArray::fromTokens (look[ids::sampleUvs].toString(), " ", {});
        if (uvs.size() != 4)
            problems.add (lookName + ": sampleUvs \"" + look[ids::sampleUvs].toString() + "\"");
        for (auto& number : uvs)
            if (! std::isfinite (number.getDoubleValue()) || number.containsIgnoreCase ("nan") || number.containsIgnoreCase ("inf"))
                problems.add (lookName + ": sampleUvs number " + number);

        auto focals = look.getChildWithName (ids::focals);
        // A missing focals child is reported once; iterating the invalid tree then visits nothing.
        if (! focals.isValid())
            problems.add (lookName + ": no focals");

        int focalNumber = 0;
        for (auto focal : focals)
        {
            const auto focalName = lookName + " focal " + juce::String (focalNumber++);

            if (! focal.getChildWithName (ids::shared).isValid())
                problems.add (focalName + ": no shared");

            int verticesNumber = 0;
            for (auto vertices : focal)
            {
                // Other children of a focal, such as its shared list, are skipped without being
                // counted.
                if (! vertices.hasType (ids::vertices))
                    continue;

                const auto where = focalName + " vertices " + juce::String (verticesNumber++);
                if (! vertices.hasProperty (ids::uniqueId))
                    problems.add (where + ": no uniqueId");

                auto element = readElement (vertices, where, problems);
                // The running vertexCount is the first index this element may use, so it has to be
                // read before the count is added to below.
                checkIndices (element, check.vertexCount, where, problems);

                if (valuesInRange)
                    for (size_t i = 0; i < element.values.size(); ++i)
                    {
                        // Within each group of four, positions 0 and 1 are x and y (-1 .. 1) and
                        // positions 2 and 3 are u and v (0 .. 1).
                        const bool isPosition = i % 4 < 2;
                        if (! within (element.values[i], isPosition ? -1.0 : 0.0, 1.0))
                            problems.add (where + ": value " + juce::String (element.values[i]) + " out of range");
                    }

                check.vertexCount += (int) element.values.size() / 4;
                check.triangleCount += (int) element.indices.size() / 3;
            }
        }
    }

    return check;
}

MeshCheck checkVertexDataTree (const juce::ValueTree& vertexData)
{
    MeshCheck check;

    if (! vertexData.hasType (ids::vertexData))
        check.problems.add ("the tree is not \"vertexData\"");

    auto element = readElement (vertexData, "vertexData", check.problems);
    // A lone mesh numbers its vertices from 0.
    checkIndices (element, 0, "vertexData", check.problems);
    check.vertexCount = (int) element.values.size() / 4;
    check.triangleCount = (int) element.indices.size() / 3;
    return check;
}
} // namespace corvadine::test
