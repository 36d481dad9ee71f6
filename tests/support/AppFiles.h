#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The application's own files in the test's HOME: its folder, its
// preferences, and its documents read back and checked.
namespace corvadine::test
{
// The application's folder in the documents folder ("Corvadine"), where
// the store keeps new documents and the preferences.
juce::File appFolder();

// The preferences file in the application's folder.
juce::File prefsFile();

// Preferences as the store writes them on a first start: the document as the
// last one used, and the application's version.
juce::String freshPreferences (const juce::String& documentPath);

// A document file read back as the application reads files, through the
// guarded parser (host/HostXmlFile.h): an invalid tree when the file is
// missing or does not parse.
juce::ValueTree readDocument (const juce::File& file);

// Expects the document file to keep the plug-ins' contract
// (support/DocumentContract.h), naming the file and every rule it breaks.
void expectKeepsContract (const juce::File& file);
} // namespace corvadine::test
