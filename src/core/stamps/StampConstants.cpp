/*
 * Validates the stamp generator's constants and reads them from the deployment settings.
 * fromSettings starts from the defaults and overwrites only the keys present. It then applies
 * isValid to the result as a whole, so the returned constants always pass the limits that CEncrypt
 * checks again before each stamp.
 */
#include "core/stamps/StampConstants.h"

#include "core/settings/DeploymentSettings.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace core {

bool StampConstants::isValid() const
{
    constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
    // The upper bound keeps every state in (-modulus, modulus) within qint16.
    if (modulus < 2 || modulus > 32768)
        return false;
    // Working in 64 bits means neither llabs of the lowest int nor the product can overflow. The
    // defaults pass: 16807 * 32749 = 550412443, which is below 2^31 - 1.
    const std::int64_t m = std::llabs(multiplier);
    if (m == 0 || m * modulus > int32Max)
        return false;
    // A state below the modulus plus an addend of this size stays within a signed 32-bit integer.
    return std::llabs(addend) <= int32Max - modulus;
}

std::optional<StampConstants> StampConstants::fromSettings(const DeploymentSettings& settings, QString* error)
{
    StampConstants constants;
    const struct {
        const char* key;
        int* target;
    } fields[] = {
        {MultiplierKey, &constants.multiplier},
        {AddendKey, &constants.addend},
        {ModulusKey, &constants.modulus},
    };
    // Fields are read in the listed order, and the first value that is not an integer stops the
    // whole read. The range is checked only after all three are set, because the limits tie the
    // fields together.
    for (const auto& field : fields) {
        const QString key = QString::fromLatin1(field.key);
        if (!settings.contains(key))
            continue;
        bool ok = false;
        // Blanks around the value are dropped before conversion, so " 7 " reads as 7.
        const int value = settings.value(key).trimmed().toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("部署设置 %1 不是整数").arg(key);
            return std::nullopt;
        }
        *field.target = value;
    }
    if (!constants.isValid()) {
        if (error)
            *error = QStringLiteral("部署设置中的印记常数超出允许范围");
        return std::nullopt;
    }
    return constants;
}

} // namespace core
