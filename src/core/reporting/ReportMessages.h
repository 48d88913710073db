#pragma once

#include "core/reporting/ReportMessage.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace core {

// The five messages of the server reporting protocol. Field names are the
// element names; each message posts to its base address + Path, the address
// used as typed (a trailing slash gives a double slash).
// Texts that are Null in the database are passed as empty texts.

// Server test: the server is reachable unless the reply begins with "Q".
struct XMLTestConnect {
    static constexpr const char* Path = "/InteractData/XMLTestConnect.aspx";
    static QString url(const QString& base) { return base + QLatin1String(Path); }
    QString text() const;
};

// Registration record of one candidate.
struct XMLupBMData {
    static constexpr const char* Path = "/InteractData/XMLupBMData.aspx";
    static QString url(const QString& base) { return base + QLatin1String(Path); }

    QString stu_sno;
    QString stu_no;
    QString stu_name;
    QString stu_sex;
    QString stu_id_no;
    QString unit_no;
    QString unit_name;
    std::optional<qint64> stu_status;
    std::optional<bool> stu_enabled; // True / False
    QString stu_pic;
    QString stu_picdir;
    QString cls_no;
    std::optional<qint64> stu_seat;
    QString examunit_no;
    QString testername; // examunit_name of the exam-site record; empty without one
    QString stu_tel;
    QString stu_addr;
    QString stu_post;
    QString stu_email;
    QString exmno;  // the candidate's exm_no
    QString areano; // the enabled exam area; empty without one
    QString Exm_Subject;
    QString PhotoMark; // as stored, not checked
    QString Test_Room;
    QString Explain;
    QString ImageData1; // Base64 of the registration photo; empty when there is none
    QString ImageData;  // Base64 of the ID-card photo; empty when not sent

    QString text() const;
};

// On-site photo record: one photo row with its candidate.
struct XMLupPhotoData {
    static constexpr const char* Path = "/InteractData/XMLupPhotoData.aspx";
    static QString url(const QString& base) { return base + QLatin1String(Path); }

    QString lcStuno;
    std::optional<qint64> stat = 0; // the candidate's status (none when Null), -1 when a check failed
    std::optional<QDateTime> photoTime;
    QString photoName;
    std::optional<double> clipx;
    std::optional<double> clipy;
    QString stamp1; // as stored
    QString stamp2; // as stored
    QString clsno;
    QString exmno;
    QString areano;
    QString testerno; // the candidate's examunit_no
    std::optional<qint64> Similarity;
    QString Mark_Similarity; // as stored
    QString ImageData;       // Base64 of the on-site photo

    QString text() const;
};

// ID-card photo record of one candidate.
struct XMLupCardPicData {
    static constexpr const char* Path = "/InteractData/XMLupCardPicData.aspx";
    static QString url(const QString& base) { return base + QLatin1String(Path); }

    QString lcStuno;
    QString stuIdNo;
    QString clsno;
    QString exmno;
    QString areano;
    QString testerno;
    QString ImageData; // Base64 of data/cardPic/<stu_id_no>.jpg

    QString text() const;
};

// Verdict record of a suspected (3) or substitute (2) candidate.
struct XMLYTData {
    static constexpr const char* Path = "/InteractData/XMLYTData.aspx";
    static QString url(const QString& base) { return base + QLatin1String(Path); }

    QString lcStuno;
    qint64 stat = 0;

    QString text() const;
};

} // namespace core
