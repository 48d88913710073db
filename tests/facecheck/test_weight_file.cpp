/*
 * Loads model weights from a JSON manifest and the binary file it names. Quantized uint8 entries
 * are mapped back to floats, float32 entries are read as they are, and tensors are looked up by
 * name and exact shape in file order. A binary whose size disagrees with the manifest, or a
 * missing or cut-off manifest, must be refused. The shipped recognition model must yield float
 * entries read at the right offsets among its quantized ones.
 */
#include "facecheck/WeightFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using facecheck::WeightFile;

class WeightFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manifest lists a 2x2 quantized tensor and then three float32 values, 4 + 12 = 16
        // bytes in all.
        std::ofstream(folder / "model-weights_manifest.json") << R"([{"paths": ["model.bin"], "weights": [
            {"name": "q", "shape": [2, 2], "dtype": "float32",
             "quantization": {"dtype": "uint8", "scale": 0.5, "min": -1.0}},
            {"name": "f", "shape": [3], "dtype": "float32"}]}])";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Four quantized bytes then three float32 values, cut or padded to size.
    void writeBin(std::size_t size)
    {
        // Each quantized byte decodes as min + byte * scale, so 0, 1, 2 and 255 give -1, -0.5, 0
        // and 126.5.
        std::string bytes = {0, 1, 2, static_cast<char>(255)};
        const float floats[] = {1.5f, -0.25f, 3e-8f};
        bytes.append(reinterpret_cast<const char*>(floats), sizeof floats);
        // Truncates or zero-pads the bytes, so any size other than 16 no longer matches the
        // manifest.
        bytes.resize(size, '\0');
        std::ofstream(folder / "model.bin", std::ios::binary) << bytes;
    }

    WeightFile load() { return WeightFile::load(folder / "model-weights_manifest.json"); }

    testsupport::TempFolder scratch{"candicam-weights"};
    fs::path folder = scratch.path();
};

TEST_F(WeightFileTest, ReadsQuantizedAndFloatTensorsInFileOrder)
{
    writeBin(16);
    const WeightFile weights = load();
    EXPECT_EQ(weights.size(), 2u);
    EXPECT_EQ(weights.tensor("q", {2, 2}).values(), (std::vector<float>{-1.0f, -0.5f, 0.0f, 126.5f}));
    EXPECT_EQ(weights.tensor("f", {3}).values(), (std::vector<float>{1.5f, -0.25f, 3e-8f}));
    // The shape must match exactly: {1, 3} holds as many values as {3} and is still refused.
    EXPECT_THROW(weights.tensor("f", {1, 3}), std::runtime_error);
    EXPECT_THROW(weights.tensor("missing", {3}), std::runtime_error);
}

TEST_F(WeightFileTest, RefusesAFileWhoseSizeDoesNotMatchTheManifest)
{
    // One byte short, one byte too many, and only the quantized part all count as mismatches, and
    // each error must name the binary file.
    for (const std::size_t size : {std::size_t(15), std::size_t(17), std::size_t(4)}) {
        writeBin(size);
        try {
            load();
            ADD_FAILURE() << "a " << size << "-byte file was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("model.bin"), std::string::npos) << error.what();
        }
    }
}

TEST_F(WeightFileTest, RefusesAMissingOrBrokenManifest)
{
    writeBin(16);
    EXPECT_THROW(WeightFile::load(folder / "none.json"), std::runtime_error);
    // The manifest is cut off inside the weights array, so parsing it must fail.
    std::ofstream(folder / "model-weights_manifest.json") << "[{\"paths\": [\"model.bin\"], \"weights\": [";
    EXPECT_THROW(load(), std::runtime_error);
}

TEST(ShippedModels, ReadFloatEntriesAmongQuantizedOnes)
{
    const WeightFile weights =
        WeightFile::load(fs::path(CANDICAM_MODELS_DIR) / "face_recognition_model-weights_manifest.json");
    EXPECT_EQ(weights.size(), 117u);
    // Read at a wrong offset, float32 filters turn into huge or invalid numbers.
    const std::vector<float> filters = weights.tensor("conv64_3/conv2/conv/filters", {3, 3, 64, 64}).values();
    float largest = 0;
    for (const float value : filters) {
        ASSERT_TRUE(std::isfinite(value));
        largest = std::max(largest, std::abs(value));
    }
    EXPECT_GT(largest, 0.0f);
    // All values must be finite, non-zero somewhere and below 1 in magnitude.
    EXPECT_LT(largest, 1.0f);
}

} // namespace
