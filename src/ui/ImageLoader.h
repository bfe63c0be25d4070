#pragma once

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

// The store of the decoded built-in images; one per process.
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

void createImageStore();
ImageLoader* getImageStore();
void deleteImageStore();
}
