#pragma once

#include <string>

namespace cardreader {

// The message of a read status (link failures, the reader's status byte,
// the control's and the photo decoder's failures); "未知错误" for a code
// that has none. At most 31 characters.
std::u16string GetStatusText(int code);

} // namespace cardreader
