#include "util/NumberText.h"

#include "util/Finite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corvadine
{
namespace
{
// The leading integer of the text, or 0 when it lies outside [lowest, highest].
// Written out instead of using juce::String::getIntValue, which wraps on
// overflow and negates the most negative value (undefined behaviour).
juce::int64 readLeadingInteger (juce::StringRef text, juce::int64 lowest, juce::int64 highest)
{
    auto p = text.text.findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    // The magnitude is gathered unsigned so that the most negative value fits.
    const auto limit = negative ? (juce::uint64) -(lowest + 1) + 1u : (juce::uint64) highest;
    juce::uint64 magnitude = 0;

    for (;;)
    {
        const auto c = *p;

        if (c < '0' || c > '9')
            break;

        const auto digit = (juce::uint64) (c - '0');

        if (magnitude > (limit - digit) / 10u)
            return 0;

        magnitude = magnitude * 10u + digit;
        ++p;
    }

    if (! negative)
        return (juce::int64) magnitude;

    return magnitude == 0 ? 0 : -(juce::int64) (magnitude - 1u) - 1;
}

// Plain decimals, what the host and the document write, read the way JUCE
// reads them, without its copy of the digits and its call to strtod for
// every number (most of the reading of a host setup): the first 18 digits
// (not counting zeros before the first digit of the whole part) make the
// number, the rest are dropped, and the decimal that remains is rounded
// correctly to a double, as strtod does. When those digits make an integer
// of at most 2^53, one division by an exact power of ten is that rounding;
// otherwise std::from_chars does it. Returns false, reading nothing, for everything
// else: exponents, a "+", words, zeros with their signs, more than 18 digits
// before the point.
bool readPlainDecimal (const char* p, double& result)
{
    static constexpr double powersOfTen[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18 };
    constexpr int maxDigits = 18;
    constexpr std::uint64_t largestExactInteger = std::uint64_t { 1 } << 53;

    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto negative = *p == '-';

    if (negative)
        ++p;

    // Zeros before the first digit of the whole part do not count.
    while (*p == '0')
        ++p;

    std::uint64_t mantissa = 0;
    int digits = 0;

    for (; isDigit (*p); ++p)
    {
        if (digits == maxDigits)
            return false;

        mantissa = mantissa * 10 + static_cast<std::uint64_t> (*p - '0');
        ++digits;
    }

    int decimals = 0;

    if (*p == '.')
    {
        for (++p; isDigit (*p); ++p)
        {
            if (digits == maxDigits)
                continue;

            mantissa = mantissa * 10 + static_cast<std::uint64_t> (*p - '0');
            ++digits;
            ++decimals;
        }
    }

    if (mantissa == 0 || *p == 'e' || *p == 'E')
        return false;

    if (mantissa <= largestExactInteger)
    {
        const auto magnitude = static_cast<double> (mantissa) / powersOfTen[decimals];
        result = negative ? -magnitude : magnitude;
        return true;
    }

    // The same decimal value, digits and exponent, rounded by from_chars.
    char text[48];
    auto* out = text;

    if (negative)
        *out++ = '-';

    out = std::to_chars (out, text + sizeof (text), mantissa).ptr;
    *out++ = 'e';
    out = std::to_chars (out, text + sizeof (text), -decimals).ptr;

    const auto [end, error] = std::from_chars (text, out, result);
    return error == std::errc() && end == out;
}
} // namespace

juce::int64 int64FromText (juce::StringRef text)
{
    return readLeadingInteger (text, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max());
}

int intFromText (juce::StringRef text)
{
    return (int) readLeadingInteger (text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

double doubleFromText (juce::StringRef text)
{
    double plain = 0.0;

    if (readPlainDecimal (text.text.findEndOfWhitespace().getAddress(), plain))
        return plain;

    // Finds the exponent's digits where JUCE's reader takes them: after white
    // space, a sign, digits with at most one point, an "e" and its sign.
    auto p = text.text.findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    for (bool point = false; p.isDigit() || (! point && *p == '.'); ++p)
        point = point || *p == '.';

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        while (*p == '0')
            ++p;

        const auto digits = p;
        int count = 0;

        while (p.isDigit())
        {
            ++p;
            ++count;
        }

        // Nine digits fit an int with room for JUCE's own adjustments; larger
        // exponents put any value beyond a double's range either way.
        constexpr int maxExponentDigits = 9;

        if (count > maxExponentDigits)
        {
            const auto clamped = juce::String (text.text, digits) + "999999999" + juce::String (p);
            return clamped.getDoubleValue();
        }
    }

    // Read in place otherwise: a host file holds tens of thousands of these,
    // and a copy of each text cost a quarter of the reading of its screens.
    return juce::CharacterFunctions::getDoubleValue (text.text);
}

float floatFromText (juce::StringRef text)
{
    return finiteFloat (doubleFromText (text));
}

juce::int64 leadingInteger (const juce::String& text, bool allowPlus) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    else if (allowPlus && *p == '+')
    {
        ++p;
    }

    // Accumulated as a negative number, whose range is the larger one.
    constexpr auto minimum = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;
    bool saturated = false;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<juce::int64> (*p - '0');

        if (value < (minimum + digit) / 10)
            saturated = true;
        else if (! saturated)
            value = value * 10 - digit;
    }

    if (saturated)
        return negative ? minimum : std::numeric_limits<juce::int64>::max();

    if (negative)
        return value;

    return value == minimum ? std::numeric_limits<juce::int64>::max() : -value;
}

juce::int64 int64FromVar (const juce::var& value)
{
    if (value.isString())
        return int64FromText (value.toString());

    if (value.isDouble())
    {
        const auto d = (double) value;

        // 2^63 is exact as a double; anything at or beyond it does not fit.
        if (! std::isfinite (d) || std::abs (d) >= 9223372036854775808.0)
            return 0;

        return (juce::int64) d;
    }

    return (juce::int64) value;
}

int intFromVar (const juce::var& value)
{
    const auto wide = int64FromVar (value);

    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return 0;

    return (int) wide;
}

float floatFromVar (const juce::var& value)
{
    if (value.isString())
        return floatFromText (value.toString());

    return finiteFloat ((double) value);
}

bool boolFromVar (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        return int64FromText (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    return (bool) value;
}

//==============================================================================
// Writing

namespace
{
// JUCE's trimming of a number's text: trailing zeros of the fraction (one
// zero stays after the point) and a zero exponent or leading zeros of one.
// The text is trimmed where it stands; returns its new end.
char* reduceLengthOfNumber (char* start, char* end)
{
    auto trimStart = end;
    auto trimEnd = trimStart;
    auto exponentTrimStart = end;
    auto exponentTrimEnd = exponentTrimStart;
    char currentChar = '\0';

    for (auto c = end - 1; c > start; --c)
    {
        currentChar = *c;

        if (currentChar == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (currentChar == '.')
        {
            if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                ++trimStart;

            break;
        }
        else if (currentChar == 'e' || currentChar == 'E')
        {
            auto cNext = c + 1;

            if (cNext != end)
            {
                if (*cNext == '-')
                    ++cNext;

                exponentTrimStart = cNext;

                if (cNext != end && *cNext == '+')
                    ++cNext;

                exponentTrimEnd = cNext;
            }

            while (cNext != end && *cNext++ == '0')
                exponentTrimEnd = cNext;

            if (exponentTrimEnd == end)
                exponentTrimStart = c;

            trimStart = c;
            trimEnd = trimStart;
        }
    }

    if (! ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd))
        return end;

    // The kept pieces, in order, moved down over the cut ones.
    auto* out = start;
    const auto keep = [&out] (const char* from, const char* to) { out = std::copy (from, to, out); };

    if (trimStart == trimEnd)
    {
        out = exponentTrimStart;
        keep (exponentTrimEnd, end);
    }
    else if (exponentTrimStart == exponentTrimEnd)
    {
        out = trimStart;
        keep (trimEnd, end);
    }
    else if (trimEnd == exponentTrimStart)
    {
        out = trimStart;
        keep (exponentTrimEnd, end);
    }
    else
    {
        out = trimStart;
        keep (trimEnd, exponentTrimStart);
        keep (exponentTrimEnd, end);
    }

    return out;
}

// Writes the number's decimal digits; returns the end of the text.
char* writeDigits (char* text, std::uint64_t number)
{
    return std::to_chars (text, text + 24, number).ptr;
}

constexpr std::uint64_t integerPowersOfTen[] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
    100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull,
    10000000000000ull, 100000000000000ull, 1000000000000000ull, 10000000000000000ull,
    100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull
};

// A normal, non-zero double as mantissa * 2^-shift, the mantissa's 53 bits
// with the implicit leading 1.
struct BinaryValue
{
    std::uint64_t mantissa;
    int shift;
};

BinaryValue binaryValueOf (double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return { (bits & ((std::uint64_t { 1 } << 52) - 1)) | (std::uint64_t { 1 } << 52),
             1075 - static_cast<int> ((bits >> 52) & 0x7ff) };
}

// |value| * 10^decimals rounded to a whole number as printf rounds it: the
// product m * 10^decimals / 2^shift is worked out in 128 bits with its
// remainder, so the rounding is exact and ties go to the even number. The
// caller keeps m * 10^decimals below 2^128, the shift between 1 and 127 and
// the result below 2^64.
std::uint64_t roundedScaled (BinaryValue v, int decimals)
{
    using Wide = unsigned __int128;
    const auto scale = decimals < 20 ? static_cast<Wide> (integerPowersOfTen[decimals])
                                     : static_cast<Wide> (integerPowersOfTen[19]) * 10u;
    const auto product = static_cast<Wide> (v.mantissa) * scale;
    auto scaled = static_cast<std::uint64_t> (product >> v.shift);
    const auto remainder = product & ((static_cast<Wide> (1) << v.shift) - 1);
    const auto half = static_cast<Wide> (1) << (v.shift - 1);

    if (remainder > half || (remainder == half && (scaled & 1) != 0))
        ++scaled;

    return scaled;
}

// The number scaled / 10^decimals in fixed notation, with its sign; returns
// the end. The fraction keeps all its digits.
char* writeScaled (char* out, bool negative, std::uint64_t scaled, int decimals)
{
    const auto divisor = decimals < 20 ? integerPowersOfTen[decimals] : 0;
    const auto whole = divisor != 0 ? scaled / divisor : 0;
    auto rest = divisor != 0 ? scaled % divisor : scaled;

    if (negative)
        *out++ = '-';

    out = writeDigits (out, whole);

    if (decimals == 0)
        return out;

    *out++ = '.';

    for (auto i = decimals; --i >= 0;)
    {
        out[i] = static_cast<char> ('0' + rest % 10);
        rest /= 10;
    }

    return out + decimals;
}

// printf's "%.*f" of a double with 1e-5 < |value| < 1e6 and at most 20
// decimals, trailing zeros of the fraction trimmed (one stays after the
// point). |value| * 10^decimals stays below 10^16 for the decimals used here.
char* formatFixed (double value, int decimals, char* text)
{
    auto* out = writeScaled (text, value < 0, roundedScaled (binaryValueOf (value), decimals), decimals);

    while (out[-1] == '0' && out[-2] != '.')
        --out;

    return out;
}
} // namespace

// The text of a finite double as juce::var gives it: printf's text at 16
// significant digits, fixed from 1e-5 up to 1e6 and scientific outside,
// trimmed. juce::var writes a double through a freshly built stream per
// number, which was half of a deferred save; here the common fixed case is
// worked out in integers and only the rest goes through to_chars. Returns
// the end of the text.
char* writeDoubleText (double value, char* text)
{
    auto* const limit = text + maxDoubleTextLength;
    const auto absValue = std::abs (value);

    if (absValue >= 1.0e6 || absValue <= 1.0e-5)
    {
        const auto end = std::to_chars (text, limit, value, std::chars_format::scientific, 15).ptr;
        return reduceLengthOfNumber (text, end);
    }

    if (static_cast<double> (static_cast<int> (value)) == value)
    {
        auto* out = std::to_chars (text, limit, static_cast<int> (value)).ptr;
        *out++ = '.';
        *out++ = '0';
        return out;
    }

    const auto decimals = [absValue]
    {
        if (absValue < 1.0)
        {
            if (absValue >= 1.0e-3)
            {
                if (absValue >= 1.0e-1) return 16;
                if (absValue >= 1.0e-2) return 17;
                return 18;
            }

            if (absValue >= 1.0e-4) return 19;
            return 20;
        }

        if (absValue < 1.0e3)
        {
            if (absValue < 1.0e1) return 15;
            if (absValue < 1.0e2) return 14;
            return 13;
        }

        if (absValue < 1.0e4) return 12;
        if (absValue < 1.0e5) return 11;
        return 10;
    }();

    return formatFixed (value, decimals, text);
}

juce::String doubleText (double value)
{
    if (! std::isfinite (value))
        return juce::var (value).toString();

    char text[maxDoubleTextLength];
    return juce::String (text, static_cast<size_t> (writeDoubleText (value, text) - text));
}

char* writeSixSignificantDigits (double value, char* text)
{
    // The fixed form covers exponents -4 to 5, where the scaled value stays
    // far inside the exact range; zeros, the scientific form and anything
    // not finite or not normal go through to_chars.
    const auto absValue = std::abs (value);

    if (std::isnormal (value) && absValue >= 5.0e-5 && absValue < 1.0e6)
    {
        const auto v = binaryValueOf (value);

        // The decimal exponent, from the binary one; off by one at most,
        // which the digits count then mends.
        auto exponent = static_cast<int> (std::floor ((52 - v.shift) * 0.30102999566398120));

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto decimals = 5 - exponent;

            if (decimals < 0 || decimals > 9)
                break;

            const auto scaled = roundedScaled (v, decimals);

            // Six significant digits: anything else means another exponent,
            // one more also when the rounding carried into a seventh digit.
            if (scaled >= integerPowersOfTen[6])
            {
                ++exponent;
                continue;
            }

            if (scaled < integerPowersOfTen[5])
            {
                --exponent;
                continue;
            }

            auto* out = writeScaled (text, value < 0, scaled, decimals);

            if (decimals > 0)
            {
                while (out[-1] == '0')
                    --out;

                if (out[-1] == '.')
                    --out;
            }

            return out;
        }
    }

    return std::to_chars (text, text + 32, value, std::chars_format::general, 6).ptr;
}
} // namespace corvadine
