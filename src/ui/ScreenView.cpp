#include "ui/ScreenView.h"

#include "platform/FontNames.h"
#include "text/TxtLoader.h"
#include "ui/FormatText.h"
#include "ui/ImageLoader.h"

// What each screen state shows: its text blocks, the selector, the bar and
// the buttons. Every build starts from nothing.
namespace kmx
{
namespace
{
    // The controller's two buttons, named as printed on it.
    const char* const shiftButton = "SHIFT";
    const char* const syncButton = "SYNC";

    // How each language's texts are laid out: how many lines its instruction
    // steps and its update-mode hint get, where the hint starts below the
    // Ready heading, and whether it names the controller's buttons before the
    // controller itself (Chinese, Korean and Japanese do).
    struct LayoutRules
    {
        Language language;
        bool namesButtonsFirst;
        int step1Lines;
        int step2Lines;
        int updateModeHintLines;
        float hintBelowHeading;   // from the heading's top
    };

    constexpr LayoutRules layoutRules[languageCount] =
    {
        { Language::English,            false, 2, 3, 2, 16.0f },
        { Language::French,             false, 2, 4, 3, 16.0f },
        { Language::German,             false, 2, 4, 3, 16.0f },
        { Language::Spanish,            false, 2, 3, 3, 16.0f },
        { Language::Italian,            false, 2, 4, 3, 16.0f },
        { Language::Dutch,              false, 2, 3, 3, 16.0f },
        { Language::Russian,            false, 2, 4, 3, 31.0f },   // its heading takes two lines
        { Language::Portuguese,         false, 2, 3, 3, 16.0f },
        { Language::ChineseSimplified,  true,  1, 2, 1, 16.0f },
        { Language::ChineseTraditional, true,  1, 2, 1, 16.0f },
        { Language::Korean,             true,  1, 2, 2, 16.0f },
        { Language::Japanese,           true,  2, 2, 2, 16.0f },
    };

    constexpr bool rulesFollowTheLanguages()
    {
        for (int i = 0; i < languageCount; ++i)
            if (toIndex (layoutRules[i].language) != i)
                return false;

        return true;
    }

    static_assert (rulesFollowTheLanguages(), "one row per language, in the languages' order");

    const LayoutRules& rulesOf (Language language)  { return layoutRules[toIndex (language)]; }

    // As many 13-pixel lines as the box holds, at least on paper.
    int linesThatFit (float boxHeight)  { return (int) (boxHeight / 13.0f); }

    juce::String formatUpdateMode (int textIndex, Language language)
    {
        auto* texts = getTextTable();
        const auto& model = texts->getText (TextModelName);

        return rulesOf (language).namesButtonsFirst
                 ? formatText (texts->getText (textIndex), shiftButton, syncButton, model)
                 : formatText (texts->getText (textIndex), model, shiftButton, syncButton);
    }

    juce::String formatVersion (int textIndex, int version)
    {
        return formatText (getTextTable()->getText (textIndex), version / 100, version % 100);
    }

    void addBlock (juce::GlyphArrangement& text, const juce::String& fontName, bool bold,
                   const juce::String& content, float x, float y, float w, float h, int maxLines)
    {
        const juce::Font font (fontnames::resolve (fontName), 13.0f, bold ? juce::Font::bold : juce::Font::plain);
        text.addFittedText (font, content, x, y, w, h, juce::Justification (9), maxLines, 0.7f);
    }

    // The bottom edge of the line of the last glyph laid out so far, line
    // breaks included. Taken from the glyph's line, not its box: a line
    // break may have no width (it has none in Windows fonts), and a box
    // without width counts as empty.
    float bottomOf (const juce::GlyphArrangement& text, float otherwise)
    {
        const int n = text.getNumGlyphs();

        if (n == 0)
            return otherwise;

        return text.begin()[n - 1].getBottom();
    }
}   // namespace

const juce::Colour backgroundColour { 234, 234, 234 };

static_assert (juce::ProgressBar::foregroundColourId == 0x1001a00, "colour id of the bar's fill");
static_assert (juce::ProgressBar::backgroundColourId == 0x1001900, "colour id of the bar's field");
static_assert (juce::TextButton::buttonColourId == 0x1000100, "colour id of a button's face");
static_assert (juce::TextButton::buttonOnColourId == 0x1000101, "colour id of a toggled button's face");

ScreenView::SharedTables::SharedTables()
{
    createTextTable();
    createImageStore();
}

ScreenView::SharedTables::~SharedTables()
{
    deleteImageStore();
    deleteTextTable();
}

ScreenView::ScreenView()
{
    screenText.clear();

    addAndMakeVisible (langs);
    langs.setLookAndFeel (&langLookAndFeel);
    langs.addListener (this);
    langs.setWantsKeyboardFocus (false);

    auto* texts = getTextTable();

    for (int i = 0; i < TxtLoader::numLanguages; ++i)
        if (texts->available[i] != 0)
            langs.addItem (texts->getLanguageName (i), i + 1);

    langs.setSelectedId (texts->currentLanguage + 1, juce::dontSendNotification);

    addAndMakeVisible (progressBar);
    progressBar.setLookAndFeel (&progressLookAndFeel);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (61, 61, 61));
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));

    for (auto* button : { &okButton, &cancelButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
        button->setFontStyle (1);
        button->setColour (juce::TextButton::buttonColourId, backgroundColour);
        button->setColour (juce::TextButton::buttonOnColourId, backgroundColour);
    }

    if (auto language = languageAt (texts->currentLanguage))
        description.language = *language;
}

// The controls go before their looks, the tables last: members are
// destroyed in the reverse order of their declaration.
ScreenView::~ScreenView() = default;

void ScreenView::show (const ScreenDescription& shown)
{
    description = shown;
    getTextTable()->selectLanguage (toIndex (shown.language));
    setProgress (shown.progress);
    refresh();
}

void ScreenView::refresh()
{
    buildScreen (describe());
}

ScreenDescription ScreenView::describe() const
{
    return description;
}

void ScreenView::setProgress (double fraction) noexcept
{
    progress.store (fraction, std::memory_order_release);
}

void ScreenView::buttonClicked (juce::Button* clicked)
{
    if (clicked == &okButton)
    {
        if (onOk != nullptr)
            onOk();
    }
    else if (clicked == &cancelButton)
    {
        if (onCancel != nullptr)
            onCancel();
    }
}

void ScreenView::comboBoxChanged (juce::ComboBox* changed)
{
    if (changed != &langs)
        return;

    auto* texts = getTextTable();
    const int index = langs.getSelectedId() - 1;

    if (index != texts->currentLanguage)
        texts->selectLanguage (index);

    if (auto language = languageAt (texts->currentLanguage))
        description.language = *language;

    refresh();
}

//==============================================================================
void ScreenView::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const auto screen = describe();
    const auto state = screen.state;

    if ((state != ScreenState::SelectLanguage && ! screen.packageValid)
         || state == ScreenState::NotRecognized || state == ScreenState::Failed)
        if (auto* image = getImageStore()->getImage (0))
            g.drawImage (*image, juce::Rectangle<float> (20.0f, 15.0f, 64.0f, 64.0f),
                         juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colours::black);
    screenText.draw (g);
}

void ScreenView::resized()
{
    refresh();

    const int w = getWidth();
    const int h = getHeight();
    const int y = (h - 20) / 2;

    langs.setBounds (20, y, w - 40, 20);
    progressBar.setBounds (20, y, w - 40, 20);

    if (okButton.isVisible())
    {
        okButton.setBounds (w - 120, h - 40, 100, 20);
        cancelButton.setBounds (w - 230, h - 40, 100, 20);
    }
    else
    {
        cancelButton.setBounds (w - 120, h - 40, 100, 20);
    }
}

//==============================================================================
void ScreenView::buildScreen (const ScreenDescription& screen)
{
    auto* texts = getTextTable();
    const juce::String fontName = texts->getCurrentFont();

    fontnames::setFallbackFontName (fontName);

    if (auto* parent = getParentComponent())
        parent->setName (texts->getText (TextTitle));

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto language = screen.language;
    const auto state = screen.state;
    const auto& model = texts->getText (TextModelName);
    const bool packageError = state != ScreenState::SelectLanguage && ! screen.packageValid;

    screenText.clear();
    float y = 20.0f;

    auto add = [&] (bool bold, const juce::String& content, float x, float top, float bw, float bh, int lines)
    {
        addBlock (screenText, fontName, bold, content, x, top, bw, bh, lines);
    };

    if (packageError)
    {
        add (false, texts->getText (TextPackageError), 105.0f, 20.0f, w - 125.0f, h - 20.0f, linesThatFit (h - 20.0f));
    }
    else
    {
        switch (state)
        {
            case ScreenState::SelectLanguage:
                add (true, texts->getText (TextLanguageHeading) + "\n\n", 20.0f, 20.0f, w - 40.0f, h - 20.0f, linesThatFit (h - 20.0f));
                y = bottomOf (screenText, y);
                add (false, texts->getText (TextSelectLanguage), 40.0f, y, w - 60.0f, h - y, linesThatFit (h - y));
                break;

            case ScreenState::NotRecognized:
                addInstructions (105.0f, 20.0f, language, fontName, true);
                break;

            case ScreenState::Ready:
                add (true, formatText (texts->getText (TextReadyHeading), model) + "\n\n",
                     20.0f, 20.0f, w - 40.0f, h - 20.0f, linesThatFit (h - 20.0f));
                // The hint starts at a fixed height, whatever the heading took.
                y = 20.0f + rulesOf (language).hintBelowHeading;
                addUpdateModeHint (40.0f, y, language, fontName);
                y = bottomOf (screenText, y) + 5.0f;
                add (false, formatVersion (TextCurrentVersion, screen.deviceVersion) + "\n" + formatVersion (TextUpdateVersion, screen.packageVersion),
                     60.0f, y, w - 60.0f, h - y, linesThatFit (h - y));
                break;

            case ScreenState::Updating:
                add (true, formatText (texts->getText (TextUpdating), model) + "\n\n",
                     20.0f, 20.0f, w - 40.0f, h - 20.0f, linesThatFit (h - 20.0f));
                y = bottomOf (screenText, y);
                add (false, texts->getText (TextPleaseWait), 40.0f, y, w - 60.0f, h - y, linesThatFit (h - y));
                break;

            case ScreenState::Complete:
                add (false, formatText (texts->getText (TextComplete), model), 20.0f, 20.0f, w - 40.0f, h - 20.0f, linesThatFit (h - 20.0f));
                break;

            case ScreenState::Failed:
                add (false, texts->getText (TextErrorOccurred) + "\n", 105.0f, 20.0f, w - 125.0f, h - 20.0f, linesThatFit (h - 20.0f));
                // The steps start where they do on the not-recognized screen.
                addInstructions (105.0f, 20.0f, language, fontName, false);
                break;

        }
    }

    if (state == ScreenState::SelectLanguage)
    {
        langs.setVisible (true);
        langs.setSelectedId (texts->currentLanguage + 1, juce::dontSendNotification);
        langs.resized();   // its shown text picks up the current fonts
    }
    else
    {
        langs.setVisible (false);
    }

    progressBar.setVisible (state == ScreenState::Updating && ! packageError);

    okButton.setFontName (fontName);
    cancelButton.setFontName (fontName);

    const juce::Rectangle<int> right (getWidth() - 120, getHeight() - 40, 100, 20);
    const juce::Rectangle<int> left (getWidth() - 230, getHeight() - 40, 100, 20);

    auto show = [texts] (ZivuvButton& button, int textIndex, juce::Rectangle<int> bounds)
    {
        button.setVisible (true);
        button.setBounds (bounds);
        button.refreshText (texts->getText (textIndex));
    };

    if (state == ScreenState::SelectLanguage)
    {
        show (okButton, TextOk, right);
        show (cancelButton, TextCancel, left);
    }
    else if (packageError || state == ScreenState::Complete || state == ScreenState::Failed)
    {
        okButton.setVisible (false);
        show (cancelButton, TextOk, right);
    }
    else if (state == ScreenState::NotRecognized)
    {
        okButton.setVisible (false);
        show (cancelButton, TextClose, right);
    }
    else if (state == ScreenState::Ready)
    {
        show (okButton, TextStart, right);
        show (cancelButton, TextClose, left);
    }
    else if (state == ScreenState::Updating)
    {
        okButton.setVisible (false);
        cancelButton.setVisible (false);
    }

    repaint();
}

void ScreenView::addInstructions (float x, float y, Language language, const juce::String& fontName, bool withNotRecognizedLine)
{
    auto* texts = getTextTable();
    const auto& model = texts->getText (TextModelName);
    const float width = (float) getWidth() - x - 15.0f;

    if (withNotRecognizedLine)
        addBlock (screenText, fontName, true, formatText (texts->getText (TextNotRecognized), model), x, y, width, 16.0f, 1);

    y += 16.0f;

    const int n1 = rulesOf (language).step1Lines;
    addBlock (screenText, fontName, false, formatText (texts->getText (TextStep1Connect), model),
              x, y, width, (float) n1 * 16.0f, n1);
    y += (float) (n1 * 13 + 3);

    const int n2 = rulesOf (language).step2Lines;
    addBlock (screenText, fontName, false, formatUpdateMode (TextStep2UpdateMode, language),
              x, y, width, (float) n2 * 16.0f, n2);
    y += (float) (n2 * 13 + 3);

    addBlock (screenText, fontName, false, texts->getText (TextStep3Restart), x, y, width, 16.0f, 1);
}

void ScreenView::addUpdateModeHint (float x, float y, Language language, const juce::String& fontName)
{
    const int n = rulesOf (language).updateModeHintLines;
    addBlock (screenText, fontName, false, formatUpdateMode (TextUpdateModeHint, language),
              x, y, (float) getWidth() - (x + 20.0f), (float) n * 16.0f, n);
}
}
