#pragma once

#include <juce_core/juce_core.h>

namespace corvadine
{
// Numbers as the host's files and saved documents hold them, read from
// their text and written as JUCE writes them. Every reader
// here but doubleFromText (whose callers guard its result) gives a finite,
// in-range value for any text at all, because what it returns is stored in
// the document and divided by downstream.

// Integer of a text: leading white space is skipped, then an optional sign
// and the decimal digits up to the first other character are read. A text
// without digits, or one whose value does not fit, gives 0.
juce::int64 int64FromText (juce::StringRef text);
int intFromText (juce::StringRef text);

// The leading decimal integer of the text: blanks skipped, an optional "-"
// (and "+" when allowed), digits up to the first other character; 0 when
// there is none. Out-of-range values saturate instead of overflowing: the
// document's own readers and the version numbers take the nearest value,
// where int64FromText, which reads the host's ids and numbers, gives 0.
juce::int64 leadingInteger (const juce::String& text, bool allowPlus = false) noexcept;

// Number of a text as juce::String::getDoubleValue reads it, but without
// its overflow of an int on an exponent of more than nine digits (undefined
// behaviour): such an exponent reads as nine nines, giving 0 or infinity as
// its true value would. May give "nan" and infinities; every reader of a
// file's text calls this instead of JUCE's own.
double doubleFromText (juce::StringRef text);

// Number of a text (as doubleFromText reads it) narrowed to float. "nan",
// "inf" and values beyond float's range give 0. A host file holds tens of
// thousands of these: plain decimals are read without JUCE's reader, to the
// same value.
float floatFromText (juce::StringRef text);

// The same rules for a property of a value tree, which holds a string when
// it was read from XML and a number when it was set in memory.
juce::int64 int64FromVar (const juce::var& value);
int intFromVar (const juce::var& value);
float floatFromVar (const juce::var& value);
bool boolFromVar (const juce::var& value);

//==============================================================================
// Writing

// Room for the text of any double that writeDoubleText writes.
constexpr int maxDoubleTextLength = 64;

// The text of a finite double as juce::var gives it (printf's text at 16
// significant digits, fixed from 1e-5 up to 1e6 and scientific outside,
// trimmed), written into the text, which has room for maxDoubleTextLength
// characters; returns the end. The document is written with it.
char* writeDoubleText (double value, char* text);

// The same as a string, for any double (one that is not finite gets
// juce::var's own text).
juce::String doubleText (double value);

// printf's "%.6g" of the value (the text juce::String gives a float), written
// into the text, which has room for 32 characters; returns the end.
char* writeSixSignificantDigits (double value, char* text);
} // namespace corvadine
