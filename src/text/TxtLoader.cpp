#include "text/TxtLoader.h"
#include "text/TextBlocks.h"
#include "platform/Locales.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace kmx
{
const juce::uint16 languageIds[languageCount] = { 0x0409, 0x040c, 0x0407, 0x040a, 0x0410, 0x0413,
                                                  0x0419, 0x0816, 0x0804, 0x0404, 0x0412, 0x0411 };

namespace
{
    // A Windows language identifier holds the language in its low byte and
    // the region (the sublanguage) above it. Locales are matched to the
    // languages by the low byte alone.
    constexpr juce::uint8 lowByte (juce::uint16 langId) noexcept { return (juce::uint8) (langId & 0xff); }

    // Chinese is one language to Windows (low byte 0x04) and two to the
    // texts: the user's region decides between them.
    constexpr juce::uint8 chinese = 0x04;
    constexpr juce::uint16 chineseSimplifiedIds[] = { 0x0804 };                  // China
    constexpr juce::uint16 chineseTraditionalIds[] = { 0x0404, 0x0c04, 0x1404,   // Taiwan, Hong Kong, Macao,
                                                       0x1004, 0x7c04 };         // Singapore (deliberately here), Traditional

    template <size_t n>
    constexpr bool isAmong (juce::uint16 langId, const juce::uint16 (&ids)[n]) noexcept
    {
        for (auto id : ids)
            if (id == langId)
                return true;

        return false;
    }
}

static std::unique_ptr<TxtLoader> textTable;

//==============================================================================
TxtLoader::TxtLoader()
{
    currentLanguage = -1;
    const auto base = baseBlock();
    parseBlock (base.data, base.length, TextSection::FONT_WIN, fonts, languageCount);
    parseBlock (base.data, base.length, TextSection::LANG, languageNames, languageCount);
}

TxtLoader::~TxtLoader() = default;

const juce::String& TxtLoader::getCurrentFont() const
{
    return getFont (currentLanguage);
}

const juce::String& TxtLoader::getFont (int index) const
{
    return (unsigned) index < (unsigned) languageCount ? fonts[index] : emptyText;
}

const juce::String& TxtLoader::getLanguageName (int index) const
{
    return (unsigned) index < (unsigned) languageCount ? languageNames[index] : emptyText;
}

const juce::String& TxtLoader::getText (int index) const
{
    return (unsigned) index < (unsigned) TextCount ? texts[index] : emptyText;
}

void TxtLoader::selectLanguage (int index)
{
    if (index == currentLanguage || (unsigned) index >= (unsigned) languageCount)
        return;

    currentLanguage = index;
    loadLanguage (index, TextSection::STR, texts, TextCount);
}

void TxtLoader::loadLanguage (int index, TextSection wanted, juce::String* slots, int max)
{
    if ((unsigned) index >= (unsigned) languageCount)
        return;

    const auto block = languageBlock (index);
    parseBlock (block.data, block.length, wanted, slots, max);
}

//==============================================================================
void TxtLoader::parseBlock (const char* data, size_t length, TextSection wanted, juce::String* slots, int max)
{
    if (slots == nullptr)
        return;

    TextBlockParser::scan (
        data, length, wanted, max,
        [] (void* context, int slot, const char* text, size_t textLength) {
            auto& stored = static_cast<juce::String*> (context)[slot];
            stored = juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + textLength));
        },
        slots);
}

void TxtLoader::unquoteLine (const char* line, char* out)
{
    TextBlockParser::unquoteLine (line, out);
}

//==============================================================================
namespace
{
    // The table whose chooseDefaultLanguage is scanning: the system hands
    // each locale to a plain function, which has no other way to the table.
    TxtLoader* scanningTable = nullptr;

    char lowerAscii (char c)
    {
        return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
    }

    // Handed each installed locale (eight hexadecimal digits, the last two the
    // low byte of its language identifier): marks the languages it matches
    // available on the scanning table. Returns false, stopping the scan, for
    // a null string.
    bool onInstalledLocale (const char* localeId)
    {
        if (localeId == nullptr)
            return false;

        // Two digits are needed; a shorter string names no language.
        const auto length = std::strlen (localeId);

        if (length < 2)
            return true;

        const auto* lastTwo = localeId + length - 2;

        for (int i = 0; i < languageCount; ++i)
        {
            // English is offered whatever is installed; the others need a locale.
            if (i == toIndex (Language::English))
                continue;

            char digits[3];
            std::snprintf (digits, sizeof (digits), "%02x", (unsigned) lowByte (languageIds[i]));

            if (lowerAscii (lastTwo[0]) == digits[0] && lowerAscii (lastTwo[1]) == digits[1])
                scanningTable->available[i] = 1;
        }

        return true;
    }
}

int TxtLoader::chooseDefaultLanguage()
{
    const int english = toIndex (Language::English);

    for (int i = 0; i < languageCount; ++i)
        available[i] = i == english ? 1 : 0;

    {
        const juce::ScopedValueSetter<TxtLoader*> scanning (scanningTable, this);
        Locales::enumInstalledLocales (onInstalledLocale);
    }

    // The user's language if it is offered, else English.
    auto ifOffered = [this, english] (Language language) {
        const int index = toIndex (language);
        return available[index] != 0 ? index : english;
    };

    const juce::uint16 id = Locales::getUserDefaultLangId();

    if (lowByte (id) == chinese)
    {
        if (isAmong (id, chineseSimplifiedIds))
            return ifOffered (Language::ChineseSimplified);

        if (isAmong (id, chineseTraditionalIds))
            return ifOffered (Language::ChineseTraditional);

        return english;
    }

    // The first language with the user's low byte decides, offered or not.
    for (auto language : allLanguages)
        if (lowByte (languageIds[toIndex (language)]) == lowByte (id))
            return ifOffered (language);

    return english;
}

//==============================================================================
void createTextTable()
{
    if (textTable != nullptr)
        return;

    auto table = std::make_unique<TxtLoader>();
    table->selectLanguage (table->chooseDefaultLanguage());
    textTable = std::move (table);
}

TxtLoader* getTextTable()
{
    if (textTable == nullptr)
        createTextTable();

    return textTable.get();
}

void deleteTextTable()
{
    // No longer the process's table while it goes.
    auto table = std::move (textTable);
    table.reset();
}
}
