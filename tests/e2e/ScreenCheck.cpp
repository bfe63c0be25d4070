#include "ScreenCheck.h"

#include "text/TxtLoader.h"

#include <vector>

using namespace kmx;

namespace e2e
{
ExpectedScreens::ExpectedScreens() : component (std::make_unique<kmx::ScreenView>())
{
    language = kmx::languageAt (getTextTable()->currentLanguage).value_or (kmx::Language::English);
}

ExpectedScreens::~ExpectedScreens() = default;

juce::String ExpectedScreens::title() const
{
    return getTextTable()->getText (TextTitle);
}

void ExpectedScreens::useLanguage (kmx::Language newLanguage)
{
    // The selector lists what the table offers when the view is made.
    component.reset();

    for (auto& flag : getTextTable()->available)
        flag = 1;

    getTextTable()->selectLanguage (kmx::toIndex (newLanguage));
    language = newLanguage;
    component = std::make_unique<kmx::ScreenView>();
    drawn.clear();
}

void ExpectedScreens::useDrawer (const juce::File& program, const juce::File& folder)
{
    // Pictures left by an earlier run of the tests may come from an
    // older build: drawn anew once per test process.
    static juce::StringArray clearedThisRun;

    if (! clearedThisRun.contains (folder.getFullPathName()))
    {
        folder.deleteRecursively();
        clearedThisRun.add (folder.getFullPathName());
    }

    drawer = program;
    drawerFolder = folder;
    drawn.clear();
}

juce::String ExpectedScreens::fileName (ScreenState state, bool packageValid)
{
    return "state" + juce::String ((int) state) + (packageValid ? "-valid" : "-invalid") + ".png";
}

// A program path as the drawer takes it: a Windows program under Wine
// sees this file system as drive Z:.
static juce::String pathFor (const juce::File& program, const juce::File& file)
{
    if (! program.hasFileExtension (".exe"))
        return file.getFullPathName();

    return "Z:" + file.getFullPathName().replaceCharacter ('/', '\\');
}

juce::Image ExpectedScreens::drawnBy (const juce::File& program, ScreenState state, bool packageValid,
                                      int width, int height, float scale)
{
    const auto folder = drawerFolder.getChildFile ("language" + juce::String (kmx::toIndex (language)) + "-"
                                                   + juce::String (width) + "x" + juce::String (height)
                                                   + "-scale" + juce::String (scale, 2));
    const auto key = folder.getFileName() + "/" + fileName (state, packageValid);

    if (drawn.contains (key))
        return drawn[key];

    if (! folder.getChildFile (fileName (state, packageValid)).existsAsFile())
    {
        juce::StringArray command;

        if (program.hasFileExtension (".exe"))
            command.add ("wine");

        command.addArray ({ program.getFullPathName(), pathFor (program, folder), juce::String (kmx::toIndex (language)),
                            juce::String (width), juce::String (height), juce::String (scale, 4) });

        juce::ChildProcess drawing;

        if (! drawing.start (command, 0) || ! drawing.waitForProcessToFinish (120000))
            return {};
    }

    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (fileName (state, packageValid)));

    if (image.isValid())
        drawn.set (key, image);

    return image;
}

juce::Image ExpectedScreens::render (kmx::ScreenState state, bool packageValid, int width, int height,
                                     float scale, int deviceVersion)
{
    if (drawer != juce::File() && deviceVersion == 105)
        return drawnBy (drawer, state, packageValid, width, height, scale);

    kmx::ScreenDescription screen;
    screen.state = state;
    screen.language = language;
    screen.packageValid = packageValid;
    screen.packageVersion = packageValid ? 110 : -1;
    screen.deviceVersion = deviceVersion;
    screen.progress = 0.0;

    component->setSize (width, height);
    component->show (screen);
    component->resized();
    return component->createComponentSnapshot (component->getLocalBounds(), true, scale);
}

// Per channel, out of 255: what two renderers may differ by on flat
// colour, and on an edge of the expected picture, where the outline of a
// glyph or a shape crosses the pixel and anti-aliasing decides its value.
constexpr int flatTolerance = 16;
constexpr int edgeTolerance = 64;
constexpr int edgeContrast = 48;

static int difference (juce::Colour a, juce::Colour e)
{
    return std::max ({ std::abs (a.getRed() - e.getRed()),
                       std::abs (a.getGreen() - e.getGreen()),
                       std::abs (a.getBlue() - e.getBlue()) });
}

// An edge: the pixel's 3 by 3 neighbourhood holds clearly different colours.
static bool isEdge (const juce::Image& expected, int x, int y)
{
    const auto centre = expected.getPixelAt (x, y);

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx, ny = y + dy;

            if (nx >= 0 && ny >= 0 && nx < expected.getWidth() && ny < expected.getHeight()
                && difference (expected.getPixelAt (nx, ny), centre) > edgeContrast)
                return true;
        }

    return false;
}

Comparison compare (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> ignore)
{
    Comparison c;
    c.sameSize = actual.isValid() && expected.isValid()
              && actual.getWidth() == expected.getWidth() && actual.getHeight() == expected.getHeight();

    if (! c.sameSize)
    {
        c.differing = std::numeric_limits<int>::max();
        return c;
    }

    const int width = expected.getWidth(), height = expected.getHeight();
    c.diff = juce::Image (juce::Image::ARGB, width, height, false);

    // How many differing pixels lie above and left of each pixel (a summed-area table, one row
    // and column larger), so that every window of the cell's size can be counted, wherever it
    // sits: a fixed grid would split a small cluster on a cell corner into passing pieces.
    std::vector<int> sums ((size_t) ((width + 1) * (height + 1)), 0);
    const auto sum = [&] (int x, int y) -> int& { return sums[(size_t) (y * (width + 1) + x)]; };

    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y);
            const auto e = expected.getPixelAt (x, y);
            const bool ignored = ignore.contains (x, y);
            const int d = ignored ? 0 : difference (a, e);
            const bool differs = d > flatTolerance
                              && (d > edgeTolerance || ! isEdge (expected, x, y));

            if (differs)
                ++c.differing;

            sum (x + 1, y + 1) = (differs ? 1 : 0) + sum (x, y + 1) + sum (x + 1, y) - sum (x, y);

            c.diff.setPixelAt (x, y, differs ? juce::Colours::red : e.interpolatedWith (juce::Colours::white, ignored ? 0.9f : 0.7f));
        }

    const int windowWidth = std::min (cellSize, width), windowHeight = std::min (cellSize, height);

    for (int y = 0; y + windowHeight <= height; ++y)
        for (int x = 0; x + windowWidth <= width; ++x)
            c.worstCell = std::max (c.worstCell, sum (x + windowWidth, y + windowHeight) - sum (x, y + windowHeight)
                                                     - sum (x + windowWidth, y) + sum (x, y));

    return c;
}

bool isMatch (const Comparison& c)
{
    return c.sameSize && c.worstCell <= straysPerCell;
}

static bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::String saveMismatch (const juce::File& folder, const juce::String& name,
                           const juce::Image& actual, const juce::Image& expected, const Comparison& c)
{
    folder.createDirectory();
    writePng (actual, folder.getChildFile (name + "-actual.png"));
    writePng (expected, folder.getChildFile (name + "-expected.png"));
    writePng (c.diff, folder.getChildFile (name + "-diff.png"));

    juce::String sizes;
    if (! c.sameSize)
        sizes << " (window " << actual.getWidth() << "x" << actual.getHeight()
              << ", expected " << expected.getWidth() << "x" << expected.getHeight() << ")";
    else
        sizes << " (" << c.differing << " pixels differ, " << c.worstCell << " in one "
              << cellSize << "-pixel cell)";

    return "screen '" + name + "' does not match" + sizes + "; pictures in "
         + folder.getChildFile (name).getFullPathName() + "-{actual,expected,diff}.png";
}

double barFill (const juce::Image& window, juce::Rectangle<int> bar, float scale)
{
    // The track is inset by 2 units; read the row just inside its top,
    // above most of the centred text.
    const int y = juce::roundToInt ((float) (bar.getY() + 3) * scale);
    const int left = juce::roundToInt ((float) (bar.getX() + 2) * scale) + 1;
    const int right = juce::roundToInt ((float) (bar.getRight() - 2) * scale) - 1;

    if (! window.isValid() || right <= left || y >= window.getHeight() || right > window.getWidth())
        return 0.0;

    int filled = 0;

    for (int x = left; x < right; ++x)
    {
        const auto brightness = window.getPixelAt (x, y).getBrightness();

        if (brightness > 0.25f && brightness < 0.9f)
            ++filled;
    }

    return (double) filled / (double) (right - left);
}
}
