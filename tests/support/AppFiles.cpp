/*
 * Tests use these helpers to find the application's folder and preferences file under the
 * documents folder, to build preferences text that names a given document, and to read saved
 * documents back or check them against the contract.
 */
#include "support/AppFiles.h"

#include "support/DocumentContract.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

namespace corvadine::test
{
juce::File appFolder()
{
    return documentsFolder().getChildFile ("Corvadine");
}

juce::File prefsFile()
{
    return appFolder().getChildFile ("preferences/preferences.xml");
}

juce::String freshPreferences (const juce::String& documentPath)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
           "<preferences>\r\n"
           "  <lastusedfile fullpathname=\"" + documentPath + "\"/>\r\n"
           "  <app version=\"0.9.9.d\"/>\r\n"
           "</preferences>\r\n";
}

juce::ValueTree readDocument (const juce::File& file)
{
    auto root = parseXmlFileSafely (file);
    // A file that is missing or does not parse gives an invalid ValueTree rather than throwing, so
    // callers test isValid().
    return root != nullptr ? juce::ValueTree::fromXml (*root) : juce::ValueTree();
}

void expectKeepsContract (const juce::File& file)
{
    const auto problems = checkDocumentFile (file);
    // Each problem goes on its own line after the file's path, so one failing expectation lists
    // every broken rule.
    EXPECT_TRUE (problems.isEmpty()) << file.getFullPathName() << ":\n" << problems.joinIntoString ("\n");
}
} // namespace corvadine::test
