#pragma once

#include <string>
#include <string_view>

namespace cardreader {

// UTF-8 of a UCS-2 text; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UCS-2 of a UTF-8 text; characters beyond U+FFFF and malformed bytes
// become U+FFFD.
std::u16string fromUtf8(std::string_view text);

} // namespace cardreader
