#include "text/TextBlocks.h"

#include "TextBlockFiles.h"

// JUCE's generated data is reached through pointer variables defined in
// another file: they are read when asked for, never from this file's own
// static initialisation, whose order against theirs is not defined.

namespace kmx
{
TextBlock baseBlock()
{
    return { TextBlockFiles::base_txt, (size_t) TextBlockFiles::base_txtSize };
}

TextBlock languageBlock (int index)
{
    switch (index)
    {
        // clang-format off
        case 0:  return { TextBlockFiles::lang00_en_txt,      (size_t) TextBlockFiles::lang00_en_txtSize };
        case 1:  return { TextBlockFiles::lang01_fr_txt,      (size_t) TextBlockFiles::lang01_fr_txtSize };
        case 2:  return { TextBlockFiles::lang02_de_txt,      (size_t) TextBlockFiles::lang02_de_txtSize };
        case 3:  return { TextBlockFiles::lang03_es_txt,      (size_t) TextBlockFiles::lang03_es_txtSize };
        case 4:  return { TextBlockFiles::lang04_it_txt,      (size_t) TextBlockFiles::lang04_it_txtSize };
        case 5:  return { TextBlockFiles::lang05_nl_txt,      (size_t) TextBlockFiles::lang05_nl_txtSize };
        case 6:  return { TextBlockFiles::lang06_ru_txt,      (size_t) TextBlockFiles::lang06_ru_txtSize };
        case 7:  return { TextBlockFiles::lang07_pt_txt,      (size_t) TextBlockFiles::lang07_pt_txtSize };
        case 8:  return { TextBlockFiles::lang08_zh_hans_txt, (size_t) TextBlockFiles::lang08_zh_hans_txtSize };
        case 9:  return { TextBlockFiles::lang09_zh_hant_txt, (size_t) TextBlockFiles::lang09_zh_hant_txtSize };
        case 10: return { TextBlockFiles::lang10_ko_txt,      (size_t) TextBlockFiles::lang10_ko_txtSize };
        case 11: return { TextBlockFiles::lang11_ja_txt,      (size_t) TextBlockFiles::lang11_ja_txtSize };
        default: return { "", 0 };
            // clang-format on
    }
}
}
