#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace benchphotos {

// Real JPEG photos of the sizes an exam site holds (40 to 80 KB): variants of
// the fixture faces (scaled, cropped, mirrored, tinted, encoded at several
// qualities). Empty, with the reason on stderr, when the faces cannot be read.
QList<QByteArray> jpegVariants(const QString& facesFolder, int count);

// A variant made distinct by a comment segment after its start marker: a
// valid JPEG of nearly the same size whose bytes no other file shares.
QByteArray distinctJpeg(const QByteArray& jpeg, int serial);

} // namespace benchphotos
