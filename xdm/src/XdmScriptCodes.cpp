// Record fillers of the named-parameter reader for the number codes.
#include "XdmScript.h"

#include "XdmDnCode.h"

namespace XDM
{
bool XdmScript::get(XdmDnCode_t& c) { return named(c); }
bool XdmScript::get(XdmRemoveDnCode_t& r) { return named(r); }
bool XdmScript::get(XdmQueryDnCode_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM
