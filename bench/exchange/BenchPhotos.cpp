/*
 * Builds the benchmark's JPEGs. jpegVariants reads every fixture JPEG, crops, scales, optionally
 * mirrors and tints each one, then asks inSizeRange for an encoding of 40 to 80 KB. distinctJpeg
 * then makes each copy byte-unique by splicing a comment segment in after the start marker. The
 * generator has a fixed seed, so one folder yields the same variants on every run.
 */
#include "BenchPhotos.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

namespace benchphotos {

namespace {

constexpr qsizetype kSmallest = 40 * 1024;
constexpr qsizetype kLargest = 80 * 1024;

QByteArray encoded(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// The image at a quality that gives 40 to 80 KB, or nothing.
QByteArray inSizeRange(const QImage& image, int startQuality)
{
    // The quality rises by 4 while the result is too small and falls by 6 while it is too large;
    // the loop gives up once the quality leaves 40 to 98.
    for (int quality = startQuality; quality >= 40 && quality <= 98;) {
        const QByteArray bytes = encoded(image, quality);
        if (bytes.size() < kSmallest)
            quality += 4;
        else if (bytes.size() > kLargest)
            quality -= 6;
        else
            return bytes;
    }
    return {};
}

} // namespace

QList<QByteArray> jpegVariants(const QString& facesFolder, int count)
{
    QList<QImage> faces;
    for (const QString& name : QDir(facesFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        QImage face(facesFolder + u'/' + name);
        if (!face.isNull())
            faces.append(face.convertToFormat(QImage::Format_RGB32));
    }
    if (faces.isEmpty()) {
        std::fprintf(stderr, "no face photos in %s\n", qPrintable(facesFolder));
        return {};
    }
    QRandomGenerator random(20261214);
    QList<QByteArray> variants;
    // Faces are taken in turn by attempt number, and attempts are capped at 20 times count, so a
    // face that never fits the size range ends the loop early.
    for (int attempt = 0; variants.size() < count && attempt < count * 20; ++attempt) {
        const QImage& face = faces.at(attempt % faces.size());
        // A photo of the desk's size: 480 high, cut from a random part.
        const int cut = random.bounded(0, std::max(1, face.height() / 8));
        QImage image = face.copy(cut / 2, cut, face.width() - cut, face.height() - cut)
                           .scaledToHeight(480, Qt::SmoothTransformation);
        if (random.bounded(2) == 1)
            image = image.mirrored(true, false);
        QPainter painter(&image);
        // A translucent tint over the whole image, alpha 10 to 39, hue 0 to 359.
        painter.fillRect(image.rect(), QColor::fromHsv(random.bounded(360), 80, 200, random.bounded(10, 40)));
        painter.end();
        const QByteArray bytes = inSizeRange(image, random.bounded(80, 95));
        if (!bytes.isEmpty())
            variants.append(bytes);
    }
    if (variants.size() < count)
        std::fprintf(stderr, "only %d of %d photo variants in 40-80 KB\n", int(variants.size()), count);
    return variants;
}

QByteArray distinctJpeg(const QByteArray& jpeg, int serial)
{
    // FF FE: a comment segment; its length counts its own two bytes.
    QByteArray comment = "candicam bench photo " + QByteArray::number(serial) + ' ';
    comment.append(QByteArray(64, char('a' + serial % 26)));
    // Serial 5 gives a 23-byte prefix plus 64 letters, 87 bytes, so length is 89.
    const int length = int(comment.size()) + 2;
    QByteArray segment;
    // The length is written big-endian, high byte first.
    segment.append(char(0xFF)).append(char(0xFE)).append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(comment);
    QByteArray result = jpeg;
    result.insert(2, segment); // after the start-of-image marker FF D8
    return result;
}

} // namespace benchphotos
