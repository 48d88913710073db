#pragma once

#include "core/reporting/ReportRun.h"

#include <QString>
#include <chrono>

namespace core {
class ProgramTree;
class ReportRunView;
namespace db {
class Database;
}
} // namespace core

namespace importer {

// Sends the registration record of every candidate of the main database, in
// exam-number order, to the server at `base` (tested before): the
// registration photo in ImageData1, ImageData empty. An accepted candidate
// gets upBMUpload '1'; a refused one its failure box, and the run goes on.
// A database step or a photo that is there but cannot be read ends the run.
core::ReportRunEnd uploadRegistrations(core::db::Database& db, const core::ProgramTree& tree, const QString& base,
                                       std::chrono::milliseconds timeout, core::ReportRunView& view);

} // namespace importer
