// Record fillers of the named-parameter reader for number codes and the
// destinations they lead to.
#include "XdmScript.h"

#include "XdmClassService.h"
#include "XdmCodeProcess.h"
#include "XdmDestination.h"
#include "XdmDnCode.h"
#include "XdmDomainCode.h"
#include "XdmEnum.h"
#include "XdmHomeDn.h"
#include "XdmLocationCode.h"
#include "XdmOfficeCode.h"
#include "XdmOriginDestination.h"
#include "XdmPaCode.h"
#include "XdmScriptValues.h"

#include <string>
#include <vector>

namespace XDM
{
// Fills request records for number codes, home numbers, destinations and related tables from the
// named parameters. Many methods just hand the record to named; query records get getBaseQuery
// first. The others add what needs its own handling: group names resolved to numbers, lists spread
// over arrays, and ids preset to zero. Results from these longer methods are mostly a plain true,
// so a missing or unusable parameter has to be noticed from the record's fields.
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
// A group number that is already zero or more wins, and the name is then not even read. With a
// negative number the name is looked up; if the parameter is missing or the look-up fails, group
// stays negative.
void XdmScript::businessGroupByName(int32_t& group, const char* nameParameter, XdmDatabaseServer* server)
{
    AucString name(128);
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
    // Has to run before the look-ups, which decide by the group fields as they stand after it.
    named(m);
    businessGroupByName(m.m_businessGroup, "businessGroupName", server);
    businessGroupByName(m.m_businessGroupOld, "businessGroupNameOld", server);
    // True even when a group name was not found; the caller can tell by the group number that is
    // still negative.
    return true;
}

// Reads the sort type on its own and resolves the group name last, once named has had its turn at
// the group number. The result is always true.
bool XdmScript::get(XdmQueryHomeDn_t& q, XdmDatabaseServer* server)
{
    getBaseQuery(q);
    getValue("sortType", q.m_sortType);
    named(q);
    businessGroupByName(q.m_businessGroup, "businessGroupName", server);
    return true;
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmDestination_t& d) { return named(d); }

bool XdmScript::get(XdmQueryDestination_t& q)
{
    getBaseQuery(q);
    return named(q);
}

// The id and the name list are read independently, so a request may carry either or both. The
// result is true even when neither parameter was given.
bool XdmScript::get(XdmRemoveDestination_t& r)
{
    getValue("destinationId", r.m_id);
    std::vector<std::string> names;
    // A list longer than the record's array is ignored as a whole, not cut: m_count and m_names
    // then stay as they were. The size test also keeps the copy loop inside m_names.
    if (getValue("destinations", names) && names.size() <= XdmRemoveDestination_t::NAMES)
    {
        r.m_count = static_cast<int16_t>(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            xdmCopyText(r.m_names[i], names[i].c_str());
    }
    getValue("context", r.m_context);
    return true;
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmOriginDestination_t& d) { return named(d); }
bool XdmScript::get(XdmOriginRoute_t& r) { return named(r); }
bool XdmScript::get(XdmRemoveOriginRoute_t& r) { return named(r); }

bool XdmScript::get(XdmQueryOriginDestination_t& q)
{
    getBaseQuery(q);
    return named(q);
}

bool XdmScript::get(XdmQueryOriginRoute_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmOfficeCode_t& c) { return named(c); }
bool XdmScript::get(XdmOfficeCodeId_t& k) { return named(k); }

bool XdmScript::get(XdmQueryOfficeCode_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmLocationCode_t& c) { return named(c); }
bool XdmScript::get(XdmRemoveLocationCode_t& r) { return named(r); }
bool XdmScript::get(XdmLocationExtension_t& e) { return named(e); }
bool XdmScript::get(XdmRemoveLocationExtension_t& r) { return named(r); }

bool XdmScript::get(XdmQueryLocationCode_t& q)
{
    getBaseQuery(q);
    return named(q);
}

bool XdmScript::get(XdmQueryLocationExtension_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmPaCode_t& c) { return named(c); }
bool XdmScript::get(XdmRemovePaCode_t& r) { return named(r); }

bool XdmScript::get(XdmQueryPaCode_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmDomainCodeId_t& k)
{
    // getValue leaves its target alone when "dcId" is missing, so the zero keeps an id from an
    // earlier use out of the record.
    k.m_id = 0;
    getValue("dcId", k.m_id);
    return named(k);
}

bool XdmScript::get(XdmDomainCode_t& c)
{
    // Preset for the same reason as in the id record above.
    c.m_id = 0;
    getValue("dcId", c.m_id);
    return named(c);
}

bool XdmScript::get(XdmQueryDomainCode_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmClassService_t& c) { return named(c); }
bool XdmScript::get(XdmClassServiceMap_t& m) { return named(m); }
bool XdmScript::get(XdmRateArea_t& a) { return named(a); }

bool XdmScript::get(XdmQueryClassService_t& q)
{
    getBaseQuery(q);
    return named(q);
}

bool XdmScript::get(XdmQueryClassServiceMap_t& q)
{
    getBaseQuery(q);
    return named(q);
}

bool XdmScript::get(XdmQueryRateArea_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
// Reads the process itself, then builds its operations from five parallel lists in which position
// i of each list describes operation i. The result is always true.
bool XdmScript::get(XdmConfigureCodeProcess_t& c)
{
    named(c.m_process);
    // The destination type is a short parameter, though the record keeps it
    // in 32 bits: its value is taken as the 16-bit code.
    int16_t destinationType = 0;
    // The 16-bit getter wraps larger values before they are widened again: "65535" is stored as
    // -1, not 65535. A missing parameter leaves what named put there.
    if (getValue("codeProcess.m_destinationType", destinationType))
        c.m_process.m_destinationType = destinationType;
    getValue("numberOfOperations", c.m_count);
    // With more operations than the record holds, none of the lists is read, yet m_count keeps the
    // number that was asked for. The test is also what bounds the index into m_operations.
    if (c.m_count <= XdmConfigureCodeProcess_t::OPERATIONS)
    {
        std::vector<std::string> ids, positions, inserts, deletes, indexes;
        getValue("operationList.id", ids);
        getValue("operationList.digitPosition", positions);
        getValue("operationList.digitsToInsert", inserts);
        getValue("operationList.digitsToDelete", deletes);
        getValue("operationList.operationIndex", indexes);
        // The count governs the loop, not the list lengths, so surplus elements are ignored. The
        // signed comparison makes a negative count run zero times.
        for (std::size_t i = 0; static_cast<int>(i) < c.m_count; ++i)
        {
            XdmCodeOperation_t& o = c.m_operations[i];
            // Each list is tested by itself because they may differ in length. With a count of 3
            // and ids "7,8", operations 0 and 1 get 7 and 8, while operation 2 keeps the id it
            // had.
            if (i < ids.size())
                o.m_codeProcessId = xdmDecimal(ids[i]);
            if (i < positions.size())
                o.m_digitPosition = xdmDecimal(positions[i]);
            // An empty element between separators keeps its place, so later ones stay aligned:
            // "12,,34" gives operation 1 an empty text and operation 2 "34".
            if (i < inserts.size())
                xdmCopyText(o.m_digitsToInsert, inserts[i].c_str());
            if (i < deletes.size())
                o.m_digitsToDelete = xdmDecimal(deletes[i]);
            if (i < indexes.size())
                o.m_operationId = xdmDecimal(indexes[i]);
        }
    }
    getValue("context", c.m_context);
    return true;
}

bool XdmScript::get(XdmRemoveCodeProcess_t& r) { return named(r); }

bool XdmScript::get(XdmQueryCodeProcess_t& q)
{
    getBaseQuery(q);
    return named(q);
}
} // namespace XDM

namespace XDM
{
bool XdmScript::get(XdmOperatorEnumId_t& k) { return named(k); }
bool XdmScript::get(XdmOperatorEnum_t& e) { return named(e); }
bool XdmScript::get(XdmModifyOperatorEnum_t& m) { return named(m); }
bool XdmScript::get(XdmEnumServerId_t& k) { return named(k); }
bool XdmScript::get(XdmEnumServer_t& s) { return named(s); }

// Only m_criteria goes through named, so the context beside it has to be read separately. The enum
// server query below is built the same way.
bool XdmScript::get(XdmQueryOperatorEnum_t& q)
{
    getBaseQuery(q);
    named(q.m_criteria);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(XdmQueryEnumServer_t& q)
{
    getBaseQuery(q);
    named(q.m_criteria);
    getValue("context", q.m_context);
    return true;
}
} // namespace XDM
