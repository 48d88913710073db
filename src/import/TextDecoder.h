#pragma once

#include <QByteArray>
#include <QString>

namespace importer {

// Turns bytes of one code page into text through the C library's iconv.
// Bytes the code page does not define become U+FFFD.
class TextDecoder {
public:
    // An encoding name iconv knows ("GBK", "CP1252", "UTF-8"); one it does
    // not know falls back to GBK, the code page of the lists.
    explicit TextDecoder(const QString& encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    QString decode(const char* bytes, qsizetype size) const;
    QString decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }

    // The encoding actually used.
    const QString& encoding() const { return m_encoding; }

private:
    QString m_encoding;
    void* m_handle = nullptr; // iconv_t
    bool m_utf8 = false;
};

// The encoding of a dBase table from what shapelib reports of it: the text
// of its .cpg side file, or "LDID/n" for the language byte of its header;
// GBK when it says nothing or something unknown.
QString dbaseEncoding(const char* codePage);

} // namespace importer
