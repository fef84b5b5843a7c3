// Record fillers of the named-parameter reader for time destinations and
// their schedules.
#include "XdmScript.h"

#include "XdmScriptValues.h"

#include "XdmPeriodSchedule.h"
#include "XdmSchedule.h"

#include <string>
#include <vector>

namespace XDM
{
bool XdmScript::get(XdmTimeDestination_t& d) { return named(d); }
bool XdmScript::get(XdmDaySchedule_t& d) { return named(d); }
bool XdmScript::get(XdmRemoveDaySchedule_t& r) { return named(r); }

bool XdmScript::get(XdmQueryTimeDestination_t& q)
{
    getBaseQuery(q);
    return named(q);
}

bool XdmScript::get(XdmQueryWeeklySchedule_t& q)
{
    getBaseQuery(q);
    return named(q);
}

bool XdmScript::get(XdmQueryDaySchedule_t& q)
{
    getBaseQuery(q);
    return named(q);
}

void XdmScript::weekSlots(XdmAssignDaySchedule_t& a)
{
    std::vector<std::string> ids;
    std::vector<std::string> names;
    getValue("weekId", ids);
    getValue("weekName", names);
    for (std::size_t i = 0; i < XdmAssignDaySchedule_t::DAY_SLOTS; ++i)
    {
        if (i < ids.size())
            a.m_days[i].m_nodeId = xdmDecimal(ids[i]);
        if (i < names.size())
            xdmCopyText(a.m_days[i].m_nodeName, names[i].c_str());
    }
}

bool XdmScript::get(XdmAssignDaySchedule_t& a)
{
    getValue("timeDestinationId", a.m_timeDestinationId);
    text("timeDestinationName", a.m_timeDestinationName);
    weekSlots(a);
    getValue("context", a.m_context);
    return true;
}

bool XdmScript::get(XdmModifyDaySchedule_t& m)
{
    getValue("timeDestinationId", m.m_timeDestinationId);
    text("timeDestinationName", m.m_timeDestinationName);
    getValue("modifyType", m.m_modifyType);
    weekSlots(m);
    getValue("context", m.m_context);
    return true;
}

bool XdmScript::get(XdmUnassignDaySchedule_t& u)
{
    getValue("timeDestinationId", u.m_timeDestinationId);
    text("timeDestinationName", u.m_timeDestinationName);
    std::vector<std::string> week;
    getValue("week", week);
    for (std::size_t i = 0; i < week.size() && i < XdmUnassignDaySchedule_t::DAY_SLOTS; ++i)
        u.m_days[i] = xdmDecimal(week[i]) > 0;
    getValue("context", u.m_context);
    return true;
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmPeriodSchedule_t& p) { return named(p); }
bool XdmScript::get(XdmRemovePeriodSchedule_t& r) { return named(r); }

bool XdmScript::get(XdmQueryPeriodSchedule_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM
