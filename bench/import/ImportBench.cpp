// The candidate import at the size of a real exam site: 3,000 candidates in
// 30 sessions of 100 seats, with 3,000 registration photos.
//
// - dBase: a list generated with shapelib (GBK, fixed-width fields).
// - Access: mdbtools cannot write a database, so the list is the Access
//   fixture read through libmdb with its rows repeated to 3,000 candidates;
//   the core is the same, only the file read is smaller.
// - Photos: 3,000 distinct JPEGs of 40-80 KB (the fixture faces re-encoded),
//   the photo import (copy, registration-photo mark, one transaction) against
//   `cp -r` of the same folder in the same run. Both read a warm source: the
//   folder was just written and stays in the page cache, as a folder the
//   operator has just copied from a USB stick does; neither has its target
//   before it runs, and neither syncs to the disk.
//
// The list (dBase) and the photos are measured without a window and once
// more with the form's progress window and log box.
//
// - A damaged workbook: a 245 MB compound file (under the read cap) whose
//   directory chain visits every sector once and then comes back to its
//   first. Opening it as an Excel source is timed against reading the same
//   file into memory (what the source does first), both from the page cache,
//   with the peak memory each adds (VmHWM, reset before each).
//
// Each measurement runs kRuns times (the photo import and cp alternating);
// the report gives the medians. Goals: a list under 2 s, the photos within
// 1.5x of cp, the damaged workbook refused within a fraction of a second
// beyond reading it, without a second copy of it in memory.
#include "core/db/Database.h"
#include "core/shell/MessageBox.h"
#include "import/AccessRowSource.h"
#include "import/CandidateListImport.h"
#include "import/CompoundFile.h"
#include "import/DbaseRowSource.h"
#include "import/ExcelRowSource.h"
#include "import/ImportView.h"
#include "import/PhotoFolderImport.h"
#include "import/ui/ImportFormView.h"
#include "support/PeakMemory.h"
#include "support/SampleProgram.h"

#include "XlsWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kCandidates = 3000;
constexpr int kSeatsPerSession = 100;
constexpr int kRuns = 7;
// The damaged workbook's size: under the Excel source's read cap of 256 MiB.
constexpr qint64 kLoopingWorkbookBytes = 245'000'000;

const importer::ImportRanges kRanges{1, kSeatsPerSession, 1, kCandidates / kSeatsPerSession};

QString stuNoOf(int i)
{
    return QStringLiteral("%1").arg(1000000 + i, 7, 10, QLatin1Char('0'));
}
int sessionOf(int i)
{
    return i / kSeatsPerSession + 1;
}
int seatOf(int i)
{
    return i % kSeatsPerSession + 1;
}
// Every third candidate's photo lies in a sub-folder of its session.
QString picDirOf(int i)
{
    return i % 3 == 0 ? QStringLiteral("S%1").arg(sessionOf(i), 2, 10, QLatin1Char('0')) : QString();
}

bool writeDbaseList(const QString& path)
{
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    if (!dbf)
        return false;
    struct Field {
        const char* name;
        DBFFieldType type;
        int width;
    };
    const Field fields[] = {
        {"STU_SNO", FTString, 10},    {"STU_NO", FTString, 20},    {"STU_NAME", FTString, 20},
        {"STU_SEX", FTString, 2},     {"STU_ID_NO", FTString, 18}, {"UNIT_NO", FTString, 10},
        {"UNIT_NAME", FTString, 40},  {"UNIT_NO2", FTString, 10},  {"CLS_NO", FTString, 4},
        {"STU_SEAT", FTInteger, 4},   {"STU_PIC0", FTString, 40},  {"STU_PICDIR", FTString, 20},
        {"EXM_SUBJEC", FTString, 20}, {"TEST_ROOM", FTString, 20},
    };
    for (const Field& f : fields)
        DBFAddField(dbf, f.name, f.type, f.width, 0);
    QStringEncoder gbk("GBK");
    const auto text = [&](int record, int field, const QString& value) {
        const QByteArray bytes = gbk.encode(value);
        DBFWriteStringAttribute(dbf, record, field, bytes.constData());
    };
    for (int i = 0; i < kCandidates; ++i) {
        text(i, 0, QString::number(i + 1));
        text(i, 1, stuNoOf(i));
        text(i, 2, QStringLiteral("考生王喆%1").arg(i));
        text(i, 3, i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        text(i, 4, QStringLiteral("3201022007%1").arg(i, 8, 10, QLatin1Char('0')));
        text(i, 5, QStringLiteral("1001"));
        text(i, 6, QStringLiteral("市第一中学"));
        text(i, 7, QStringLiteral("K1"));
        text(i, 8, QString::number(sessionOf(i)));
        DBFWriteIntegerAttribute(dbf, i, 9, seatOf(i));
        text(i, 10, stuNoOf(i) + QStringLiteral(".jpg"));
        text(i, 11, picDirOf(i));
        text(i, 12, QStringLiteral("语文"));
        text(i, 13, QStringLiteral("%1").arg(sessionOf(i), 2, 10, QLatin1Char('0')));
    }
    DBFClose(dbf);
    return true;
}

// The Access fixture's rows of this site repeated into kCandidates
// candidates with their own exam numbers, sessions, seats and photos.
class RepeatedAccessList final : public importer::RowSource {
public:
    explicit RepeatedAccessList(const QString& path)
        : m_inner(path)
    {
    }
    const importer::SourceRules& rules() const override { return m_inner.rules(); }
    bool open(QString* error) override { return m_inner.open(error); }
    std::optional<importer::SourceTable> read(Read purpose, QString* error) override
    {
        auto table = m_inner.read(purpose, error);
        if (!table)
            return table;
        const auto column = [&](const char* name) { return table->columnIndex(QString::fromLatin1(name)); };
        QList<QVariantList> site;
        for (const QVariantList& row : table->rows) {
            if (row.at(column("unit_no2")).toString() == QLatin1String("K1"))
                site.append(row);
        }
        QList<QVariantList> rows;
        rows.reserve(kCandidates);
        for (int i = 0; i < kCandidates; ++i) {
            QVariantList row = site.at(i % site.size());
            row[column("stu_no")] = stuNoOf(i);
            row[column("cls_no")] = QString::number(sessionOf(i));
            row[column("stu_seat")] = qint64(seatOf(i));
            row[column("stu_pic0")] = stuNoOf(i) + QStringLiteral(".jpg");
            row[column("stu_picdir")] = picDirOf(i);
            rows.append(row);
        }
        table->rows = rows;
        return table;
    }

private:
    importer::AccessRowSource m_inner;
};

// Distinct registration photos of real size: the fixture faces scaled to
// widths between 360 and 480 pixels, each with its own light grain (so no
// two files are alike), saved as JPEG at the quality that puts the file
// between 40 and 80 KB.
bool writePhotos(const QString& folder, qint64* totalBytes)
{
    QList<QImage> faces;
    for (const char* name : {"biden.jpg", "biden2.jpg", "obama.jpg", "obama2.jpg", "obama3.jpg"}) {
        QImage face(QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/faces/") + QString::fromLatin1(name));
        if (face.isNull())
            return false;
        faces.append(face.convertToFormat(QImage::Format_RGB32));
    }
    constexpr qint64 kSmallest = 40 * 1024;
    constexpr qint64 kLargest = 80 * 1024;
    quint32 grain = 12345;
    *totalBytes = 0;
    for (int i = 0; i < kCandidates; ++i) {
        const QImage& face = faces.at(i % faces.size());
        QImage photo = face.scaledToWidth(360 + (i * 37) % 121, Qt::SmoothTransformation);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                grain = grain * 1103515245u + 12345u;
                const int d = int(grain >> 29) - 4;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                               std::clamp(qBlue(c) + d, 0, 255));
            }
        }
        QByteArray bytes;
        for (int quality = 85; quality >= 10 && quality <= 100;) {
            bytes.clear();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!photo.save(&buffer, "JPEG", quality))
                return false;
            if (bytes.size() > kLargest)
                quality -= 5;
            else if (bytes.size() < kSmallest && quality < 100)
                quality += 3;
            else
                break;
        }
        if (bytes.size() < kSmallest / 2 || bytes.size() > kLargest * 2)
            return false;
        const QString dir = picDirOf(i).isEmpty() ? folder : folder + u'/' + picDirOf(i);
        QDir().mkpath(dir);
        QFile file(dir + u'/' + stuNoOf(i) + QStringLiteral(".jpg"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        *totalBytes += bytes.size();
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The peak memory work adds to what is resident before it, in MB; -1 where
// the system cannot say.
double peakMegabytes(const std::function<void()>& work)
{
    if (!testsupport::resetPeakMemory())
        return -1;
    const qint64 before = testsupport::memoryKiB("VmRSS");
    work();
    const qint64 peak = testsupport::memoryKiB("VmHWM");
    return before < 0 || peak < 0 ? -1 : (peak - before) * 1024 / 1e6;
}

// The whole file, read as the Excel source reads it; empty when it cannot be.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Times work once more and keeps the largest peak memory it has added.
void measure(const std::function<void()>& work, std::vector<double>* times, double* peak)
{
    *peak = std::max(*peak, peakMegabytes([&] { times->push_back(timed(work)); }));
}

bool writeLoopingWorkbook(const QString& path)
{
    const std::vector<std::uint8_t> bytes = xlsgen::loopingCompoundFile(kLoopingWorkbookBytes);
    QFile out(path);
    return out.open(QIODevice::WriteOnly)
        && out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

// The damaged workbook refused against reading it; false when it is not
// refused for its looping chain.
bool benchLoopingWorkbook(const QString& folder)
{
    const QString path = folder + QStringLiteral("/looping.xls");
    if (!writeLoopingWorkbook(path)) {
        std::fprintf(stderr, "cannot write the looping workbook\n");
        return false;
    }
    const QString expected = QStringLiteral("数据格式错误！Excel工作簿%1已损坏：工作簿的扇区链出现循环").arg(path);
    std::vector<double> read, refuse, reader;
    double readPeak = 0;
    double refusePeak = 0;
    double readerPeak = 0;
    for (int run = 0; run < kRuns; ++run) {
        qint64 readBytes = 0;
        measure([&] { readBytes = fileBytes(path).size(); }, &read, &readPeak);
        QString error;
        measure(
            [&] {
                importer::ExcelRowSource source(path);
                if (source.open(&error))
                    error.clear();
            },
            &refuse, &refusePeak);
        // The compound-file reader alone on the bytes read, without the
        // read's own cost and its noise.
        const QByteArray bytes = fileBytes(path);
        QString reason;
        measure([&] { importer::readCompoundStream(bytes, QStringLiteral("Workbook"), &reason); }, &reader,
                &readerPeak);
        if (error != expected || readBytes != QFileInfo(path).size() || !error.endsWith(reason)) {
            std::fprintf(stderr, "looping workbook: %s (%lld bytes read)\n", qPrintable(error),
                         static_cast<long long>(readBytes));
            return false;
        }
    }
    std::printf("damaged workbook, %.1f MB, its directory chain loops after every sector, medians of %d runs\n",
                QFileInfo(path).size() / 1e6, kRuns);
    QFile::remove(path);
    std::printf("reading the file                             %8.1f ms   peak +%.0f MB\n", median(read), readPeak);
    std::printf("opening it as an Excel source (refused)      %8.1f ms   peak +%.0f MB\n", median(refuse), refusePeak);
    std::printf("refusal beyond reading                       %8.1f ms   (goal: a fraction of a second)\n",
                median(refuse) - median(read));
    std::printf("the compound-file reader alone, file in memory %6.1f ms   peak +%.0f MB\n", median(reader),
                readerPeak);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    core::ScriptedDialogs dialogs; // the count question answers Yes

    QTemporaryDir work;
    // "--workbook" measures the damaged workbook alone.
    if (!benchLoopingWorkbook(work.path()))
        return 1;
    if (app.arguments().contains(QStringLiteral("--workbook")))
        return 0;
    core::ProgramTree tree(work.filePath(QStringLiteral("program")));
    auto context = bench::openSampleProgramFolder(tree);
    if (!context)
        return 1;
    core::db::Database& db = *context->database;
    db.exec(QStringLiteral("INSERT INTO unit (examunit_no) VALUES ('K1')"));

    const QString dbfList = work.filePath(QStringLiteral("student.dbf"));
    const QString photos = work.filePath(QStringLiteral("photos"));
    qint64 photoBytes = 0;
    if (!writeDbaseList(dbfList) || !writePhotos(photos, &photoBytes)) {
        std::fprintf(stderr, "cannot write the generated list or photos\n");
        return 1;
    }

    importer::HeadlessImportView headless;
    QPlainTextEdit logBox;
    importer::ImportFormView windowed(nullptr, &logBox);
    importer::ImportView* active = &headless;
    const auto clearList = [&] {
        db.exec(QStringLiteral("DELETE FROM student"));
        db.exec(QStringLiteral("DELETE FROM class"));
    };
    const auto importList = [&](importer::RowSource& source) {
        active->clearLog();
        const QString result =
            importer::CandidateListImport(db, *active).run(source, {kRanges, QStringLiteral("0801"), false});
        if (!result.isEmpty() || active->log() != QStringLiteral("共导入%1名考生！\r\n").arg(kCandidates)) {
            std::fprintf(stderr, "list import: %s %s\n", qPrintable(result), qPrintable(active->log()));
            std::exit(1);
        }
    };

    // "--photos" measures the photos alone (after one list import), for profiling.
    const bool photosOnly = app.arguments().contains(QStringLiteral("--photos"));
    std::vector<double> dbase, access, dbaseWindowed, photoImport, photoWindowed, cp;
    if (photosOnly) {
        clearList();
        importer::DbaseRowSource dbf(dbfList);
        importList(dbf);
    }
    for (int run = 0; run < kRuns && !photosOnly; ++run) {
        clearList();
        importer::DbaseRowSource dbf(dbfList);
        dbase.push_back(timed([&] { importList(dbf); }));

        clearList();
        RepeatedAccessList mdb(QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/import/student.mdb"));
        access.push_back(timed([&] { importList(mdb); }));

        clearList();
        importer::DbaseRowSource again(dbfList);
        active = &windowed;
        dbaseWindowed.push_back(timed([&] { importList(again); }));
        active = &headless;
    }

    const importer::PhotoImportRequest request{photos + u'/', QStringLiteral("1"), QString::number(kSeatsPerSession),
                                               false};
    const QString copyTarget = work.filePath(QStringLiteral("copy"));
    for (int run = 0; run < kRuns; ++run) {
        QDir(tree.picDir()).removeRecursively();
        QDir().mkpath(tree.picDir());
        photoImport.push_back(timed([&] {
            headless.clearLog();
            importer::PhotoFolderImport(db, tree, core::StampConstants(), headless).run(request);
        }));
        if (!headless.log().endsWith(QStringLiteral("共导入%1张照片！\r\n").arg(kCandidates))) {
            std::fprintf(stderr, "photo import: %s\n", qPrintable(headless.log().right(200)));
            return 1;
        }

        QDir(tree.picDir()).removeRecursively();
        QDir().mkpath(tree.picDir());
        photoWindowed.push_back(timed([&] {
            windowed.clearLog();
            importer::PhotoFolderImport(db, tree, core::StampConstants(), windowed).run(request);
        }));

        QDir(copyTarget).removeRecursively();
        cp.push_back(timed([&] {
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), photos, copyTarget});
        }));
    }

    std::printf("%d candidates, %d sessions, medians of %d runs\n", kCandidates, kCandidates / kSeatsPerSession, kRuns);
    std::printf("%d photos, %.1f MB, %.1f KB on average (source warm for both)\n", kCandidates, photoBytes / 1e6,
                photoBytes / 1024.0 / kCandidates);
    if (!photosOnly) {
        std::printf("list import, dBase (generated list)          %8.1f ms   (goal < 2000 ms)\n", median(dbase));
        std::printf("list import, Access (fixture rows repeated)  %8.1f ms   (goal < 2000 ms)\n", median(access));
        std::printf("list import, dBase, with the progress window %8.1f ms   (goal < 2000 ms)\n",
                    median(dbaseWindowed));
    }
    std::printf("photo import                                 %8.1f ms\n", median(photoImport));
    std::printf("photo import, with the progress window       %8.1f ms\n", median(photoWindowed));
    std::printf("cp -r of the same folder                     %8.1f ms\n", median(cp));
    std::printf("photo import / cp                            %8.2f     (goal <= 1.5)\n",
                median(photoImport) / median(cp));
    std::printf("photo import with the window / cp            %8.2f\n", median(photoWindowed) / median(cp));
    return 0;
}
