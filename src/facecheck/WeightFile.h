#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace facecheck {

// One named tensor of a model, read in place from the loaded file: a
// quantized value is one byte (min + scale * q), any other four bytes of
// little-endian float32.
class TensorView {
public:
    TensorView(std::vector<int> shape, const unsigned char* data, bool quantized, double scale, double min);

    const std::vector<int>& shape() const { return m_shape; }
    int dim(std::size_t axis) const { return m_shape.at(axis); }
    std::size_t count() const;

    // The value at a flat index in the file's layout.
    float at(std::size_t index) const
    {
        if (m_quantized)
            return m_levels[m_data[index]];
        float value;
        std::memcpy(&value, m_data + 4 * index, sizeof value);
        return value;
    }
    std::vector<float> values() const;

private:
    std::vector<int> m_shape;
    const unsigned char* m_data;
    bool m_quantized;
    std::array<float, 256> m_levels; // the value of each quantized byte
};

// The weights of one model: a manifest (JSON) listing tensors in file order
// and the binary files it names. The sizes must add up to the binary files
// exactly; anything else means the wrong or a damaged file and is refused.
class WeightFile {
public:
    // Throws std::runtime_error with a description naming the file.
    static WeightFile load(const std::filesystem::path& manifest);

    // Throws std::runtime_error when the model has no such tensor or its
    // shape is not the expected one. Valid while this WeightFile lives.
    TensorView tensor(const std::string& name, const std::vector<int>& shape) const;

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::vector<int> shape;
        std::size_t offset = 0;
        bool quantized = false;
        double scale = 0;
        double min = 0;
    };

    std::string m_bytes;
    std::map<std::string, Entry> m_entries;
};

} // namespace facecheck
