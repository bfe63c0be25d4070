/*
 * Tests the process-wide image store and the bitmap decoder it uses. The fixture deletes the store
 * after each test, so every test starts with no store and getImageStore creates one on first use.
 * The store tests check three things: index 0 yields a 56 by 55 warning sign with alpha, other
 * indices yield nothing, and the store is kept until it is deleted. The bitmap tests build small
 * uncompressed BMP byte buffers with a local helper and pass them to decodeImageData. They check
 * row order, the pixel format chosen for each bit depth, and which inputs are rejected.
 */
#include <gtest/gtest.h>

#include "ImageTools.h"
#include "ui/ImageLoader.h"

#include <vector>

using namespace kmx;

using imagetools::near;

namespace
{
struct StoreFixture : testing::Test
{
    // Deleting in TearDown keeps a store created by one test out of the next, so each test sees
    // its own first creation.
    void TearDown() override { deleteImageStore(); }
};

// An uncompressed bottom-up bitmap: header, then the rows as given,
// each padded to four bytes.
std::vector<juce::uint8> bitmap (int bits, int width, int height, const std::vector<std::vector<juce::uint8>>& rows)
{
    // The 54 zeroed bytes hold the 14-byte file header and then the 40-byte info header; every
    // field not set below, such as compression, stays zero.
    std::vector<juce::uint8> b (54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Writes v little-endian; converting to uint32 before shifting keeps negative values well
    // defined, so a height of -2 is written as FE FF FF FF.
    auto put32 = [&] (int at, juce::int32 v) { for (int i = 0; i < 4; ++i) b[(size_t) (at + i)] = (juce::uint8) ((juce::uint32) v >> (8 * i)); };
    // Pixel data starts at offset 54, directly after both headers; offset 14 holds the info header
    // size of 40.
    put32 (10, 54);
    put32 (14, 40);
    put32 (18, width);
    put32 (22, height);
    // One colour plane, then the bits per pixel at offset 28.
    b[26] = 1;
    b[28] = (juce::uint8) bits;

    for (auto& row : rows)
    {
        b.insert (b.end(), row.begin(), row.end());
        // Padding is counted from the start of the pixel data, so a 6-byte row of two 24-bit
        // pixels grows to 8 bytes.
        while ((b.size() - 54) % 4 != 0)
            b.push_back (0);
    }

    // The file size is written last, once all rows and padding are in place.
    put32 (2, (juce::int32) b.size());
    return b;
}

juce::Image decode (const std::vector<juce::uint8>& bytes)
{
    return decodeImageData (bytes.data(), (juce::uint32) bytes.size());
}
}

// Index 0 is the only valid index: 1 and -1 both give nullptr from getImage and an invalid image
// from decodeImage.
TEST_F (StoreFixture, HandsOutTheWarningSignAtIndexZeroOnly)
{
    auto* image = getImageStore()->getImage (0);
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 56);
    EXPECT_EQ (image->getHeight(), 55);
    EXPECT_TRUE (image->hasAlphaChannel());

    EXPECT_EQ (getImageStore()->getImage (1), nullptr);
    EXPECT_EQ (getImageStore()->getImage (-1), nullptr);
    EXPECT_FALSE (decodeImage (1).isValid());
    EXPECT_FALSE (decodeImage (-1).isValid());
}

TEST_F (StoreFixture, OneStoreUntilDeletedThenAFreshOne)
{
    auto* first = getImageStore();   // created on first use
    auto* firstImage = first->getImage (0);
    // Calling createImageStore while a store exists must keep that object, so the pointer taken
    // from getImage (0) stays valid.
    createImageStore();   // keeps the one there is
    EXPECT_EQ (getImageStore(), first);
    EXPECT_EQ (getImageStore()->getImage (0), firstImage);

    deleteImageStore();
    // A second delete with no store must do nothing; the following getImageStore builds a new
    // store with the same sign.
    deleteImageStore();   // nothing left to delete
    ASSERT_NE (getImageStore()->getImage (0), nullptr);
    EXPECT_EQ (getImageStore()->getImage (0)->getWidth(), 56);
}

TEST_F (StoreFixture, WarningSignLooksTheWayItShould)
{
    const auto& sign = *getImageStore()->getImage (0);
    const juce::Colour face (225, 208, 64), black (0, 0, 0), rim (121, 121, 121);

    // Transparent outside the triangle, grey rim, black border, yellow face,
    // black exclamation mark with its dot.
    EXPECT_EQ (sign.getPixelAt (0, 0).getAlpha(), 0);
    // Both top corners of the 56-wide image and a point left of the slanted edge lie outside the
    // triangle.
    EXPECT_EQ (sign.getPixelAt (55, 0).getAlpha(), 0);
    EXPECT_EQ (sign.getPixelAt (5, 30).getAlpha(), 0);
    EXPECT_TRUE (near (sign.getPixelAt (28, 53), rim, 30));
    EXPECT_GT (sign.getPixelAt (28, 54).getAlpha(), 100);   // soft outer edge
    EXPECT_TRUE (near (sign.getPixelAt (28, 51), black, 10));
    EXPECT_TRUE (near (sign.getPixelAt (18, 44), face, 12));
    EXPECT_TRUE (near (sign.getPixelAt (36, 44), face, 12));
    EXPECT_TRUE (near (sign.getPixelAt (28, 27), black, 10));
    EXPECT_TRUE (near (sign.getPixelAt (28, 43), black, 10));
    // This pixel lies in the gap between the black bar at y 27 and the black dot at y 43, so its
    // colour tolerance is wider.
    EXPECT_TRUE (near (sign.getPixelAt (28, 39), face, 40));   // between the bar and the dot
}

TEST (BitmapFallback, TwentyFourBitRowsAreBottomUp)
{
    // Two rows of two BGR pixels: the first row in the data is the bottom one.
    const auto bytes = bitmap (24, 2, 2, { { 0, 0, 255, 0, 255, 0 },          // red, green
                                           { 255, 0, 0, 255, 255, 255 } });   // blue, white
    // 54 header bytes plus two rows of 6 bytes, each padded to 8, gives 70.
    ASSERT_EQ (bytes.size(), 54u + 16u);

    const auto image = decode (bytes);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);
    // Rows are stored bottom-up, so the second data row (blue, white) lands at y 0; because bytes
    // are in BGR order, {0, 0, 255} reads as red.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0, 0, 255));
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colour (255, 255, 255));
    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colour (255, 0, 0));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0, 255, 0));
}

TEST (BitmapFallback, ThirtyTwoBitGivesAnImageWithAlpha)
{
    // The first data row becomes the bottom row at y 1, and its bytes 10, 20, 30, 255 are B, G, R,
    // A, giving Colour (30, 20, 10).
    const auto image = decode (bitmap (32, 1, 2, { { 10, 20, 30, 255 }, { 0, 0, 0, 255 } }));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colour (30, 20, 10));
}

TEST (BitmapFallback, AnythingElseGivesNoImage)
{
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
    };
    // clang-format off
    const std::vector<Case> cases =
    {
        { "8 bits",            bitmap (8, 2, 2, { { 1, 2 }, { 3, 4 } }) },
        { "16 bits",           bitmap (16, 2, 2, { { 1, 2, 3, 4 }, { 5, 6, 7, 8 } }) },
        { "width 0",           bitmap (24, 0, 2, { {}, {} }) },
        { "height 0",          bitmap (24, 2, 0, {}) },
        { "negative height",   bitmap (24, 2, -2, { { 1, 2, 3, 4, 5, 6 }, { 1, 2, 3, 4, 5, 6 } }) },
        { "rows past the end", bitmap (24, 2, 50, { { 1, 2, 3, 4, 5, 6 } }) },
        { "not a bitmap",      { 'X', 'Y', 1, 2, 3 } },
        { "short header",      { 'B', 'M', 0, 0 } },
    };
    // clang-format on

    for (auto& c : cases)
        EXPECT_FALSE (decode (c.bytes).isValid()) << c.what;

    // A null pointer with zero length must also give an invalid image rather than a read.
    EXPECT_FALSE (decodeImageData (nullptr, 0).isValid());
}
