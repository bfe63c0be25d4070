#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "text/Language.h"
#include "ui/LangLookAndFeel.h"
#include "ui/LanguageSelector.h"
#include "ui/ProgressLookAndFeel.h"
#include "ui/ScreenResources.h"
#include "ui/ScreenState.h"
#include "ui/SharedProgressBar.h"
#include "ui/SpokenText.h"
#include "ui/ZivuvButton.h"

namespace kmx
{
// Everything a screen shows, apart from its size.
struct ScreenDescription
{
    ScreenState state = ScreenState::SelectLanguage;
    Language language = Language::English;
    int deviceVersion = -1;   // major * 100 + minor, -1: none
    int packageVersion = -1;
    bool packageValid = false;   // if not, every screen after the language screen shows the package error
    double progress = 0.0;       // the bar's value, 0 to 1
};

// Draws a screen: the texts laid out for the state, language and size, the
// warning sign on the problem screens, and the language selector, the
// progress bar and the two buttons shown or hidden as the state has them.
// Every build starts from nothing. Message thread, except setProgress.
//
// By keyboard: Tab and Shift+Tab go round the controls shown, in the order
// they are seen (selector, left button, right button); a new screen gives
// its right-hand button (the one that goes on) the focus, so Return alone
// walks an update; Escape presses Cancel or Close where the screen has it.
// For screen readers, every text the screen paints and the warning sign
// are children too (SpokenText), before the controls in reading order.
//
// The view holds the process's text table and image store for as long as
// it lives (ScreenResources, shared with every other view); it owns its
// controls and their looks.
class ScreenView : public juce::Component,
                   public juce::ComboBox::Listener,
                   public juce::Button::Listener
{
public:
    ScreenView();
    ~ScreenView() override;

    // Shows the description: selects its language in the text table, sets
    // the bar and builds the screen.
    void show (const ScreenDescription& description);

    // Builds the screen again from what describe() gives.
    void refresh();

    // The bar's value; any thread. The bar picks it up at its own pace.
    void setProgress (double fraction) noexcept;

    // The two buttons, told on the message thread; the language selector
    // makes its choice the text table's current language and rebuilds.
    std::function<void()> onOk;
    std::function<void()> onCancel;

    // What a screen is made of, for pictures and checks of it.
    const juce::GlyphArrangement& getScreenText() const noexcept { return screenText; }
    LanguageSelector& getLanguageSelector() noexcept { return languageSelector; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    ZivuvButton& getOkButton() noexcept { return okButton; }
    ZivuvButton& getCancelButton() noexcept { return cancelButton; }
    juce::LookAndFeel& getLanguageLook() noexcept { return langLookAndFeel; }

    // The button that goes on, which a new screen focuses: the right-hand
    // one; none while updating.
    ZivuvButton* getDefaultButton() noexcept;

    // What Escape presses: Cancel or Close, where the screen has it.
    ZivuvButton* getEscapeButton() noexcept;

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void parentHierarchyChanged() override;

    // The selector's and the buttons' notifications.
    void comboBoxChanged (juce::ComboBox* changed) override;
    void buttonClicked (juce::Button* clicked) override;

protected:
    // What the next build shows: the last description shown, unless a
    // view that follows something else says otherwise.
    virtual ScreenDescription describe() const;

private:
    // Building a screen, in this order.
    void buildScreen (const ScreenDescription& screen);
    bool takeFocusFromAnOldScreen (ScreenState state, bool packageError);
    void layOutTexts (const ScreenDescription& screen, bool packageError, const juce::String& fontName);
    void showSelectorAndBar (ScreenState state, bool packageError);
    void showButtons (ScreenState state, bool packageError, const juce::String& fontName);
    void placeButtons();
    void showWarningSign (Language language, bool shown);
    void showSpokenTexts();
    void describeScreenOnDefaultButton();

    // The texts' blocks, each added to screenText and shownTexts.
    void addText (const juce::String& fontName, bool bold, const juce::String& content,
                  float x, float y, float w, float h, int maxLines);
    void addHeading (const juce::String& heading, const juce::String& fontName);
    void addHeadingAndText (const juce::String& heading, const juce::String& text, const juce::String& fontName);
    void addBesideSign (const juce::String& text, const juce::String& fontName);
    void addReadyTexts (const ScreenDescription& screen, const juce::String& fontName);
    void addInstructions (float x, float y, Language language, const juce::String& fontName, bool withNotRecognizedLine);
    void addUpdateModeHint (float x, float y, Language language, const juce::String& fontName);

    void focusDefaultButton();
    void listenForEscape();
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The text table and the image store, from before the first control
    // until after the last.
    SharedScreenResources resources;
    ScreenDescription description;
    juce::GlyphArrangement screenText;

    // The looks before the controls that use them, so they outlive them.
    LangLookAndFeel langLookAndFeel;
    ProgressLookAndFeel progressLookAndFeel;

    LanguageSelector languageSelector { "langs" };

    // Written from any thread, shown by the bar on the message thread.
    std::atomic<double> progress { 0.0 };
    SharedProgressBar progressBar { progress };

    ZivuvButton okButton { "OK" };
    ZivuvButton cancelButton { "Cancel" };

    // The texts of the screen as built, in reading order, with where they
    // show; and the children that tell them to screen readers (as many as
    // the longest screen needed so far, the rest hidden).
    struct ShownText
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    std::vector<ShownText> shownTexts;
    std::vector<std::unique_ptr<SpokenText>> spokenTexts;
    SpokenPicture warningSign;

    // The screen last built (state, package error): only a change of
    // screen moves the focus, not a rebuild in another language or size.
    // Pending: the window had no focus then, so the default button takes
    // it when the window gets it.
    std::optional<std::pair<ScreenState, bool>> builtScreen;
    bool defaultFocusPending = true;

    // Escape, from the top-level component, which sees the keys no
    // control used, even when none has the focus.
    struct EscapeKey : juce::KeyListener
    {
        explicit EscapeKey (ScreenView& v) : view (v) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        ScreenView& view;
    };

    EscapeKey escapeKey { *this };
    juce::Component::SafePointer<juce::Component> keySource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenView)
};

// The colour of the background and of both buttons.
extern const juce::Colour backgroundColour;
}
