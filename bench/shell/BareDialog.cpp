// The reference of the start-up benchmark: a process that shows a bare Qt
// dialog, measured the same way as the program.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("登录")));
    dialog.show();
    return app.exec();
}
