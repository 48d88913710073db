#pragma once

#include "core/stamps/StampConstants.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace core {

// The keyed stamp generator. Each operation that makes or checks stamps
// creates its own instance; GetResponseCode seeds the generator at its start,
// so a stamp depends only on the code, the key and the constants, never on
// earlier calls.
class CEncrypt {
public:
    // Characters at the start of the code read as the seed number: eight
    // digits always fit a signed 32-bit integer.
    static constexpr int LeadingCharacters = 8;

    explicit CEncrypt(const StampConstants& constants = StampConstants());

    // The stamp of `code` under `key`: one decimal digit per character of
    // `code`. nullopt (with *error) when the code does not start with a number,
    // the empty code included, or the constants break their limits.
    std::optional<QString> GetResponseCode(const QString& code, const QString& key, QString* error = nullptr);

    const StampConstants& constants() const { return m_constants; }

private:
    void SetSeed(qint16 value) { m_state = value; }
    qint16 NextRand();

    StampConstants m_constants;
    qint16 m_state = 0;
};

} // namespace core
