/*
 * Tests the number readers and writers of util/NumberText: leading integers read into 64 and 32
 * bits, decimals read as doubles and floats, huge exponents, conversions from juce::var, and the
 * text written for doubles. Readers are checked against juce::String::getDoubleValue. Writers are
 * checked against juce::var's text and against std::to_chars with six significant digits. The
 * random cases use fixed seeds, so a failure repeats on every run.
 */
#include "util/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

using namespace corvadine;

TEST (HostNumbers, ReadsTheLeadingIntegerOfATable)
{
    // Values outside the 32-bit range read as 0 in the narrow reader: "2147483648" gives 0, while
    // "-2147483648" keeps INT_MIN. Values beyond 64 bits read as 0 in both readers.
    struct Case { const char* text; juce::int64 wide; int narrow; };
    // "0x10" reads the leading 0 and stops at the x. "- 5" reads 0 because the sign must touch the
    // digits.
    const Case cases[] = {
        { "12", 12, 12 },
        { "-12", -12, -12 },
        { "+7", 7, 7 },
        { "  \t 42", 42, 42 },
        { "12abc", 12, 12 },
        { "abc", 0, 0 },
        { "", 0, 0 },
        { "-", 0, 0 },
        { "1.9", 1, 1 },
        { "0x10", 0, 0 },
        { "- 5", 0, 0 },
        { "1666869860661", 1666869860661LL, 0 },           // too wide for 32 bits
        { "2147483647", 2147483647LL, 2147483647 },
        { "-2147483648", -2147483648LL, std::numeric_limits<int>::min() },
        { "2147483648", 2147483648LL, 0 },
        { "9223372036854775807", std::numeric_limits<juce::int64>::max(), 0 },
        { "-9223372036854775808", std::numeric_limits<juce::int64>::min(), 0 },
        { "9223372036854775808", 0, 0 },
        { "99999999999999999999999999", 0, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (int64FromText (c.text), c.wide) << c.text;
        EXPECT_EQ (intFromText (c.text), c.narrow) << c.text;
    }
}

TEST (DocumentFormat, LeadingIntegerTable)
{
    // Unlike int64FromText, leadingInteger saturates on overflow to the int64 limits, and it
    // accepts a "+" only when allowPlus is set.
    struct Case { const char* text; bool allowPlus; juce::int64 expected; };
    const Case cases[] = {
        { "42", false, 42 },       { "  -17x", false, -17 }, { "+5", false, 0 },
        { "+5", true, 5 },         { "-", true, 0 },         { "", false, 0 },
        { "abc", false, 0 },       { "9223372036854775807", false, std::numeric_limits<juce::int64>::max() },
        { "9223372036854775808", false, std::numeric_limits<juce::int64>::max() },
        { "-9223372036854775808", false, std::numeric_limits<juce::int64>::min() },
        { "-99999999999999999999", false, std::numeric_limits<juce::int64>::min() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (leadingInteger (c.text, c.allowPlus), c.expected) << c.text;
}

TEST (HostNumbers, ReadsNumbersAndTurnsNonFiniteOnesIntoZero)
{
    struct Case { const char* text; float expected; };
    // Infinite and NaN results, and values beyond float's range, read as 0: "1e39" exceeds the
    // float maximum of about 3.4e38, while "3.4e38" still fits. "-12..5" stops at the second
    // point.
    const Case cases[] = {
        { "0.5", 0.5f },
        { "-106.6669921875", -106.6669921875f },
        { "  3e2", 300.0f },
        { "1.5xyz", 1.5f },
        { "abc", 0.0f },
        { "", 0.0f },
        { "nan", 0.0f },
        { "-NaN", 0.0f },
        { "inf", 0.0f },
        { "-inf", 0.0f },
        { "1e999", 0.0f },     // overflows double
        { "1e39", 0.0f },      // overflows float
        { "-1e39", 0.0f },
        { "3.4e38", 3.4e38f },
        { "1920.000244140625", 1920.000244140625f },
        { "-0.000244140625", -0.000244140625f },
        { ".5", 0.5f },
        { "7.", 7.0f },
        { "+2.25", 2.25f },
        { "-12..5", -12.0f },
        { "0.1234567890123456789", 0.1234567890123456789f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (floatFromText (c.text), c.expected) << c.text;
}

TEST (HostNumbers, ReadsEveryDecimalAsJuceReadsIt)
{
    // Host files write numbers with up to 17 digits in every form: each one
    // must read to exactly the float that juce::String::getDoubleValue gives.
    juce::Random random (1234);

    for (int i = 0; i < 20000; ++i)
    {
        // nextInt's range excludes its end, so scales run from 10^-6 to 10^7 and digit counts from
        // 0 to 17.
        const auto number = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -6, 8 }));
        const auto digits = random.nextInt ({ 0, 18 });
        const juce::String text = i % 3 == 0 ? juce::String (number, digits)
                                : i % 3 == 1 ? juce::String ((float) number)
                                             : juce::String (number);
        // The expected float is JUCE's double rounded to float, so floatFromText must match that
        // two-step rounding.
        const auto expected = (float) text.getDoubleValue();

        ASSERT_EQ (doubleFromText (text), text.getDoubleValue()) << text;
        // Signs are compared on their own because -0.0f and 0.0f compare equal.
        ASSERT_EQ (std::signbit (floatFromText (text)), std::signbit (expected)) << text;
        ASSERT_EQ (floatFromText (text), expected) << text;
    }
}

TEST (HostNumbers, ReadsTheHostsExactFloatTextsAsJuceReadsThem)
{
    // The host writes a float's exact decimal value, often 19 and more
    // digits ("-113.7778472900390625"), of which JUCE reads the first 18.
    std::vector<juce::String> texts { "-113.7778472900390625", "-8.0000066757202148438", "400.000091552734375",
                                      "0.000000000000000000000000001234567890123456789", "123456789012345678.5",
                                      "1234567890123456789", "99999999999999999999.9", "0.99999999999999999999",
                                      "00000000000000000000012.5", "-0000.0000001", "7.", ".25", "-.5" };
    juce::Random random (4321);

    for (int i = 0; i < 5000; ++i)
    {
        const auto value = static_cast<float> ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -8, 8 })));
        char exact[128];
        // Each float is printed as its double with 60 fixed decimals.
        auto* end = std::to_chars (exact, exact + sizeof (exact), static_cast<double> (value), std::chars_format::fixed, 60).ptr;

        // Trailing zeros are trimmed but one digit is kept after the point: "2.500" becomes "2.5"
        // and "3.000" becomes "3.0".
        while (end[-1] == '0' && end[-2] != '.')
            --end;

        texts.push_back (juce::String (exact, static_cast<size_t> (end - exact)));
    }

    for (const auto& text : texts)
    {
        const auto expected = static_cast<float> (text.getDoubleValue());
        ASSERT_EQ (doubleFromText (text), text.getDoubleValue()) << text;
        ASSERT_EQ (std::signbit (floatFromText (text)), std::signbit (expected)) << text;
        ASSERT_EQ (floatFromText (text), expected) << text;
    }
}

TEST (HostNumbers, ExponentsOfMoreThanNineDigitsReadAsTheirTrueValueWouldWithoutOverflow)
{
    // JUCE's own reader overflows an int on these (undefined behaviour).
    struct Case { const char* text; double expected; };
    // An exponent too large in either direction saturates the value to infinity or to 0.
    // "e99999999999" has no digits before the e, so it reads 0. Leading zeros of an exponent are
    // skipped: "2.5e0…01" reads as 2.5e1, or 25.
    const Case cases[] = {
        { "1e7777777777", std::numeric_limits<double>::infinity() },
        { "-1E+99999999999999999999", -std::numeric_limits<double>::infinity() },
        { "1.5e-7777777777", 0.0 },
        { " 0.25e-12345678901x", 0.0 },
        { "2.5e000000000000000000001", 25.0 }, // leading zeros are not digits that count
        { "3e123456789", std::numeric_limits<double>::infinity() },
        { "e99999999999", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (doubleFromText (c.text), c.expected) << c.text;

    // The float reader turns this infinite value into 0, as it does every non-finite one.
    EXPECT_EQ (floatFromText ("1e7777777777"), 0.0f);
    EXPECT_EQ (floatFromVar (juce::var ("-4e-99999999999")), 0.0f);
}

TEST (HostNumbers, ReadsValueTreePropertiesWhetherTextOrNumber)
{
    // Text and number vars read alike. NaN, 1e300 and a void var give 0, and 2^40 is outside the
    // 32-bit range, so intFromVar gives 0 for it.
    EXPECT_EQ (int64FromVar (juce::var ("-12")), -12);
    EXPECT_EQ (int64FromVar (juce::var ((juce::int64) 1666869860661LL)), 1666869860661LL);
    EXPECT_EQ (int64FromVar (juce::var (std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ (int64FromVar (juce::var (1.0e300)), 0);
    EXPECT_EQ (int64FromVar (juce::var()), 0);
    EXPECT_EQ (intFromVar (juce::var ((juce::int64) 1LL << 40)), 0);

    EXPECT_EQ (floatFromVar (juce::var ("2.5")), 2.5f);
    EXPECT_EQ (floatFromVar (juce::var (std::numeric_limits<double>::infinity())), 0.0f);
    EXPECT_EQ (floatFromVar (juce::var ("nan")), 0.0f);
    EXPECT_EQ (floatFromVar (juce::var (7)), 7.0f);

    EXPECT_TRUE (boolFromVar (juce::var ("1")));
    EXPECT_TRUE (boolFromVar (juce::var ("true")));
    EXPECT_TRUE (boolFromVar (juce::var (true)));
    EXPECT_FALSE (boolFromVar (juce::var ("0")));
    // A number too large for 64 bits reads as false.
    EXPECT_FALSE (boolFromVar (juce::var ("-2147483648000000000000")));
    EXPECT_FALSE (boolFromVar (juce::var()));
}

TEST (DocumentFormat, DoublesAreWrittenAsJuceWritesThem)
{
    // Files written before keep their text: every double reads as juce::var
    // writes it, in every range of magnitude and at its edges.
    std::vector<double> values { 0.0, -0.0, 1.0, -7.0, 0.5, 1.0e-5, -1.0e-5, 1.0e6, 999999.99,
                                 1.0e-3, 0.1, 0.01, 1.0e-4, 12345.678, 2147483647.0, -2147483648.5,
                                 1.0e300, -4.9e-324, 49040.0, 0.9230769276618958, -0.8709677457809448 };
    juce::Random random (77);

    // Exact ties at the last digit kept, which printf rounds to the even
    // digit: m / 2^16 has sixteen decimals ending in 5.
    for (auto m : { 1, 3, 5, 65535, 65537, 131071, 655355 })
        for (auto sign : { 1.0, -1.0 })
            values.push_back (sign * std::ldexp (static_cast<double> (m), -16) + sign);

    // Half the random values are rounded through float first, as placement values are.
    for (int i = 0; i < 20000; ++i)
    {
        // Scales run from 10^-8 to 10^8.
        const auto magnitude = std::pow (10.0, random.nextInt ({ -8, 9 }));
        const auto value = (random.nextDouble() - 0.5) * magnitude;
        values.push_back (i % 2 == 0 ? value : static_cast<double> (static_cast<float> (value)));
    }

    // Every decade edge of the fixed range, and its neighbours.
    for (auto edge : { 1.0e-5, 1.0e-4, 1.0e-3, 0.01, 0.1, 1.0, 10.0, 100.0, 1000.0, 1.0e4, 1.0e5, 1.0e6 })
        for (auto value : { std::nextafter (edge, 0.0), edge, std::nextafter (edge, 2.0e6) })
            values.insert (values.end(), { value, -value });

    for (auto value : values)
        ASSERT_EQ (doubleText (value), juce::var (value).toString()) << value;
}

TEST (DocumentFormat, SixSignificantDigitsAsPrintfWritesThem)
{
    // Includes values at the sixth digit's rounding edge: 999999.4 writes "999999", while 999999.5
    // rounds up to 1000000 and so switches to "1e+06".
    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 10.0, 0.1, 1.0e-4, 9.99995e-5, 9.99994e-5, 5.0e-5,
                                 999999.5, 999999.4, 1.0e6, 99999.95, 9.999995, 0.5, 0.25, 2.5, 1.0e-7,
                                 123456.5, 123457.5, 1.5e-5, 49040.125, 4460.0, -8.74228e-08, 3.0e38 };

    // Float values, as placements hold them, over every decade, with the
    // decade edges and the halfway points of the sixth digit.
    juce::Random random (2024);

    for (int i = 0; i < 50000; ++i)
    {
        // Scales run from 10^-7 to 10^7.
        const auto magnitude = std::pow (10.0, random.nextInt ({ -7, 8 }));
        values.push_back (static_cast<float> ((random.nextDouble() - 0.5) * magnitude));
    }

    for (int e = -6; e <= 7; ++e)
    {
        const auto edge = std::pow (10.0, e);
        values.insert (values.end(), { edge, std::nextafter (edge, 0.0), std::nextafter (edge, 1.0e9),
                                       static_cast<double> (static_cast<float> (edge)),
                                       edge * 1.234565, edge * 9.999995, -edge * 5.000005 });
    }

    for (auto value : values)
    {
        char expected[64], actual[64];
        // std::to_chars with general format and precision 6 is the reference, which matches
        // printf's %g output.
        const auto expectedEnd = std::to_chars (expected, expected + sizeof (expected), value, std::chars_format::general, 6).ptr;
        // The writer returns the end of its text in actual, so both results are compared as
        // ranges.
        const auto actualEnd = writeSixSignificantDigits (value, actual);
        ASSERT_EQ (std::string (actual, actualEnd), std::string (expected, expectedEnd)) << value;
    }
}
