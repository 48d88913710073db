#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace verification {

// The verdicts an operator can give on the verification screen; the value is
// the candidate status stored in student.stu_status.
enum Verdict {
    Normal = 0,          // "正常"
    NotPhotographed = 1, // "未摄像"
    Substitute = 2,      // "替考"
    Suspected = 3,       // "疑似"
    NotVerified = 4,     // "未认证"
};
inline constexpr int VerdictCount = 5;

// The caption of a verdict's option; empty for any other value.
QString verdictCaption(int verdict);

// A stored status as a number; nullopt for Null or a text that is no number.
std::optional<int> statusValue(const QVariant& stored);

// What the verdict options show for a loaded status: the chosen option
// (none for -1, Null or any value outside the verdicts) and which options
// may be chosen.
struct VerdictOptions {
    std::optional<int> chosen;
    std::array<bool, VerdictCount> enabled{true, true, true, true, true};
};
VerdictOptions verdictOptions(std::optional<int> status);

// True when the chosen option means a verdict that must be stored: an
// option is chosen and it differs from the loaded status.
bool verdictChanged(std::optional<int> chosen, std::optional<int> loaded);

// "3/25": a list position (1 for the first row) and the row count.
QString positionText(int position, int count);

} // namespace verification
