#pragma once

// ImageLoader is the image store: the images built into the program, decoded once, by index.

#include <juce_graphics/juce_graphics.h>
#include <optional>

namespace kmx
{
// One encoded image built into the program.
struct EmbeddedImage
{
    const void* data;
    juce::uint32 size;
};

// The images built into the program, by index; out of range: no data, size 0.
constexpr int warningSignImage = 0;   // a PNG
constexpr int numEmbeddedImages = 1;
EmbeddedImage embeddedImage (int index);

// Decodes encoded image bytes: anything JUCE's image formats read (through
// the ImageCache), else an uncompressed 24- or 32-bit bottom-up bitmap.
// An invalid image when neither works.
juce::Image decodeImageData (const void* data, juce::uint32 size);

// decodeImageData over embeddedImage (index); invalid out of range.
juce::Image decodeImage (int index);

// The image store: the decoded built-in images. The program uses one, the
// process-wide store below.
class ImageLoader
{
public:
    ImageLoader();
    virtual ~ImageLoader();

    // The image at that index, or null. The store keeps it.
    const juce::Image* getImage (int index) const;

private:
    std::optional<juce::Image> image;   // none when the sign could not be decoded

    JUCE_DECLARE_NON_COPYABLE (ImageLoader)
};

// The process-wide store, the one the screens draw from. The screen views
// hold it while any of them lives (ScreenResources); code without a view may
// create and delete it itself.
void createImageStore();
ImageLoader* getImageStore();   // creates the store when there is none
void deleteImageStore();
}
