#pragma once

#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

namespace core::env {

class Recordset;

// A named SQL command whose run opens its own recordset. Its text can be
// replaced at run time together with the values of its "?" parameters, so
// that a replaced text stays parameterised.
class Command {
public:
    Command(QString name, QString text, int parameterCount, Recordset& recordset);

    const QString& name() const { return m_name; }
    const QString& commandText() const { return m_text; }
    int parameterCount() const { return m_parameterCount; }
    // The values bound at the next run without arguments.
    const QVariantList& parameterValues() const { return m_values; }
    Recordset& recordset() const { return m_recordset; }

    // Replaces the statement; its parameters become the given values.
    void setCommandText(const QString& text, const QVariantList& values = {});

    // Runs the statement and opens the recordset. Arguments, in parameter
    // order, go in as text and are kept as the parameter values; without
    // arguments the kept values are used. Fails while the recordset is open.
    bool execute(const QVariantList& arguments = {});
    QString lastError() const;

private:
    QString m_name;
    QString m_text;
    int m_parameterCount;
    QVariantList m_values;
    Recordset& m_recordset;
    QString m_lastError;
};

// The commands of the environment, found by name without regard to case.
class CommandCollection {
public:
    Command& add(std::unique_ptr<Command> command);
    Command* item(const QString& name) const;
    int count() const { return int(m_commands.size()); }
    Command& at(int index) const { return *m_commands.at(size_t(index)); }

private:
    std::vector<std::unique_ptr<Command>> m_commands;
};

} // namespace core::env
