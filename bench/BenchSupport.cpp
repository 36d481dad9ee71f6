/*
 * Keeps the benchmarks' shared state in function-local statics: work queued to run at the end,
 * goals and figures registered by name, and one scratch folder. Registration can happen during
 * static initialisation, before the runs, and the summary reads it afterwards.
 */
#include "BenchSupport.h"

namespace corvadine::bench
{
namespace
{
// A static inside a function is built on first call, so registrations made from other files'
// static initialisers do not depend on initialisation order.
juce::File& folder()
{
    static juce::File made;
    return made;
}

std::vector<std::function<void()>>& endWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

std::map<juce::String, double>& goals()
{
    static std::map<juce::String, double> registered;
    return registered;
}
std::map<juce::String, Figure>& figures()
{
    static std::map<juce::String, Figure> recorded;
    return recorded;
}
} // namespace

void whenBenchmarksEnd (std::function<void()> work)
{
    endWork().push_back (std::move (work));
}

void runEndWork()
{
    // Moving the work out and then clearing leaves the registry empty, so work queued by a step
    // waits for a later call.
    auto work = std::move (endWork());
    endWork().clear();

    for (auto& step : work)
        step();
}

void recordFigureMilliseconds (const juce::String& name, double milliseconds)
{
    // operator[] makes an empty Figure on first use, so goals and values may arrive in any order.
    figures()[name].values.push_back (milliseconds);
}

void setFigureGoalMilliseconds (const juce::String& name, double milliseconds)
{
    figures()[name].goalMs = milliseconds;
}

void setFigureMedianGoalMilliseconds (const juce::String& name, double milliseconds)
{
    figures()[name].medianGoalMs = milliseconds;
}

const std::map<juce::String, Figure>& recordedFigures()
{
    return figures();
}

void setGoalMilliseconds (const juce::String& benchmarkName, double milliseconds)
{
    goals()[benchmarkName] = milliseconds;
}

const std::map<juce::String, double>& registeredGoalsMilliseconds()
{
    return goals();
}

juce::File scratchFolder()
{
    // An empty File means the folder is not made yet; removal does not reset it.
    if (folder() == juce::File())
    {
        folder() = juce::File::createTempFile ("corvadine-bench");
        folder().createDirectory();
    }

    return folder();
}

void removeScratchFolder()
{
    if (folder() != juce::File())
        folder().deleteRecursively();
}
} // namespace corvadine::bench
