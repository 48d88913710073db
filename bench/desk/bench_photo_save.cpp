// Times the photo save of the desk: a 320 x 240 still written as BMP,
// converted to JPEG, scored against a registration photo by the real face
// component, stamped and stored. Prints the median of repeated saves next to
// the median of BmpToJpg alone on the same still.
//
//   bench_photo_save [runs]
#include "core/deploy/DatabaseMaker.h"
#include "core/shell/ui/Startup.h"
#include "desk/PhotoSave.h"
#include "platform/imvertia/ImvertiaLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    const QString faces = QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/faces/");
    const QString program = QStringLiteral(CANDICAM_PROGRAM_DIR);

    QTemporaryDir dir;
    core::ProgramTree tree(dir.path());
    QString error;
    if (!core::DatabaseMaker(tree).make(
            QStringLiteral(CANDICAM_SOURCE_DIR "/tools/make-database/deployment-sample.json"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QFile::copy(program + QStringLiteral("/haarcascade_frontalface_alt.xml"), tree.cascadeFile());
    QFile::copy(faces + QStringLiteral("obama.jpg"), tree.picDir() + QStringLiteral("/p.jpg"));
    auto context = core::Startup::prepare(tree, &error);
    if (!context) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    context->database->exec(QStringLiteral("INSERT INTO class(cls_no, cls_enable) VALUES('S1', 1)"));
    context->database->exec(
        QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_pic, stu_status) VALUES('0101001', 'S1', 'p.jpg', 1)"));

    // The still: a face photo as the preview shows it.
    const QImage still = QImage(faces + QStringLiteral("obama2.jpg"))
                             .scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB888);

    // The program folder of the build holds the real image library and component.
    auto services = desk::PhotoSaveServices::standard(core::AppContext(core::ProgramTree(program)));
    desk::PhotoSave save(*context, services);
    desk::PhotoSaveRequest request{still, QStringLiteral("0101001"), QStringLiteral("S1"), QStringLiteral("07"), 0, 0};

    std::vector<double> saves;
    int similarity = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const desk::PhotoSaveOutcome outcome = save.run(request);
        saves.push_back(timer.nsecsElapsed() / 1e6);
        if (!outcome.stored) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(outcome.failure));
            return 1;
        }
        similarity = outcome.similarity;
    }

    platform::ImvertiaLibrary library(QFile::encodeName(program).toStdString());
    const QString bmp = dir.filePath(QStringLiteral("still.bmp"));
    const QString jpg = dir.filePath(QStringLiteral("still.jpg"));
    still.save(bmp, "BMP");
    std::vector<double> conversions;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        library.bmpToJpg(bmp.toStdString(), jpg.toStdString(), -1, 85);
        conversions.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("photo save (still to stored row, real component): median %.1f ms over %d runs (goal < 150 ms)\n",
                median(saves), runs);
    std::printf("BmpToJpg of the same still:                         median %.2f ms\n", median(conversions));
    std::printf("similarity of the still against the registration photo: %d\n", similarity);
    return 0;
}
