/*
 * Loads a model's weights from a JSON manifest and the binary shard files it names. The manifest
 * text is wrapped in an object so OpenCV's reader can parse it, and each tensor's shape and
 * quantization are collected in manifest order. The shards are joined into one byte string, and
 * each tensor is given the next offset, so manifest order is file order. The lengths must use up
 * the bytes exactly. TensorView then reads values in place from those bytes through a pointer, so
 * a view is valid only while its WeightFile lives.
 */
#include "facecheck/WeightFile.h"

#include <opencv2/core.hpp>

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numeric>
#include <stdexcept>

namespace facecheck {

namespace fs = std::filesystem;

namespace {

// TensorView::at copies float32 bytes with memcpy as they are, so only a little-endian host gives
// correct values; any other host fails to compile here.
static_assert(std::endian::native == std::endian::little, "float32 weights are read in place");

[[noreturn]] void refuse(const fs::path& file, const std::string& why)
{
    throw std::runtime_error("无法读取模型文件 " + file.string() + "：" + why);
}

// The size comes from tellg on a stream opened at its end, and then the whole file is read in one
// call; an empty file gives an empty string.
std::string readWhole(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        refuse(path, "文件不存在或不是文件");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        refuse(path, "文件无法打开");
    const std::streamoff size = in.tellg();
    if (size < 0)
        refuse(path, "文件无法读取");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size))
        refuse(path, "文件无法读取");
    return bytes;
}

// scale and min are only meaningful when quantized is set; a float32 tensor keeps them at 0.
struct ManifestEntry {
    std::string name;
    std::vector<int> shape;
    bool quantized = false;
    double scale = 0;
    double min = 0;
};

// The product starts at 1, so an empty shape, a scalar, counts one element; shape {3, 3, 32} gives
// 288.
std::size_t countOf(const std::vector<int>& shape)
{
    return std::accumulate(shape.begin(), shape.end(), std::size_t{1},
                           [](std::size_t n, int d) { return n * static_cast<std::size_t>(d); });
}

} // namespace

WeightFile WeightFile::load(const fs::path& manifest)
{
    // The manifest is a JSON array; OpenCV's reader wants an object on top.
    const std::string text = "{\"manifest\": " + readWhole(manifest) + "}";
    std::vector<ManifestEntry> entries;
    std::vector<fs::path> shards;
    try {
        cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON);
        const cv::FileNode groups = storage["manifest"];
        if (!groups.isSeq())
            refuse(manifest, "不是权重清单");
        // Every group's paths are appended in order and its weights join one list, so the shards
        // are later joined in the same order in which the offsets are counted.
        for (const cv::FileNode& group : groups) {
            for (const cv::FileNode& path : group["paths"])
                shards.push_back(manifest.parent_path() / static_cast<std::string>(path));
            for (const cv::FileNode& weight : group["weights"]) {
                ManifestEntry entry;
                entry.name = static_cast<std::string>(weight["name"]);
                for (const cv::FileNode& d : weight["shape"]) {
                    // Each dimension must be a positive integer, so countOf never yields zero or
                    // wraps on a negative value.
                    if (!d.isInt() || static_cast<int>(d) <= 0)
                        refuse(manifest, "张量 " + entry.name + " 的形状无效");
                    entry.shape.push_back(static_cast<int>(d));
                }
                const cv::FileNode quantization = weight["quantization"];
                // Only uint8 quantization is taken; without quantization a missing dtype counts as
                // float32.
                if (!quantization.empty() && !quantization.isNone()) {
                    if (static_cast<std::string>(quantization["dtype"]) != "uint8")
                        refuse(manifest, "张量 " + entry.name + " 的量化方式不受支持");
                    entry.quantized = true;
                    entry.scale = static_cast<double>(quantization["scale"]);
                    entry.min = static_cast<double>(quantization["min"]);
                } else if (const std::string dtype = weight["dtype"]; !dtype.empty() && dtype != "float32") {
                    refuse(manifest, "张量 " + entry.name + " 的类型 " + dtype + " 不受支持");
                }
                // An empty shape is a scalar (the detector's manifest lists a few).
                if (entry.name.empty() || !weight["shape"].isSeq())
                    refuse(manifest, "有张量缺少名称或形状");
                entries.push_back(std::move(entry));
            }
        }
    } catch (const cv::Exception&) {
        // refuse throws std::runtime_error, not cv::Exception, so refusals raised inside the try
        // pass through unchanged; only OpenCV's parse failures become this message.
        refuse(manifest, "清单格式错误");
    }
    if (entries.empty() || shards.empty())
        refuse(manifest, "清单中没有权重");

    WeightFile file;
    // The shards are concatenated into one buffer, so a tensor may span two shard files.
    file.m_bytes = readWhole(shards.front());
    for (std::size_t i = 1; i < shards.size(); ++i)
        file.m_bytes += readWhole(shards[i]);

    std::size_t offset = 0;
    for (ManifestEntry& entry : entries) {
        // The length is one byte per element when quantized and four for float32; a float32 {3, 3,
        // 32} takes 1152 bytes.
        const std::size_t length = countOf(entry.shape) * (entry.quantized ? 1 : 4);
        // Subtracting instead of adding cannot overflow, because offset never passes the buffer
        // size: each step is checked before offset grows.
        if (file.m_bytes.size() - offset < length)
            refuse(shards.front(), "文件比清单所列的短");
        const Entry stored{std::move(entry.shape), offset, entry.quantized, entry.scale, entry.min};
        // Only the shape was moved out of entry, so its name is still intact for the key and the
        // error text; a repeated name is refused.
        if (!file.m_entries.emplace(entry.name, stored).second)
            refuse(manifest, "张量 " + entry.name + " 重复列出");
        offset += length;
    }
    // Bytes left over after the last tensor are refused as well as missing ones.
    if (offset != file.m_bytes.size())
        refuse(shards.front(), "文件比清单所列的长");
    return file;
}

TensorView::TensorView(std::vector<int> shape, const unsigned char* data, bool quantized, double scale, double min)
    : m_shape(std::move(shape))
    , m_data(data)
    , m_quantized(quantized)
    , m_levels{}
{
    // The table maps each byte to min + scale * q; with min -1 and scale 0.01, byte 150 reads as
    // 0.5. Unquantized views leave it zeroed and unused.
    if (quantized) {
        for (int q = 0; q < 256; ++q)
            m_levels[q] = static_cast<float>(min + scale * q);
    }
}

std::size_t TensorView::count() const
{
    return countOf(m_shape);
}

std::vector<float> TensorView::values() const
{
    std::vector<float> values(count());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = at(i);
    return values;
}

// The shape must match exactly, rank included, so {3, 3, 32} does not match {288}. The view points
// into m_bytes.
TensorView WeightFile::tensor(const std::string& name, const std::vector<int>& shape) const
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        throw std::runtime_error("模型中没有张量 " + name);
    const Entry& entry = it->second;
    if (entry.shape != shape)
        throw std::runtime_error("模型张量 " + name + " 的形状不符");
    return TensorView(entry.shape, reinterpret_cast<const unsigned char*>(m_bytes.data()) + entry.offset,
                      entry.quantized, entry.scale, entry.min);
}

} // namespace facecheck
