#pragma once

#include "widgets/DialogComponent.h"

namespace corvadine::test
{
// The dialog in front, running its modal loop, or null.
inline DialogComponent* topDialog()
{
    return dynamic_cast<DialogComponent*> (juce::Component::getCurrentlyModalComponent());
}
} // namespace corvadine::test
