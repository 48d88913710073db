// The base message and card text on any bytes, and the UTF-8 conversions
// the control's texts go through.
#include "CardChecks.h"

#include "cardreader/record/Ucs2.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzcardreader::checkBaseMessage({data, size});

    // UTF-8 of any UCS-2 text reads back as the same text, and any bytes
    // read as UTF-8 settle after one round.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = cardreader::fromUtf8(bytes);
    if (cardreader::fromUtf8(cardreader::toUtf8(text)) != text)
        fuzzcardreader::fail("UTF-8 round trip");
    return 0;
}
