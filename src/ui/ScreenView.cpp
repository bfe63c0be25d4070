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

    // clang-format off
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
    // clang-format on

    constexpr bool rulesFollowTheLanguages()
    {
        for (int i = 0; i < languageCount; ++i)
            if (toIndex (layoutRules[i].language) != i)
                return false;

        return true;
    }

    static_assert (rulesFollowTheLanguages(), "one row per language, in the languages' order");

    const LayoutRules& rulesOf (Language language) { return layoutRules[toIndex (language)]; }

    // The selector's item of a language: JUCE keeps the id 0 for "nothing
    // chosen", so the ids are the language indexes plus one.
    int selectorItemId (int languageIndex) { return languageIndex + 1; }
    int languageIndexOf (int selectorItemId) { return selectorItemId - 1; }

    // Where the controls and the sign sit in a view of w by h: the buttons
    // side by side at the lower right, the one that goes on to the right;
    // the selector and the bar, never shown together, across the middle.
    juce::Rectangle<int> rightButtonArea (int w, int h) { return { w - 120, h - 40, 100, 20 }; }
    juce::Rectangle<int> leftButtonArea (int w, int h) { return { w - 230, h - 40, 100, 20 }; }
    juce::Rectangle<int> middleRowArea (int w, int h) { return { 20, (h - 20) / 2, w - 40, 20 }; }
    const juce::Rectangle<int> warningSignArea { 20, 15, 64, 64 };

    // Where the texts right of the warning sign start.
    constexpr float besideSignX = 105.0f;

    // As many 13-pixel lines as the box holds, at least on paper.
    int linesThatFit (float boxHeight) { return (int) (boxHeight / 13.0f); }

    juce::String formatUpdateMode (int textIndex, Language language)
    {
        auto* table = getTextTable();
        const auto& model = table->getText (TextModelName);

        return rulesOf (language).namesButtonsFirst
                 ? formatText (table->getText (textIndex), shiftButton, syncButton, model)
                 : formatText (table->getText (textIndex), model, shiftButton, syncButton);
    }

    juce::String formatVersion (int textIndex, int version)
    {
        return formatText (getTextTable()->getText (textIndex), version / 100, version % 100);
    }

    void addBlock (juce::GlyphArrangement& text, const juce::String& fontName, bool bold,
                   const juce::String& content, float x, float y, float w, float h, int maxLines)
    {
        const juce::Font font (fontnames::resolve (fontName), 13.0f, bold ? juce::Font::bold : juce::Font::plain);
        text.addFittedText (font, content, x, y, w, h, juce::Justification::topLeft, maxLines, 0.7f);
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

    // Every screen after the language screen tells of a damaged package.
    bool showsPackageError (const ScreenDescription& screen)
    {
        return screen.state != ScreenState::SelectLanguage && ! screen.packageValid;
    }

    bool showsWarningSign (ScreenState state, bool packageError)
    {
        return packageError || state == ScreenState::NotRecognized || state == ScreenState::Failed;
    }

    // The warning sign's name for screen readers. The texts of the screens
    // have no word for it, so it is kept here, one per language in the
    // languages' order.
    const char* const warningWords[languageCount] = {
        "Warning", "Avertissement", "Warnung", "Advertencia", "Avviso", "Waarschuwing",
        "\xd0\x9f\xd1\x80\xd0\xb5\xd0\xb4\xd1\x83\xd0\xbf\xd1\x80\xd0\xb5\xd0\xb6\xd0\xb4\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xb5",   // Russian
        "Aviso",
        "\xe8\xad\xa6\xe5\x91\x8a",   // Chinese (Simplified)
        "\xe8\xad\xa6\xe5\x91\x8a",   // Chinese (Traditional)
        "\xea\xb2\xbd\xea\xb3\xa0",   // Korean
        "\xe8\xad\xa6\xe5\x91\x8a",   // Japanese
    };

    // Explicit focus orders, which also order what screen readers read: the
    // sign, the texts, then the controls as they are seen.
    constexpr int signOrder = 1;
    constexpr int firstTextOrder = 2;
    constexpr int selectorOrder = 1000, barOrder = 1001, leftButtonOrder = 1002, rightButtonOrder = 1003;

    // Tab and Shift+Tab as JUCE goes round the controls; the default, which
    // the window's activation asks for, is the screen's default button.
    class ScreenTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        explicit ScreenTraverser (ScreenView& v) : view (v) {}

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            if (auto* button = view.getDefaultButton(); button != nullptr && button->isShowing())
                return button;

            return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
        }

    private:
        ScreenView& view;
    };
}   // namespace

const juce::Colour backgroundColour { 234, 234, 234 };

static_assert (juce::ProgressBar::foregroundColourId == 0x1001a00, "colour id of the bar's fill");
static_assert (juce::ProgressBar::backgroundColourId == 0x1001900, "colour id of the bar's field");
static_assert (juce::TextButton::buttonColourId == 0x1000100, "colour id of a button's face");
static_assert (juce::TextButton::buttonOnColourId == 0x1000101, "colour id of a toggled button's face");

ScreenView::ScreenView()
{
    screenText.clear();

    // The controls take the keyboard focus and go round inside the view.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    addAndMakeVisible (languageSelector);
    languageSelector.setLookAndFeel (&langLookAndFeel);
    languageSelector.addListener (this);
    languageSelector.setWantsKeyboardFocus (true);
    languageSelector.setExplicitFocusOrder (selectorOrder);

    auto* table = getTextTable();

    for (int i = 0; i < languageCount; ++i)
        if (table->available[i] != 0)
            languageSelector.addItem (table->getLanguageName (i), selectorItemId (i));

    languageSelector.setSelectedId (selectorItemId (table->currentLanguage), juce::dontSendNotification);

    addAndMakeVisible (progressBar);
    progressBar.setLookAndFeel (&progressLookAndFeel);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (61, 61, 61));
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));
    progressBar.setExplicitFocusOrder (barOrder);

    for (auto* button : { &okButton, &cancelButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
        button->setFontStyle (juce::Font::bold);
        button->setColour (juce::TextButton::buttonColourId, backgroundColour);
        button->setColour (juce::TextButton::buttonOnColourId, backgroundColour);
    }

    // The left button is always Cancel's object, the right one OK's.
    cancelButton.setExplicitFocusOrder (leftButtonOrder);
    okButton.setExplicitFocusOrder (rightButtonOrder);

    addChildComponent (warningSign);
    warningSign.setBounds (warningSignArea);
    warningSign.setExplicitFocusOrder (signOrder);

    listenForEscape();

    if (auto language = languageAt (table->currentLanguage))
        description.language = *language;
}

// The controls go before their looks, the hold on the text table and the
// image store last: members are destroyed in the reverse order of their
// declaration.
ScreenView::~ScreenView()
{
    // The focus leaves first: JUCE hands the focus of a child being removed
    // to its parent, which would ask this view, by then half gone, for its
    // default button.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    if (keySource != nullptr)
        keySource->removeKeyListener (&escapeKey);
}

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
    if (changed != &languageSelector)
        return;

    auto* table = getTextTable();
    const int index = languageIndexOf (languageSelector.getSelectedId());

    if (index != table->currentLanguage)
        table->selectLanguage (index);

    if (auto language = languageAt (table->currentLanguage))
        description.language = *language;

    refresh();
}

ZivuvButton* ScreenView::getDefaultButton() noexcept
{
    if (okButton.isVisible())
        return &okButton;

    if (cancelButton.isVisible())
        return &cancelButton;

    return nullptr;
}

ZivuvButton* ScreenView::getEscapeButton() noexcept
{
    if (! builtScreen.has_value() || builtScreen->second || ! cancelButton.isVisible())
        return nullptr;

    switch (builtScreen->first)
    {
        case ScreenState::SelectLanguage:   // Cancel
        case ScreenState::Ready:            // Close
        case ScreenState::NotRecognized:    // Close
            return &cancelButton;

        default:   // OK on the final screens
            return nullptr;
    }
}

bool ScreenView::EscapeKey::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress (juce::KeyPress::escapeKey))
        return false;

    auto* button = view.getEscapeButton();

    if (button == nullptr || ! button->isShowing() || ! button->isEnabled())
        return false;

    button->triggerClick();
    return true;
}

void ScreenView::listenForEscape()
{
    auto* top = getTopLevelComponent();

    if (top == keySource.getComponent())
        return;

    if (keySource != nullptr)
        keySource->removeKeyListener (&escapeKey);

    keySource = top;

    if (top != nullptr)
        top->addKeyListener (&escapeKey);
}

void ScreenView::parentHierarchyChanged()
{
    listenForEscape();
}

std::unique_ptr<juce::ComponentTraverser> ScreenView::createKeyboardFocusTraverser()
{
    return std::make_unique<ScreenTraverser> (*this);
}

void ScreenView::focusDefaultButton()
{
    for (auto* ring : { &okButton.getFocusRing(), &cancelButton.getFocusRing(), &languageSelector.getFocusRing() })
        ring->clear();

    auto* button = getDefaultButton();
    auto* peer = getPeer();

    // Taking the focus while the window does not have it would pull the
    // window in front of what the person is doing (JUCE asks the system for
    // it); the button takes it when the window gets it.
    if (button != nullptr && peer != nullptr && peer->isFocused() && isShowing())
    {
        defaultFocusPending = false;
        button->grabKeyboardFocus();
    }
    else
    {
        defaultFocusPending = button != nullptr;
    }
}

void ScreenView::focusOfChildComponentChanged (FocusChangeType cause)
{
    // The window has got the focus back after a screen changed without it:
    // the new screen's button takes it, unless a click or Tab chose a control.
    if (! defaultFocusPending || ! hasKeyboardFocus (true))
        return;

    defaultFocusPending = false;

    if (cause != focusChangedDirectly)
        return;

    if (auto* button = getDefaultButton(); button != nullptr && ! button->hasKeyboardFocus (false))
        button->grabKeyboardFocus();
}

std::unique_ptr<juce::AccessibilityHandler> ScreenView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
void ScreenView::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const auto screen = describe();

    if (showsWarningSign (screen.state, showsPackageError (screen)))
        if (auto* image = getImageStore()->getImage (warningSignImage))
            g.drawImage (*image, warningSignArea.toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colours::black);
    screenText.draw (g);
}

void ScreenView::resized()
{
    refresh();   // places the buttons

    const auto middleRow = middleRowArea (getWidth(), getHeight());
    languageSelector.setBounds (middleRow);
    progressBar.setBounds (middleRow);
}

// The right-hand place belongs to the button that goes on: OK where it
// shows, else the one button of the screen.
void ScreenView::placeButtons()
{
    const auto right = rightButtonArea (getWidth(), getHeight());

    if (okButton.isVisible())
    {
        okButton.setBounds (right);
        cancelButton.setBounds (leftButtonArea (getWidth(), getHeight()));
    }
    else
    {
        cancelButton.setBounds (right);
    }
}

//==============================================================================
void ScreenView::buildScreen (const ScreenDescription& screen)
{
    auto* table = getTextTable();
    const juce::String fontName = table->getCurrentFont();
    const bool packageError = showsPackageError (screen);

    // The language's font stands behind every font in use, on the screen's
    // texts and on the controls alike.
    fontnames::setFallbackFontName (fontName);

    if (auto* parent = getParentComponent())
        parent->setName (table->getText (TextTitle));

    const bool newScreen = takeFocusFromAnOldScreen (screen.state, packageError);

    layOutTexts (screen, packageError, fontName);
    showSelectorAndBar (screen.state, packageError);
    showButtons (screen.state, packageError, fontName);
    showWarningSign (screen.language, showsWarningSign (screen.state, packageError));
    showSpokenTexts();
    describeScreenOnDefaultButton();

    if (newScreen)
        focusDefaultButton();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);

    repaint();
}

// A new screen first takes the focus from the old one's control, so that it
// does not pass through the others as they are hidden.
bool ScreenView::takeFocusFromAnOldScreen (ScreenState state, bool packageError)
{
    const std::pair<ScreenState, bool> thisScreen { state, packageError };

    if (builtScreen == thisScreen)
        return false;

    builtScreen = thisScreen;

    if (auto* focused = getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        focused->giveAwayKeyboardFocus();

    return true;
}

// The screen's texts, top to bottom, into screenText and shownTexts.
void ScreenView::layOutTexts (const ScreenDescription& screen, bool packageError, const juce::String& fontName)
{
    auto* table = getTextTable();
    const auto& model = table->getText (TextModelName);
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    screenText.clear();
    shownTexts.clear();

    if (packageError)
    {
        addBesideSign (table->getText (TextPackageError), fontName);
        return;
    }

    switch (screen.state)
    {
        case ScreenState::SelectLanguage:
            addHeadingAndText (table->getText (TextLanguageHeading), table->getText (TextSelectLanguage), fontName);
            break;

        case ScreenState::NotRecognized:
            addInstructions (besideSignX, 20.0f, screen.language, fontName, true);
            break;

        case ScreenState::Ready:
            addReadyTexts (screen, fontName);
            break;

        case ScreenState::Updating:
            addHeadingAndText (formatText (table->getText (TextUpdating), model), table->getText (TextPleaseWait), fontName);
            break;

        case ScreenState::Complete:
            addText (fontName, false, formatText (table->getText (TextComplete), model), 20.0f, 20.0f, w - 40.0f, h - 20.0f, linesThatFit (h - 20.0f));
            break;

        case ScreenState::Failed:
            addBesideSign (table->getText (TextErrorOccurred) + "\n", fontName);
            // The steps start where they do on the not-recognized screen.
            addInstructions (besideSignX, 20.0f, screen.language, fontName, false);
            break;
    }
}

// A bold heading across the top, followed by an empty line.
void ScreenView::addHeading (const juce::String& heading, const juce::String& fontName)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    addText (fontName, true, heading + "\n\n", 20.0f, 20.0f, w - 40.0f, h - 20.0f, linesThatFit (h - 20.0f));
}

// The heading, and below its empty line a text set in under it.
void ScreenView::addHeadingAndText (const juce::String& heading, const juce::String& text, const juce::String& fontName)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    addHeading (heading, fontName);
    const float y = bottomOf (screenText, 20.0f);
    addText (fontName, false, text, 40.0f, y, w - 60.0f, h - y, linesThatFit (h - y));
}

// A text right of the warning sign, down to the bottom.
void ScreenView::addBesideSign (const juce::String& text, const juce::String& fontName)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    addText (fontName, false, text, besideSignX, 20.0f, w - 125.0f, h - 20.0f, linesThatFit (h - 20.0f));
}

// The heading, the update-mode hint and the two versions.
void ScreenView::addReadyTexts (const ScreenDescription& screen, const juce::String& fontName)
{
    auto* table = getTextTable();
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    addHeading (formatText (table->getText (TextReadyHeading), table->getText (TextModelName)), fontName);

    // The hint starts at a fixed height, whatever the heading took.
    float y = 20.0f + rulesOf (screen.language).hintBelowHeading;
    addUpdateModeHint (40.0f, y, screen.language, fontName);

    y = bottomOf (screenText, y) + 5.0f;
    addText (fontName, false, formatVersion (TextCurrentVersion, screen.deviceVersion) + "\n" + formatVersion (TextUpdateVersion, screen.packageVersion),
             60.0f, y, w - 60.0f, h - y, linesThatFit (h - y));
}

// The selector on the language screen, the bar while updating.
void ScreenView::showSelectorAndBar (ScreenState state, bool packageError)
{
    if (state == ScreenState::SelectLanguage)
    {
        languageSelector.setVisible (true);
        languageSelector.setSelectedId (selectorItemId (getTextTable()->currentLanguage), juce::dontSendNotification);
        languageSelector.resized();   // its shown text picks up the current fonts
    }
    else
    {
        languageSelector.setVisible (false);
    }

    progressBar.setVisible (state == ScreenState::Updating && ! packageError);
}

// The buttons the screen has, labelled in its language, in their places.
void ScreenView::showButtons (ScreenState state, bool packageError, const juce::String& fontName)
{
    auto* table = getTextTable();

    okButton.setFontName (fontName);
    cancelButton.setFontName (fontName);

    auto show = [table] (ZivuvButton& button, int textIndex) {
        button.setVisible (true);
        button.refreshText (table->getText (textIndex));
    };

    if (state == ScreenState::SelectLanguage)
    {
        show (okButton, TextOk);
        show (cancelButton, TextCancel);
    }
    else if (packageError || state == ScreenState::Complete || state == ScreenState::Failed)
    {
        okButton.setVisible (false);
        show (cancelButton, TextOk);
    }
    else if (state == ScreenState::NotRecognized)
    {
        okButton.setVisible (false);
        show (cancelButton, TextClose);
    }
    else if (state == ScreenState::Ready)
    {
        show (okButton, TextStart);
        show (cancelButton, TextClose);
    }
    else if (state == ScreenState::Updating)
    {
        okButton.setVisible (false);
        cancelButton.setVisible (false);
    }

    placeButtons();
}

// The sign's child for screen readers, named in the language; paint draws
// the sign itself.
void ScreenView::showWarningSign (Language language, bool shown)
{
    warningSign.setTitle (juce::String::fromUTF8 (warningWords[toIndex (language)]));
    warningSign.setVisible (shown);
}

// The button that goes on also carries the screen's texts as its
// description, which screen readers that read descriptions say with the
// button when a new screen gives it the focus.
void ScreenView::describeScreenOnDefaultButton()
{
    juce::StringArray message;
    for (const auto& shown : shownTexts)
        message.add (shown.text);

    okButton.setDescription ({});
    cancelButton.setDescription ({});

    if (auto* button = getDefaultButton())
        button->setDescription (message.joinIntoString ("\n"));
}

void ScreenView::addText (const juce::String& fontName, bool bold, const juce::String& content,
                          float x, float y, float w, float h, int maxLines)
{
    const int first = screenText.getNumGlyphs();
    addBlock (screenText, fontName, bold, content, x, y, w, h, maxLines);
    const int count = screenText.getNumGlyphs() - first;

    if (count > 0)
        shownTexts.push_back ({ content.trim(), screenText.getBoundingBox (first, count, true).getSmallestIntegerContainer() });
}

void ScreenView::showSpokenTexts()
{
    while (spokenTexts.size() < shownTexts.size())
    {
        spokenTexts.push_back (std::make_unique<SpokenText>());
        addChildComponent (*spokenTexts.back());
    }

    for (size_t i = 0; i < spokenTexts.size(); ++i)
    {
        auto& spoken = *spokenTexts[i];

        if (i < shownTexts.size())
        {
            spoken.setText (shownTexts[i].text);
            spoken.setBounds (shownTexts[i].area);
            spoken.setExplicitFocusOrder (firstTextOrder + (int) i);
        }

        spoken.setVisible (i < shownTexts.size());
    }
}

void ScreenView::addInstructions (float x, float y, Language language, const juce::String& fontName, bool withNotRecognizedLine)
{
    auto* table = getTextTable();
    const auto& model = table->getText (TextModelName);
    const float width = (float) getWidth() - x - 15.0f;

    if (withNotRecognizedLine)
        addText (fontName, true, formatText (table->getText (TextNotRecognized), model), x, y, width, 16.0f, 1);

    y += 16.0f;

    const int n1 = rulesOf (language).step1Lines;
    addText (fontName, false, formatText (table->getText (TextStep1Connect), model),
             x, y, width, (float) n1 * 16.0f, n1);
    y += (float) (n1 * 13 + 3);

    const int n2 = rulesOf (language).step2Lines;
    addText (fontName, false, formatUpdateMode (TextStep2UpdateMode, language),
             x, y, width, (float) n2 * 16.0f, n2);
    y += (float) (n2 * 13 + 3);

    addText (fontName, false, table->getText (TextStep3Restart), x, y, width, 16.0f, 1);
}

void ScreenView::addUpdateModeHint (float x, float y, Language language, const juce::String& fontName)
{
    const int n = rulesOf (language).updateModeHintLines;
    addText (fontName, false, formatUpdateMode (TextUpdateModeHint, language),
             x, y, (float) getWidth() - (x + 20.0f), (float) n * 16.0f, n);
}
}
