#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace core::db {
class Database;
}

namespace importer {

// One exam the candidates can be imported into.
struct ExamChoice {
    QString examNo;   // exm_no
    QString examName; // exm_name
};

// The exams in stored order and the index of the current one (the last with
// exm_status 1, else the first); current is -1 when there is no exam.
struct ExamList {
    QList<ExamChoice> exams;
    int current = -1;
};

// nullopt, with the database's message in error, when the exams cannot be read.
std::optional<ExamList> readExamList(core::db::Database& db, QString* error);

} // namespace importer
