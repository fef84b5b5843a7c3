// Record fillers of the named-parameter reader for the number codes.
#include "XdmScript.h"

#include "XdmDnCode.h"
#include "XdmHomeDn.h"

namespace XDM
{
// Fills command and query records from a script's named parameters. Queries take their common part
// through getBaseQuery before their own fields, and the overloads given a database server can also
// look up business groups by name.
bool XdmScript::get(XdmDnCode_t& c) { return named(c); }
bool XdmScript::get(XdmRemoveDnCode_t& r) { return named(r); }
bool XdmScript::get(XdmQueryDnCode_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
void XdmScript::businessGroupByName(int32_t& group, const char* nameParameter, XdmDatabaseServer* server)
{
    AucString name(128);
    // A group number of 0 or more wins over the name; only a negative one leads to the look-up.
    if (group < 0 && getValue(nameParameter, name))
        getBusinessGroupId(group, server, name);
}

bool XdmScript::get(XdmCreateHomeDn_t& c) { return named(c); }
bool XdmScript::get(XdmRemoveHomeDn_t& r) { return named(r); }

bool XdmScript::get(XdmQueryHomeDnRange_t& q)
{
    getBaseQuery(q);
    return named(q);
}

bool XdmScript::get(XdmModifyHomeDn_t& m, XdmDatabaseServer* server)
{
    // Must precede the look-ups, which test the group fields as named leaves them. Its result does
    // not affect the return value.
    named(m);
    businessGroupByName(m.m_businessGroup, "businessGroupName", server);
    businessGroupByName(m.m_businessGroupOld, "businessGroupNameOld", server);
    return true;
}

bool XdmScript::get(XdmQueryHomeDn_t& q, XdmDatabaseServer* server)
{
    getBaseQuery(q);
    getValue("sortType", q.m_sortType);
    named(q);
    businessGroupByName(q.m_businessGroup, "businessGroupName", server);
    return true;
}
} // namespace XDM
