#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace cardreader {

// The photo bytes a ".wlt" file holds at most.
inline constexpr std::size_t kMaxPhotoBytes = 1024;

// Decoder results the control names itself.
inline constexpr int kDecoderDone = 1;
inline constexpr int kDecoderMissing = -1; // "相片解码错误"

// The reader vendor's libraries, loaded from one folder only (the folder the
// control was installed into), never through the library search path.
class VendorLibraries {
public:
    static constexpr const char* kDecoderFile = "libWltRS.so";
    static constexpr const char* kDecoderEntry = "GetBmp";
    static constexpr const char* kStateFile = "libsdtapi.so";
    static constexpr const char* kStateEntry = "SDT_Entry1";

    explicit VendorLibraries(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    // The decoder's GetBmp(path, mode): 1 when it wrote the ".bmp" beside
    // the ".wlt", else its failure code; kDecoderMissing when the decoder
    // cannot be loaded.
    int getBmp(const std::string& wltPath, int mode);
    // Entry 1 of the state library; nothing when it cannot be loaded.
    void stateQuery();

    const std::filesystem::path& folder() const { return m_folder; }

private:
    void* symbol(const char* file, const char* entry);

    std::filesystem::path m_folder;
};

// The ID number of a card may name its photo files: 17 digits followed by a
// digit, "X" or "x".
bool isCardNumberFileName(const std::u16string& number);

// Writes the photo bytes (at most kMaxPhotoBytes) into the ".wlt" file,
// replacing an old file but never following a link, then hands it to the
// decoder: mode 2 for a reader on USB, else 1. Returns the decoder's
// result, or 243 when the file cannot be written whole.
int DecodePhotoFile(const std::string& wltPath, std::span<const std::uint8_t> photo, bool overUsb,
                    VendorLibraries& vendor);

} // namespace cardreader
