#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QFileSystemModel;
class QLineEdit;

namespace Ui {
class Frmselectfolder;
}

namespace importer {

// The folder picker: a drive list (the mounted volumes) and a folder tree,
// both starting at the folder already in the opener's box, else at the
// fallback folder (the program folder). Confirming writes the highlighted
// folder, with a final "/", into the opener's folder box; cancelling writes
// nothing.
class Frmselectfolder : public QDialog {
    Q_OBJECT
public:
    // folderBox: the opener's box that receives the chosen folder.
    Frmselectfolder(QLineEdit* folderBox, const QString& fallbackFolder, QWidget* parent = nullptr);
    ~Frmselectfolder() override;

    // The folder the tree is opened at (its "current" folder).
    QString currentFolder() const { return m_currentFolder; }

private slots:
    void Drive1_Change(int index);
    void Command1_Click();
    void Command2_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openFolder(const QString& path);
    void keepInSight();

    std::unique_ptr<Ui::Frmselectfolder> ui;
    QFileSystemModel* m_model;
    QLineEdit* m_folderBox;
    QString m_currentFolder;
    int m_driveIndex = -1;
    // Whether the tree still scrolls to the opened folder as rows arrive.
    bool m_following = true;
};

} // namespace importer
