#pragma once

#include <optional>

namespace kmx
{
// The twelve languages of the texts. The text table numbers them 0 to 11
// in this order; toIndex and languageAt convert.
enum class Language
{
    English,
    French,
    German,
    Spanish,
    Italian,
    Dutch,
    Russian,
    Portuguese,
    ChineseSimplified,
    ChineseTraditional,
    Korean,
    Japanese
};

constexpr int languageCount = 12;

constexpr int toIndex (Language language) noexcept { return static_cast<int> (language); }

// Nothing for an index outside 0 to 11.
constexpr std::optional<Language> languageAt (int index) noexcept
{
    if (index < 0 || index >= languageCount)
        return std::nullopt;

    return static_cast<Language> (index);
}

// A short code for file names and messages: "en", "fr", ..., "zh-Hans", "zh-Hant", "ko", "ja".
constexpr const char* codeOf (Language language) noexcept
{
    constexpr const char* codes[languageCount] = {
        "en", "fr", "de", "es", "it", "nl", "ru", "pt", "zh-Hans", "zh-Hant", "ko", "ja"
    };

    return codes[toIndex (language)];
}

// Every language, in index order.
constexpr Language allLanguages[languageCount] = {
    Language::English, Language::French, Language::German, Language::Spanish,
    Language::Italian, Language::Dutch, Language::Russian, Language::Portuguese,
    Language::ChineseSimplified, Language::ChineseTraditional, Language::Korean, Language::Japanese
};
}
