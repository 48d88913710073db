#pragma once

#include "platform/imvertia/imvertia.h"

namespace imvertia {

constexpr const char* kJpegWarningTitle = IMV_JPEG_WARNING_TITLE;
constexpr const char* kJpegFatalTitle = IMV_JPEG_FATAL_TITLE;

// Where libjpeg's messages go; a null handler means standard error.
void setMessageHandler(ImvMessageHandler handler, void* context);
void reportMessage(const char* title, const char* text);

} // namespace imvertia
