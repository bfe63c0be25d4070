#include "text/TextBlocks.h"

#include "TextBlockFiles.h"

// JUCE's generated data is reached through pointer variables, so these are
// set while the program starts: read them at run time, not from another
// file's static initialisation.

namespace kmx
{
const TextBlock baseBlock { TextBlockFiles::base_txt, (size_t) TextBlockFiles::base_txtSize };

const TextBlock languageBlocks[12] =
{
    { TextBlockFiles::lang00_en_txt,      (size_t) TextBlockFiles::lang00_en_txtSize },
    { TextBlockFiles::lang01_fr_txt,      (size_t) TextBlockFiles::lang01_fr_txtSize },
    { TextBlockFiles::lang02_de_txt,      (size_t) TextBlockFiles::lang02_de_txtSize },
    { TextBlockFiles::lang03_es_txt,      (size_t) TextBlockFiles::lang03_es_txtSize },
    { TextBlockFiles::lang04_it_txt,      (size_t) TextBlockFiles::lang04_it_txtSize },
    { TextBlockFiles::lang05_nl_txt,      (size_t) TextBlockFiles::lang05_nl_txtSize },
    { TextBlockFiles::lang06_ru_txt,      (size_t) TextBlockFiles::lang06_ru_txtSize },
    { TextBlockFiles::lang07_pt_txt,      (size_t) TextBlockFiles::lang07_pt_txtSize },
    { TextBlockFiles::lang08_zh_hans_txt, (size_t) TextBlockFiles::lang08_zh_hans_txtSize },
    { TextBlockFiles::lang09_zh_hant_txt, (size_t) TextBlockFiles::lang09_zh_hant_txtSize },
    { TextBlockFiles::lang10_ko_txt,      (size_t) TextBlockFiles::lang10_ko_txtSize },
    { TextBlockFiles::lang11_ja_txt,      (size_t) TextBlockFiles::lang11_ja_txtSize },
};
}
