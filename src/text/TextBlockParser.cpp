/*
 * Splits a text block into lines and tracks the current section through the marker lines that
 * begin with ':'. Each entry line of the wanted section is unquoted and handed to the sink with a
 * running slot number, until max entries are stored or a marker naming EOF ends the scan. Each
 * line is first copied into a fixed stack buffer and NUL-terminated, so the string functions only
 * ever read the copy.
 */
#include "text/TextBlockParser.h"

#include <cstring>

namespace kmx
{
namespace TextBlockParser
{
    void scan (const char* data, size_t length, TextSection wanted, int max, EntrySink sink, void* context)
    {
        if (data == nullptr || sink == nullptr)
            return;

        char line[lineBufferSize];
        char text[lineBufferSize];

        auto section = TextSection::none;
        int stored = 0;
        size_t start = 0;

        while (start < length)
        {
            // A line ends at the later of the first CR and the first LF: CR LF
            // ends at its LF, and a block of lone LFs or lone CRs has no byte
            // of the other kind to find.
            const auto rest = length - start;
            const auto* cr = static_cast<const char*> (std::memchr (data + start, '\r', rest));
            const auto* lf = static_cast<const char*> (std::memchr (data + start, '\n', rest));

            size_t lineLength, next;

            if (cr != nullptr || lf != nullptr)
            {
                // For "ab\r\ncd" from start 0, the CR is at 2 and the LF at 3, so the line ends at
                // the LF; lineLength = 3 - 0 - 1 = 2 and next = 4.
                const auto* end = (cr == nullptr || (lf != nullptr && lf > cr)) ? lf : cr;
                const auto lineEnd = (size_t) (end - data);
                lineLength = lineEnd - start - (cr != nullptr && lf != nullptr ? 1 : 0);
                next = lineEnd + 1;
            }
            else
            {
                // A last line with no line end takes the rest of the block, and setting next to
                // length ends the loop.
                lineLength = rest;
                next = length;
            }

            // Longer lines are outside the format; keep what fits.
            if (lineLength > (size_t) lineBufferSize - 1)
                lineLength = (size_t) lineBufferSize - 1;

            std::memcpy (line, data + start, lineLength);
            line[lineLength] = 0;
            start = next;

            // An empty line gives 0 here, and the line is skipped.
            const char first = line[0];

            if (first == 0 || first == '\r' || first == '\n' || first == '#')
                continue;

            if (first == ':')
            {
                // Markers are matched as substrings, in this order, so a marker containing EOF
                // ends the scan whatever else it names. Any other marker selects no section, and
                // its entries are skipped.
                if (std::strstr (line, "EOF") != nullptr)
                    return;

                if (std::strstr (line, "FONT_WIN") != nullptr)
                    section = TextSection::FONT_WIN;
                else if (std::strstr (line, "LANG") != nullptr)
                    section = TextSection::LANG;
                else if (std::strstr (line, "STR") != nullptr)
                    section = TextSection::STR;
                else
                    section = TextSection::none;

                continue;
            }

            // stored is never reset, so a section that appears twice goes on counting: two STR
            // sections of 3 entries each give slots 0 to 5.
            if (section != wanted || wanted == TextSection::none || stored >= max)
                continue;

            // Unquoting never makes the text longer than its line, so text, which is the same size
            // as line, is large enough.
            unquoteLine (line, text);
            sink (context, stored++, text, std::strlen (text));
        }
    }

    void unquoteLine (const char* line, char* out)
    {
        const char* in = std::strchr (line, '"');

        if (in == nullptr)
        {
            *out = 0;
            return;
        }

        ++in;

        // Anything after the closing quote is ignored.
        while (*in != 0 && *in != '"')
        {
            if (*in == '\\')
            {
                // Any other character after the backslash, NUL included, gives 0. The backslash is
                // then copied as it is, and the next character is handled on the next pass.
                const char escaped = in[1] == 'r'  ? '\r'
                                   : in[1] == 'n'  ? '\n'
                                   : in[1] == 't'  ? '\t'
                                   : in[1] == '"'  ? '"'
                                   : in[1] == '\\' ? '\\'
                                                   : 0;

                if (escaped != 0)
                {
                    *out++ = escaped;
                    in += 2;
                    continue;
                }
            }

            *out++ = *in++;
        }

        *out = 0;
    }
}
}
