#pragma once

#include <QString>
#include <functional>

namespace core {
class DeploymentSettings;
class ProgramTree;
namespace db {
class Database;
}
} // namespace core

namespace verification {

// How a run of the automatic comparison ended, with its counts of photo
// records.
struct AutoComparisonResult {
    enum class End {
        NoPhotos, // the photo table is empty: nothing was written
        Finished,
        Failed, // ended early; photos before the failure keep their writes
    };

    End end = End::Finished;
    int suspected = 0; // photos that set "疑似"
    int replaced = 0;  // photos whose candidate failed the registration-photo mark
    int missing = 0;   // photos skipped for want of their file or candidate
    QString failure;   // the failure's description when end is Failed

    // The text of the box that closes the run.
    QString message() const;
};

// "自动比对完成！" with the counts of a finished run.
QString finishedText(int suspected, int replaced, int missing);

// One pass over every on-site photo record: the face-comparison component
// ("ZorvexFace.FaceCheck") scores the on-site photo against the candidate's
// registration photo; the photo record gets the score and its similarity
// mark, and the candidate's stu_status becomes -1 when the registration photo
// fails its stored mark, else 0 when the score reaches the site's threshold
// and 3 below it.
//
// Photos go in photo_time order, ties by photo_id; a candidate with several
// photos is decided by its last one. A photo whose candidate row or on-site
// file is missing, or whose on-site file the component cannot read, is
// skipped and counted. A missing or unsafe registration photo fails the mark
// test and is not compared. Each photo's writes go in one transaction; the
// first failure (database, component, unreadable file for a check code) ends
// the run.
//
// Several photos are compared at once, each worker thread with its own
// component object; the writes, the progress calls and the counts keep the
// photos' order on the calling thread, so a run gives what a run comparing
// one photo at a time gives.
class AutoComparison {
public:
    // Called before each photo with its position (1 for the first) and the
    // number of photo records.
    using Progress = std::function<void(int position, int count)>;

    // workers: how many photos are compared at once; 0 for one per core.
    AutoComparison(core::db::Database& database, const core::ProgramTree& tree,
                   const core::DeploymentSettings& settings, int workers = 0);

    AutoComparisonResult run(const Progress& progress = {});

    static int defaultWorkers();

private:
    core::db::Database& m_database;
    const core::ProgramTree& m_tree;
    const core::DeploymentSettings& m_settings;
    int m_workers;
};

} // namespace verification
