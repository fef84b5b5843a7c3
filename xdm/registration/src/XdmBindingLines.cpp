// The binding lines of a registration reply.
#include "XdmBindingLines.h"

namespace XDM
{
bool xdmAppendBindingLine(std::string& lines, const XLA::XlaContact& binding)
{
    if (binding.m_timeToLive > 0 && binding.m_contactUri[0] != '\0')
        lines += std::to_string(binding.m_expiration) + ' ' + std::to_string(binding.m_timeToLive) + ' ' +
                 binding.m_contactUri + '\n';
    return lines.size() <= XDM_BINDING_LINES_MOST;
}
} // namespace XDM
