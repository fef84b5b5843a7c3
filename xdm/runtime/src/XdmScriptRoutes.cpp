// Record fillers of the named-parameter reader for the route-list commands.
#include "XdmScript.h"

#include "XdmScriptValues.h"

#include "XdmCallingLocation.h"
#include "XdmLocalToll.h"
#include "XdmSormIntercept.h"
#include "XdmRouteDestination.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace XDM
{
void XdmScript::destinationParameters(XdmGenericDestination_t& d, bool bounds, bool context)
{
    getValue("destination.m_id", d.m_id);
    text("destination.m_name", d.m_name);
    getValue("destination.m_signaling", d.m_signaling);
    getValue("destination.m_bearer", d.m_bearer);
    getValue("destination.m_destinationAttributes", d.m_destinationAttributes);
    getValue("destination.m_attributes", d.m_attributes);
    getValue("destination.m_numberPlanId", d.m_numberPlanId);
    text("destination.m_numberPlanName", d.m_numberPlanName);
    text("destination.m_carrierAccessCode", d.m_carrierAccessCode);
    if (bounds)
    {
        getValue("destination.m_endOfDialedDigitsMin", d.m_eddMin);
        getValue("destination.m_endOfDialedDigitsMax", d.m_eddMax);
    }
    if (context)
        getValue("destination.m_context", d.m_context);
}

void XdmScript::routeParameters(XdmGenericRoute_t& r)
{
    getValue("route.m_uniqueId", r.m_uniqueId);
    getValue("route.m_id", r.m_id);
    text("route.m_name", r.m_name);
    getValue("route.m_referenceId", r.m_referenceId);
    getValue("route.m_referenceNumber", r.m_referenceNumber);
    text("route.m_referenceName", r.m_referenceName);
    getValue("route.m_referenceType", r.m_referenceType);
    getValue("route.m_digitsToDelete", r.m_digitsToDelete);
    text("route.m_digitsToInsert", r.m_digitsToInsert);
    getValue("route.m_natureOfAddress", r.m_natureOfAddress);
    getValue("route.m_cacSignaling", r.m_cacSignaling);
    getValue("route.m_ltId", r.m_localTollId);
    text("route.m_ltName", r.m_localTollName);
    getValue("route.m_prefixed", r.m_prefixed);
    text("route.m_subscriberPrefix", r.m_subscriberPrefix);
    text("route.m_nationalPrefix", r.m_nationalPrefix);
    text("route.m_internationalPrefix", r.m_internationalPrefix);
    getValue("route.m_localNumbersOnly", r.m_localNumbersOnly);
    getValue("route.m_context", r.m_context);
}

bool XdmScript::get(XdmRouteDestination_t& rd)
{
    destinationParameters(rd.m_destination, true, false);
    getValue("numberRoutes", rd.m_count);
    // A count up to 64 reads the lists; a negative one reads them and fills
    // no route.
    if (rd.m_count <= XDM_MAX_ROUTES)
    {
        const std::size_t count = rd.m_count > 0 ? static_cast<std::size_t>(rd.m_count) : 0;
        XdmGenericRoute_t* r = rd.m_routes;
        // Route i takes entry i of each list that has one.
        auto each = [&](const char* name, auto store) {
            std::vector<std::string> list;
            getValue(name, list);
            for (std::size_t i = 0; i < count && i < list.size(); ++i)
                store(r[i], list[i]);
        };
        each("routeList.uniqueId", [](XdmGenericRoute_t& x, const std::string& v) { x.m_uniqueId = xdmDecimal(v); });
        each("routeList.id", [](XdmGenericRoute_t& x, const std::string& v) { x.m_id = xdmDecimal(v); });
        each("routeList.name", [](XdmGenericRoute_t& x, const std::string& v) { xdmCopyText(x.m_name, v.c_str()); });
        each("routeList.referenceId", [](XdmGenericRoute_t& x, const std::string& v) { x.m_referenceId = xdmDecimal(v); });
        each("routeList.referenceNumber",
             [](XdmGenericRoute_t& x, const std::string& v) { x.m_referenceNumber = xdmDecimal(v); });
        each("routeList.referenceName",
             [](XdmGenericRoute_t& x, const std::string& v) { xdmCopyText(x.m_referenceName, v.c_str()); });
        each("routeList.referenceType",
             [](XdmGenericRoute_t& x, const std::string& v) { x.m_referenceType = xdmDecimal16(v); });
        each("routeList.digitsToDelete",
             [](XdmGenericRoute_t& x, const std::string& v) { x.m_digitsToDelete = xdmDecimal16(v); });
        each("routeList.digitsToInsert",
             [](XdmGenericRoute_t& x, const std::string& v) { xdmCopyText(x.m_digitsToInsert, v.c_str()); });
        each("routeList.natureOfAddress",
             [](XdmGenericRoute_t& x, const std::string& v) { x.m_natureOfAddress = xdmDecimal16(v); });
        each("routeList.cacSignaling",
             [](XdmGenericRoute_t& x, const std::string& v) { x.m_cacSignaling = xdmDecimal16(v); });
        each("routeList.ltId", [](XdmGenericRoute_t& x, const std::string& v) { x.m_localTollId = xdmDecimal(v); });
        each("routeList.ltName",
             [](XdmGenericRoute_t& x, const std::string& v) { xdmCopyText(x.m_localTollName, v.c_str()); });
        each("routeList.prefixed", [](XdmGenericRoute_t& x, const std::string& v) { x.m_prefixed = xdmDecimal16(v); });
        each("routeList.subscriberPrefix",
             [](XdmGenericRoute_t& x, const std::string& v) { xdmCopyText(x.m_subscriberPrefix, v.c_str()); });
        each("routeList.nationalPrefix",
             [](XdmGenericRoute_t& x, const std::string& v) { xdmCopyText(x.m_nationalPrefix, v.c_str()); });
        each("routeList.internationalPrefix",
             [](XdmGenericRoute_t& x, const std::string& v) { xdmCopyText(x.m_internationalPrefix, v.c_str()); });
        each("routeList.localNumbersOnly",
             [](XdmGenericRoute_t& x, const std::string& v) { x.m_localNumbersOnly = xdmDecimal16(v); });
    }
    getValue("context", rd.m_context);
    return true;
}

bool XdmScript::get(XdmModifyRouteDestination_t& m)
{
    destinationParameters(m.m_destination, false, true);
    routeParameters(m.m_route);
    return true;
}

bool XdmScript::get(XdmRemoveRouteDestination_t& r)
{
    destinationParameters(r.m_destination, false, false);
    getValue("uniqueRouteId", r.m_uniqueRouteId);
    getValue("removeAll", r.m_removeAll);
    getValue("destination.m_context", r.m_destination.m_context);
    getValue("numberRoutes", r.m_count);
    if (r.m_count <= XDM_MAX_ROUTES)
    {
        const std::size_t count = r.m_count > 0 ? static_cast<std::size_t>(r.m_count) : 0;
        std::vector<std::string> ids;
        getValue("routeList.id", ids);
        for (std::size_t i = 0; i < count && i < ids.size(); ++i)
            r.m_routes[i].m_nodeId = xdmDecimal(ids[i]);
        std::vector<std::string> names;
        getValue("routeList.name", names);
        for (std::size_t i = 0; i < count && i < names.size(); ++i)
            xdmCopyText(r.m_routes[i].m_nodeName, names[i].c_str());
    }
    getValue("context", r.m_context);
    return true;
}

bool XdmScript::get(XdmPrioritizeRoute_t& p)
{
    getValue("uniqueId", p.m_uniqueId);
    text("name", p.m_name);
    getValue("destinationId", p.m_destinationId);
    text("destinationName", p.m_destinationName);
    getValue("signaling", p.m_signaling);
    getValue("bearer", p.m_bearer);
    getValue("routeIndex", p.m_routeIndex);
    getValue("referenceId", p.m_referenceId);
    getValue("referenceNumber", p.m_referenceNumber);
    text("referenceName", p.m_referenceName);
    getValue("referenceType", p.m_referenceType);
    getValue("newRouteIndex", p.m_newRouteIndex);
    getValue("context", p.m_context);
    return true;
}

bool XdmScript::get(XdmCallingLocation_t& c)
{
    getValue("id", c.m_id);
    text("code", c.m_code);
    text("name", c.m_name);
    text("newName", c.m_newName);
    getValue("context", c.m_context);
    return true;
}

bool XdmScript::get(XdmRemoveCallingLocation_t& c)
{
    getValue("id", c.m_id);
    text("code", c.m_code);
    getValue("context", c.m_context);
    return true;
}

bool XdmScript::get(XdmQueryCallingLocation_t& q)
{
    getBaseQuery(q);
    getValue("id", q.m_id);
    text("code", q.m_code);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(XdmOliCosMap_t& m)
{
    getValue("id", m.m_id);
    getValue("oli", m.m_oli);
    getValue("cosId", m.m_cosId);
    getValue("cosNumber", m.m_cosNumber);
    text("cosName", m.m_cosName);
    getValue("context", m.m_context);
    return true;
}

bool XdmScript::get(XdmQueryOliCosMap_t& q)
{
    getBaseQuery(q);
    getValue("id", q.m_id);
    getValue("oli", q.m_oli);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(XdmSormInterceptId_t& s)
{
    getValue("sormId", s.m_sormId);
    text("sormCaseId", s.m_caseId);  // the whole field, without the setters' limit
    return true;
}

bool XdmScript::get(XdmSormIntercept_t& s)
{
    get(static_cast<XdmSormInterceptId_t&>(s));
    getValue("numberPlanId", s.m_numberPlanId);
    getValue("natureOfAddress", s.m_natureOfAddress);
    text("sormDigits", s.m_digits);
    getValue("sormCategory", s.m_category);
    text("sormCCCAddress", s.m_cccAddress);
    text("sormCDCAddress", s.m_cdcAddress);
    return true;
}

bool XdmScript::get(XdmQuerySormIntercept_t& q)
{
    getBaseQuery(q);
    return get(q.m_entry);
}

bool XdmScript::get(XdmLocalTollId_t& k)
{
    k.m_ltId = getLongNumber("ltId");  // always set: 0 when absent
    return true;
}

bool XdmScript::get(XdmLocalToll_t& t)
{
    t.m_ltId = getLongNumber("ltId");
    text("countryCode", t.m_countryCode);
    text("homeAreaCode", t.m_homeAreaCode);
    text("homeExchangeCode", t.m_homeExchangeCode);
    getValue("homeDialPattern", t.m_homeDialPattern);
    getValue("internationalType", t.m_internationalType);
    getValue("longDistanceType", t.m_longDistanceType);
    getValue("extendedCallingAreaType", t.m_extendedCallingAreaType);
    return true;
}

bool XdmScript::get(XdmLocalTollExchangeCodesId_t& k)
{
    getValue("ltId", k.m_ltId);
    text("areaCode", k.m_areaCode);
    text("exchangeFirstCode", k.m_firstCode);
    return true;
}

bool XdmScript::get(XdmLocalTollExchangeCodes_t& c)
{
    get(static_cast<XdmLocalTollExchangeCodesId_t&>(c));
    text("exchangeCodes", c.m_codes);
    getValue("dialPattern", c.m_dialPattern);
    getValue("trafficType", c.m_trafficType);
    text("newAreaCode", c.m_newAreaCode);
    text("newExchangeFirstCode", c.m_newFirstCode);
    return true;
}

bool XdmScript::get(XdmQueryRouteDestination_t& q)
{
    getBaseQuery(q);
    getValue("sortingType", q.m_sortingType);
    destinationParameters(q.m_destination, false, true);
    routeParameters(q.m_route);
    getValue("context", q.m_context);
    return true;
}
} // namespace XDM
