#pragma once

#include <QString>
#include <optional>

namespace core {

class DeploymentSettings;

// The constants of the stamp generator. Every computer of a site must use the
// same values: a stamp made under other constants never verifies. They are
// kept in the deployment settings file (mode 0600) and never logged.
//
// Limits that keep the arithmetic exact: the modulus keeps the generator state
// within a signed 16-bit integer (2..32768), multiplier times modulus fits a
// signed 32-bit integer, and so does the state plus the addend.
struct StampConstants {
    // Keys in the deployment settings file.
    static constexpr const char* MultiplierKey = "stamps/multiplier";
    static constexpr const char* AddendKey = "stamps/addend";
    static constexpr const char* ModulusKey = "stamps/modulus";

    // The site-wide defaults used when the settings file holds no value:
    // multiplier 16807, addend 12345, modulus 32749 (a prime below 2^15).
    static constexpr int DefaultMultiplier = 16807;
    static constexpr int DefaultAddend = 12345;
    static constexpr int DefaultModulus = 32749;

    int multiplier = DefaultMultiplier;
    int addend = DefaultAddend;
    int modulus = DefaultModulus;

    bool isValid() const;

    // The constants of the settings file; a key that is absent takes its
    // default. A value that is not an integer or breaks the limits is refused
    // (nullopt, *error names the key but never the value).
    static std::optional<StampConstants> fromSettings(const DeploymentSettings& settings, QString* error = nullptr);

    friend bool operator==(const StampConstants&, const StampConstants&) = default;
};

} // namespace core
