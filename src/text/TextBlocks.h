#pragma once

#include <cstddef>

namespace kmx
{
// The text blocks, compiled in byte for byte from src/text/blocks/ (the
// source of their bytes is generated at build time).
struct TextBlock
{
    const char* data;
    size_t length;
};

// Fonts and language names of all languages.
TextBlock baseBlock();

// The 25 screen texts of the language with that index (0 to 11); an empty
// block for any other index.
TextBlock languageBlock (int index);
}
