#pragma once

#include "model/FileLess.h"

namespace corvadine::test
{
// A store that counts the deferred saves that actually run and records what
// it would tell the user about failed writes, instead of showing a dialog.
struct RecordingStore final : FileLess
{
    void timerCallback() override
    {
        ++saves;
        FileLess::timerCallback();
    }

    void showWriteFailure (const juce::String& error) override { told.add (error); }

    int saves = 0;
    juce::StringArray told;
};
} // namespace corvadine::test
