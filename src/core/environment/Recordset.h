#pragma once

#include "core/db/Database.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace core::env {

class Connection;

// How a recordset may be used once open. Read-only recordsets only read;
// optimistic ones write an edited row back to one table by its key, and
// only while that row still holds the values that were read.
struct CursorSettings {
    enum class Lock { ReadOnly, Optimistic };

    Lock lock = Lock::ReadOnly;
    QString updateTable;
    QString keyColumn;

    static CursorSettings readOnly() { return {}; }
    static CursorSettings optimistic(const QString& table, const QString& key)
    {
        return {Lock::Optimistic, table, key};
    }
};

// A static snapshot of the rows of one statement, read completely when it
// opens: no statement stays open and no lock is held between calls.
//
// The current row is addressed as the data access of the forms expects:
// a 1-based position, before-first (BOF) and after-last (EOF) marks, moves,
// a find by value. Every change of the current row, the opening included,
// emits moveComplete() synchronously inside the call that made it.
//
// Failing calls return false (or an invalid value) and leave lastError().
class Recordset : public QObject {
    Q_OBJECT
public:
    // absolutePosition() outside the rows.
    static constexpr int PositionUnknown = -1;
    static constexpr int PositionBOF = -2;
    static constexpr int PositionEOF = -3;

    Recordset(QString name, Connection& connection, CursorSettings cursor = {}, QObject* parent = nullptr);
    ~Recordset() override;

    const QString& name() const { return m_name; }
    Connection& activeConnection() const { return m_connection; }
    const CursorSettings& cursor() const { return m_cursor; }
    bool isUpdatable() const { return m_cursor.lock == CursorSettings::Lock::Optimistic; }

    bool isOpen() const { return m_open; }
    // Opens on the recordset's connection with the caller's statement,
    // keeping the cursor settings. Fails while already open.
    bool open(const QString& sql, const QVariantList& params = {});
    // Writes a pending edit of the current row first (leaving the row).
    void close();
    // The statement of the last open.
    const QString& source() const { return m_source; }

    int recordCount() const { return m_open ? int(m_rows.size()) : 0; }
    // 1 for the first row; PositionBOF, PositionEOF, or PositionUnknown
    // when closed or empty.
    int absolutePosition() const;
    bool setAbsolutePosition(int position);
    bool bof() const { return !m_open || m_rows.isEmpty() || m_current < 0; }
    bool eof() const { return !m_open || m_rows.isEmpty() || m_current >= m_rows.size(); }
    bool hasCurrentRow() const { return !bof() && !eof(); }
    // 0-based index of the current row, -1 when there is none.
    int currentRow() const { return hasCurrentRow() ? m_current : -1; }

    bool moveFirst();
    bool moveLast();
    bool moveNext();     // may leave the rows: EOF
    bool movePrevious(); // may leave the rows: BOF
    // Makes the first row whose column equals the value current, searching
    // from the first row; without one the recordset stands at EOF. Text is
    // compared without regard to letter case. True when a row was found.
    bool find(const QString& column, const QVariant& value);

    const QStringList& fieldNames() const { return m_rows.columns; }
    // Column index without regard to letter case; -1 when there is none.
    int fieldIndex(const QString& column) const { return m_rows.columnIndex(column); }
    // The column of the current row, with its pending edit.
    QVariant value(const QString& column) const;
    // Any row (0-based), with the current row's pending edits.
    QVariant valueAt(int row, int column) const;

    // Edits the current row of an updatable recordset; update() writes it.
    bool setValue(const QString& column, const QVariant& value);
    bool isEditing() const { return !m_pending.isEmpty(); }
    // Writes the current row's edits to the table by key. Fails, keeping the
    // edits, when the row no longer holds the values that were read.
    bool update();
    void cancelUpdate();

    QString lastError() const { return m_lastError; }

signals:
    // The rows are about to be replaced (open, close), and have been.
    void aboutToReload();
    void reloaded();
    void moveComplete();
    // The current row's edits are about to be written: bound controls carry
    // their edits into the row now.
    void aboutToWriteRow();
    // A row's values changed (an edit, a write, a cancelled edit).
    void rowChanged(int row);

private:
    bool fail(const QString& message) const;
    bool requireOpen() const;
    bool moveTo(int index);
    void discard();

    QString m_name;
    Connection& m_connection;
    CursorSettings m_cursor;
    bool m_open = false;
    QString m_source;
    db::Rows m_rows;
    int m_current = 0;
    QMap<int, QVariant> m_pending;
    mutable QString m_lastError;
};

} // namespace core::env
