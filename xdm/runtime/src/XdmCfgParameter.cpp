// Parameters of the provisioning configuration: a key's text with its
// numeric and boolean views and its bound.
#include "XdmConfiguration.h"

#include "XdmServerTrace.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace XDM
{
// Keeps one configuration value as text and derives a 32-bit number and a flag from it. The text
// in m_current is the master: the constructors, the setters and clear() change it first and then
// call refreshViews(), so the two views never lag behind. The default is kept beside it for
// clear(). The bounded types add a limit that is applied only when normalize() is called, so a
// value set out of range stays so until then.
XdmCfgParameter::XdmCfgParameter(const char* key, const char* defaultText)
    : m_key(key != nullptr ? key : ""), m_default(defaultText != nullptr ? defaultText : ""), m_current(m_default)
{
    refreshViews();
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> [%s] = [%s]", "XdmCfgParameter::XdmCfgParameter", __LINE__,
                     m_key.c_str(), m_current.c_str());
}

XdmCfgParameter::XdmCfgParameter(const char* key, int32_t defaultValue)
    : m_key(key != nullptr ? key : ""), m_current(std::to_string(defaultValue))
{
    m_default = m_current;
    refreshViews();
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> [%s] = [%s]", "XdmCfgParameter::XdmCfgParameter", __LINE__,
                     m_key.c_str(), m_current.c_str());
}

// The pointer leads into m_current and holds only until the next setter call or clear().
const char* XdmCfgParameter::getStringValue() const
{
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> %s = %s", "XdmConfiguration::get", __LINE__, m_key.c_str(),
                     m_current.c_str());
    return m_current.c_str();
}

void XdmCfgParameter::refreshViews()
{
    // Text without a leading number gives 0 and trailing text is ignored: "VytTrue" gives 0,
    // "12abc" gives 12, and "4294967297" ends as 2147483647, not 1.
    long v = std::strtol(m_current.c_str(), nullptr, 10);
    // Cut to 32 bits by saturation: a huge stored number never wraps round
    // into a small or negative one.
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    m_number = static_cast<int32_t>(v);
    // An exact, case-sensitive match: "vyttrue", "yes" and "2" all read as false.
    m_flag = m_current == "VytTrue" || m_current == "1" || m_current == "active";
}

void XdmCfgParameter::clear()
{
    m_current = m_default;
    refreshViews();
}

void XdmCfgParameter::setStringValue(const char* text)
{
    // A null pointer is stored as empty text, not as the default; clear() is the way back to the
    // default.
    m_current = text != nullptr ? text : "";
    refreshViews();
}

void XdmCfgParameter::setNumericValue(int32_t value)
{
    m_current = std::to_string(value);
    refreshViews();
}

int32_t XdmCfgParameter::getNumericValue() const
{
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> %s = %d", "XdmConfiguration::get", __LINE__, m_key.c_str(),
                     static_cast<int>(m_number));
    return m_number;
}

bool XdmCfgParameter::getBooleanValue() const
{
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> %s = %d", "XdmConfiguration::get", __LINE__, m_key.c_str(),
                     m_flag ? 1 : 0);
    return m_flag;
}

// The reverse of getBooleanValue(): everything is true except VytFalse and NO in any case. The
// text "0" is therefore true here and false there.
bool XdmCfgParameter::getSignallingValue() const
{
    const bool value = strcasecmp(m_current.c_str(), "VytFalse") != 0 && strcasecmp(m_current.c_str(), "NO") != 0;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> %s = %d", "XdmConfiguration::get", __LINE__, m_key.c_str(),
                     value ? 1 : 0);
    return value;
}

bool XdmCfgParameter::normalize()
{
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> No normalization for [%s]", "XdmCfgParameter::normalize", __LINE__,
                     m_key.c_str());
    return true;
}

XdmMinimumParameter::XdmMinimumParameter(const char* key, int32_t defaultValue, int32_t limit)
    : XdmCfgParameter(key, defaultValue), m_limit(limit)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> [%s] = [%s], limit [%d]", "XdmMinimumParameter::XdmMinimumParameter",
                     __LINE__, m_key.c_str(), m_current.c_str(), m_limit);
}

// False means that the value was raised, not that the call failed. With a limit of 300, a stored
// 120 becomes 300 and a stored 300 is left alone.
bool XdmMinimumParameter::normalize()
{
    const int32_t value = getNumericValue();
    if (value >= m_limit)
        return true;
    // Goes through the setter so that text, number and flag all show the limit.
    setNumericValue(m_limit);
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> (%d < %d), limiting [%s] to %d", "XdmMinimumParameter::normalize",
                     __LINE__, value, m_limit, m_key.c_str(), m_limit);
    return false;
}

XdmMaximumParameter::XdmMaximumParameter(const char* key, int32_t defaultValue, int32_t limit)
    : XdmCfgParameter(key, defaultValue), m_limit(limit)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> [%s] = [%s], limit [%d]", "XdmMaximumParameter::XdmMaximumParameter",
                     __LINE__, m_key.c_str(), m_current.c_str(), m_limit);
}

// The mirror of the minimum: with a limit of 5, a stored 8 becomes 5 and the result is false. Low
// and negative values pass.
bool XdmMaximumParameter::normalize()
{
    const int32_t value = getNumericValue();
    if (value <= m_limit)
        return true;
    setNumericValue(m_limit);
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> (%d > %d), limiting [%s] to %d", "XdmMaximumParameter::normalize",
                     __LINE__, value, m_limit, m_key.c_str(), m_limit);
    return false;
}
} // namespace XDM
