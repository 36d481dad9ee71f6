/*
 * Turns a "vertexData" tree back into the plain arrays the preview draws from: "vertex" children
 * fill the vertex values in order, "index" children the indices, and children of any other type
 * are skipped.
 */
#include "model/PreviewMesh.h"

#include "model/Ids.h"
#include "util/Finite.h"

namespace corvadine
{
PreviewMesh previewMeshFromTree (const juce::ValueTree& vertexData)
{
    PreviewMesh mesh;

    // An invalid tree gives an empty mesh.
    if (! vertexData.isValid())
        return mesh;

    const auto numChildren = vertexData.getNumChildren();
    mesh.vertexValues.reserve ((size_t) numChildren);

    for (const auto& child : vertexData)
    {
        const auto type = child.getType();

        if (type == ids::vertex)
            mesh.vertexValues.push_back (finiteFloat ((double) child.getProperty (ids::value)));
        else if (type == ids::index)
            mesh.indexValues.push_back ((int) child.getProperty (ids::value));
    }

    return mesh;
}
} // namespace corvadine
