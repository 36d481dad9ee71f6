// Application entry point: starts the JUCE application.
#include "app/CorvadineApplication.h"
#include "platform/MemoryTuning.h"

namespace
{
// Before main, and so before JUCE or the application start a thread.
const bool memoryTuned = (corvadine::tuneMemoryAllocator(), true);
} // namespace

START_JUCE_APPLICATION (corvadine::CorvadineApplication)
