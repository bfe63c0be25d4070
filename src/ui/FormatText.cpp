/*
 * Implements formatTextWith by walking the format byte by byte. Plain bytes are copied, "%%"
 * becomes '%', and each conversion, with its flags, width and precision, goes to snprintf together
 * with the next argument.
 */
#include "ui/FormatText.h"

#include <cstdio>
#include <vector>

namespace kmx
{
namespace
{
    // printf of one conversion, into a buffer of exactly the needed size.
    template <typename Value>
    std::string formatOne (const std::string& conversion, Value value)
    {
        // A first call with a null buffer and size 0 only measures. A negative result (an encoding
        // error) or empty output gives an empty string.
        const int length = std::snprintf (nullptr, 0, conversion.c_str(), value);

        if (length <= 0)
            return {};

        // The extra byte holds the terminating NUL that snprintf writes; the returned string takes
        // exactly length bytes.
        std::vector<char> buffer ((size_t) length + 1);
        std::snprintf (buffer.data(), buffer.size(), conversion.c_str(), value);
        return std::string (buffer.data(), (size_t) length);
    }
}

juce::String formatTextWith (const juce::String& format, std::initializer_list<FormatArgument> arguments)
{
    // The format is handled as raw UTF-8 bytes: no byte of a multibyte character is '%', so such
    // characters are copied through unchanged.
    const std::string in (format.toRawUTF8());
    std::string out;
    auto next = arguments.begin();

    for (size_t i = 0; i < in.size();)
    {
        if (in[i] != '%')
        {
            out += in[i++];
            continue;
        }

        if (i + 1 < in.size() && in[i + 1] == '%')
        {
            out += '%';
            i += 2;
            continue;
        }

        // % [flags] [width] [.precision] conversion; no '*' widths.
        size_t j = i + 1;

        while (j < in.size() && std::string ("-+ #0").find (in[j]) != std::string::npos) ++j;
        while (j < in.size() && in[j] >= '0' && in[j] <= '9') ++j;

        if (j < in.size() && in[j] == '.')
        {
            ++j;
            while (j < in.size() && in[j] >= '0' && in[j] <= '9') ++j;
        }

        // A '%' whose spec runs to the end of the format, such as a trailing "%5", is copied as
        // written.
        if (j >= in.size())
        {
            out += in.substr (i);
            break;
        }

        const char kind = in[j];
        const std::string conversion = in.substr (i, j + 1 - i);
        const bool hasArgument = next != arguments.end();

        switch (kind)
        {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
                // A number conversion uses up an argument even when that argument is text, and
                // then inserts nothing. With "%d %s" and the arguments ("a", 3), both conversions
                // consume an argument and neither prints.
                if (hasArgument && next->isNumber)
                    out += formatOne (conversion, next->number);
                if (hasArgument) ++next;
                break;

            case 's':
                if (hasArgument && ! next->isNumber)
                    out += formatOne (conversion, next->text.c_str());
                if (hasArgument) ++next;
                break;

            // Unlike the cases above, this consumes no argument: in "%f %d" the first argument
            // goes to the %d.
            default:
                // Not a conversion we fill: keep it as written.
                out += conversion;
                break;
        }

        i = j + 1;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
}
