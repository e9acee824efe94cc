/*
 * Builds exceptions whose what() text is the code alone, so the detail must be read through
 * technical().
 */
#include "core/velstrom_error.h"

namespace velstrom {

VelstromError::VelstromError(QString code, QString technical)
    : m_code(std::move(code))
    , m_technical(std::move(technical))
    , m_what(m_code.toStdString())
{
}

VelstromError VelstromError::fromCode(const QString &code, const QString &technical)
{
    return VelstromError(code, technical);
}

} // namespace velstrom
