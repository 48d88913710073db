/*
 * Runs named, parameterised statements by opening each command's own recordset with its text and
 * bound values, and finds commands by name. A command keeps the last values it was given. A run
 * with arguments replaces them, and a later run without arguments binds them again. Replacing the
 * text resets both the values and the expected count.
 */
#include "core/environment/Command.h"
#include "core/environment/Recordset.h"

namespace core::env {

Command::Command(QString name, QString text, int parameterCount, Recordset& recordset)
    : m_name(std::move(name))
    , m_text(std::move(text))
    , m_parameterCount(parameterCount)
    , m_recordset(recordset)
{
}

void Command::setCommandText(const QString& text, const QVariantList& values)
{
    m_text = text;
    // The count follows the new values: after replacing the text with values {x, y}, a run with
    // arguments needs exactly two.
    m_parameterCount = int(values.size());
    m_values = values;
}

bool Command::execute(const QVariantList& arguments)
{
    if (!arguments.isEmpty()) {
        if (arguments.size() != m_parameterCount) {
            m_lastError = QStringLiteral("命令 %1 需要 %2 个参数，收到 %3 个。")
                              .arg(m_name)
                              .arg(m_parameterCount)
                              .arg(arguments.size());
            return false;
        }
        m_values.clear();
        // Non-null arguments are stored as their text form, while a null argument stays null.
        for (const QVariant& argument : arguments)
            m_values.append(argument.isNull() ? QVariant() : QVariant(argument.toString()));
    }
    // A command built with one parameter holds no values yet, so its first run without arguments
    // fails here.
    if (m_values.size() != m_parameterCount) {
        m_lastError = QStringLiteral("至少一个参数没有被指定值。");
        return false;
    }
    if (!m_recordset.open(m_text, m_values)) {
        m_lastError = m_recordset.lastError();
        return false;
    }
    m_lastError.clear();
    return true;
}

QString Command::lastError() const
{
    return m_lastError;
}

Command& CommandCollection::add(std::unique_ptr<Command> command)
{
    m_commands.push_back(std::move(command));
    return *m_commands.back();
}

Command* CommandCollection::item(const QString& name) const
{
    for (const auto& command : m_commands) {
        // The first match wins when two names differ only by case.
        if (command->name().compare(name, Qt::CaseInsensitive) == 0)
            return command.get();
    }
    return nullptr;
}

} // namespace core::env
