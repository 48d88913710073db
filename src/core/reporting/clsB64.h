#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace core {

// Base64 of whole files for the server messages: standard alphabet, "="
// padding, no line breaks. The encoder has no state; senders make one where
// they need it and keep the text they get.
class clsB64 {
public:
    // Reads the whole file into `bytes`. False with *error when the file is
    // missing, cannot be read, or is empty (a photo file never is).
    bool Load(const QString& path, QByteArray& bytes, QString* error = nullptr) const;

    // `target` becomes the Base64 encoding of all of `source`.
    void Encode(const QByteArray& source, QByteArray& target) const;

    // `text` becomes the bytes as text, one character per byte (Base64 output
    // is plain ASCII).
    void ByteArrayToString(const QByteArray& bytes, QString& text) const;

    // Load, Encode and ByteArrayToString in one: the Base64 text of a file.
    std::optional<QString> fileText(const QString& path, QString* error = nullptr) const;
};

} // namespace core
