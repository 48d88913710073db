#pragma once

// Results of a reader exchange and of a card read. The link's own failures,
// the reader's status byte and the control's failures share one number
// space (record/StatusText.h gives each its message).
namespace cardreader {

// Failures of the link.
inline constexpr int kLinkFailed = 1;      // a write, read or device call failed; nothing opened
inline constexpr int kReplyIncomplete = 2; // short write, short header or body, wrong preamble
inline constexpr int kReplyChecksum = 3;   // the reply's exclusive-or is not 0
inline constexpr int kReplyLength = 241;   // the reply's length field is out of range

// Status bytes the read sequence looks at.
inline constexpr int kNoCard = 128;
inline constexpr int kSelectFailed = 129;
inline constexpr int kSuccess = 144;
inline constexpr int kCardFound = 159;

// Failures of the control itself.
inline constexpr int kFileFailed = 243;
inline constexpr int kOutOfMemory = 245;
inline constexpr int kJpegFailed = 247;

} // namespace cardreader
