// XDM::XdmNodeId: the pair (node number, node name) that names one object of
// a list command.
#pragma once

#include "AucString.h"

#include <cstdint>

namespace XDM
{
class XdmNodeId
{
public:
    XdmNodeId() = default;
    XdmNodeId(int32_t id, const AucString& name) : m_id(id) { m_name = -name; }
    XdmNodeId(int32_t id, const char* name) : m_id(id) { m_name = name != nullptr ? name : ""; }
    virtual ~XdmNodeId() = default;

    virtual void clear(bool /*derived*/ = false)
    {
        m_id = 0;
        m_name = "";
    }

    int32_t m_id = 0;
    AucString m_name{16};
};
} // namespace XDM
