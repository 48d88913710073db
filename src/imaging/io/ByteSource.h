#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace imvertia {

// Random-access input: a file or bytes in memory. Reads past the end fail.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly `count` bytes at `offset`.
    virtual bool readAt(std::uint64_t offset, void* out, std::size_t count) = 0;
};

class FileSource final : public ByteSource {
public:
    // Null when the file cannot be opened for reading (or is not a regular file).
    static std::unique_ptr<FileSource> open(const std::string& path);
    ~FileSource() override;

    std::uint64_t size() const override { return m_size; }
    bool readAt(std::uint64_t offset, void* out, std::size_t count) override;

private:
    FileSource(int fd, std::uint64_t size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    int m_fd;
    std::uint64_t m_size;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data))
        , m_size(size)
    {
    }

    std::uint64_t size() const override { return m_size; }
    bool readAt(std::uint64_t offset, void* out, std::size_t count) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace imvertia
