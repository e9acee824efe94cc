/*
 * Builds the JSON envelope for function answers and keeps the function specs by name; a name added
 * again replaces the earlier spec.
 */
#include "function_registry.h"

namespace velstrom::devcloud {

FunctionResult FunctionResult::success(QJsonObject fields)
{
    fields.insert(QStringLiteral("ok"), true);
    return {200, fields};
}

FunctionResult FunctionResult::failure(int status, const QString &error)
{
    return {status, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}}};
}

void FunctionRegistry::add(FunctionSpec functionSpec)
{
    // Copied first, because the spec is moved from in the next statement.
    const QString name = functionSpec.name;
    m_functions.insert(name, std::move(functionSpec));
}

const FunctionSpec *FunctionRegistry::find(const QString &name) const
{
    // The pointer aims into the hash, so a later add() may invalidate it.
    const auto it = m_functions.constFind(name);
    return it == m_functions.constEnd() ? nullptr : &it.value();
}

} // namespace velstrom::devcloud
