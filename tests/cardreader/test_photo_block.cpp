/*
 * Checks that decodePhotoBlock inverts encodePhotoBlock for a small two-run picture and the sample
 * picture. Zero padding is accepted up to kMaxBlockSize, including an odd single byte. Blocks are
 * refused when their runs do not cover the picture exactly, when nonzero data follows the runs, or
 * when the block is longer than kMaxBlockSize.
 */
#include "cardreader/wltrs/PhotoBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Block = std::vector<std::uint8_t>;

// A 3 x 2 picture of two colours: one run of 4, one of 2.
wltrs::Picture smallPicture()
{
    wltrs::Picture picture{3, 2, {}};
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t shade = i < 4 ? 0x10 : 0xF0;
        picture.rgb.insert(picture.rgb.end(), {shade, shade, shade});
    }
    return picture;
}

Block padded(Block block, std::size_t size)
{
    block.resize(size, 0);
    return block;
}

TEST(PhotoBlockTest, TheRunsMayBeFollowedByZerosToTheWholeBlock)
{
    const auto exact = wltrs::encodePhotoBlock(smallPicture());
    ASSERT_TRUE(exact);
    const auto sample = wltrs::encodePhotoBlock(wltrs::samplePicture());
    ASSERT_TRUE(sample);
    for (const auto& [picture, block] :
         {std::pair{smallPicture(), *exact}, std::pair{wltrs::samplePicture(), *sample}}) {
        // As encoded, padded by one byte (an odd tail) and as a reader sends it.
        for (const std::size_t size : {block.size(), block.size() + 1, wltrs::kMaxBlockSize}) {
            const auto decoded = wltrs::decodePhotoBlock(padded(block, size));
            ASSERT_TRUE(decoded) << size;
            // A decoder answer of 0 goes with every successful decode here.
            EXPECT_EQ(decoded->decoderAnswer, 0);
            EXPECT_EQ(decoded->picture, picture) << size;
        }
    }
}

TEST(PhotoBlockTest, ABlockThatDoesNotCoverThePictureOrCarriesMoreIsRefused)
{
    const Block block = *wltrs::encodePhotoBlock(smallPicture());
    // Zero padding is allowed, so a single nonzero byte inside it is enough to count as data after
    // the runs.
    Block trailingData = padded(block, 64);
    trailingData[40] = 1;
    Block zeroRunFirst = block;
    zeroRunFirst[block.size() - 4] = 0; // a run of no pixels where pixels remain
    Block extraRun = block;
    extraRun.insert(extraRun.end(), {1, 0}); // a run past the picture
    const struct {
        const char* what;
        Block block;
    } cases[] = {
        {"data after the runs", trailingData},
        {"a run cut in half", Block(block.begin(), block.end() - 1)},
        {"a missing run", Block(block.begin(), block.end() - 2)},
        {"zeros in place of the last run", padded(Block(block.begin(), block.end() - 2), 1024)},
        {"a zero run", zeroRunFirst},
        {"a run beyond the pixels", extraRun},
        {"longer than a block", padded(block, wltrs::kMaxBlockSize + 1)},
    };
    // Each case must give no result. One byte past kMaxBlockSize is refused even though it is
    // zero, unlike the padding accepted up to that size.
    for (const auto& c : cases)
        EXPECT_FALSE(wltrs::decodePhotoBlock(c.block)) << c.what;
}

} // namespace
