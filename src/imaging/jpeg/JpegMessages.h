#pragma once

#include "imaging/include/imvertia.h"

namespace imvertia {

constexpr const char* kJpegWarningTitle = "JPEG Error";
constexpr const char* kJpegFatalTitle = "JPEG Fatal Error";

// Where libjpeg's messages go; a null handler means standard error.
void setMessageHandler(ImvMessageHandler handler, void* context);
void reportMessage(const char* title, const char* text);

} // namespace imvertia
