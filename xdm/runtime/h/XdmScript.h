// XDM::XdmScript: named text parameters (from a provisioning script or a
// command line) turned into typed values, tool options and whole records.
//
// The owner fills the bag with setParameterValue, then reads. An absent
// parameter is never an error: getters answer false (output untouched) or
// 0, fillers leave the field as it was. Numbers: int16 and int32 by C strtol
// with base 0 (0x hex, leading 0 octal) cut to their width, booleans by
// strtol base 10 above 0 (so "true" is false), floats by strtod; text that
// is not a number gives 0. Texts are cut to their field's width less one.
// Record fillers read "context" last and answer true.
//
// A reader belongs to one thread: the getters write the scratch members.
#pragma once

#include "AucString.h"
#include "XdmEndpointProvider.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class XdmBaseQuery_t;
class XdmDnCode_t;
class XdmOperatorEnumId_t;
class XdmOperatorEnum_t;
class XdmModifyOperatorEnum_t;
class XdmQueryOperatorEnum_t;
class XdmEnumServerId_t;
class XdmEnumServer_t;
class XdmQueryEnumServer_t;
class XdmConfigureCodeProcess_t;
class XdmRemoveCodeProcess_t;
class XdmQueryCodeProcess_t;
class XdmClassService_t;
class XdmQueryClassService_t;
class XdmClassServiceMap_t;
class XdmQueryClassServiceMap_t;
class XdmRateArea_t;
class XdmQueryRateArea_t;
class XdmDomainCodeId_t;
class XdmDomainCode_t;
class XdmQueryDomainCode_t;
class XdmPaCode_t;
class XdmRemovePaCode_t;
class XdmQueryPaCode_t;
class XdmLocationCode_t;
class XdmRemoveLocationCode_t;
class XdmQueryLocationCode_t;
class XdmLocationExtension_t;
class XdmRemoveLocationExtension_t;
class XdmQueryLocationExtension_t;
class XdmOfficeCode_t;
class XdmOfficeCodeId_t;
class XdmQueryOfficeCode_t;
class XdmOriginDestination_t;
class XdmQueryOriginDestination_t;
class XdmOriginRoute_t;
class XdmRemoveOriginRoute_t;
class XdmQueryOriginRoute_t;
class XdmPeriodSchedule_t;
class XdmRemovePeriodSchedule_t;
class XdmQueryPeriodSchedule_t;
class XdmTimeDestination_t;
class XdmQueryTimeDestination_t;
class XdmQueryWeeklySchedule_t;
class XdmDaySchedule_t;
class XdmAssignDaySchedule_t;
class XdmModifyDaySchedule_t;
class XdmUnassignDaySchedule_t;
class XdmRemoveDaySchedule_t;
class XdmQueryDaySchedule_t;
class XdmDestination_t;
class XdmQueryDestination_t;
class XdmRemoveDestination_t;
class XdmCreateHomeDn_t;
class XdmModifyHomeDn_t;
class XdmRemoveHomeDn_t;
class XdmQueryHomeDn_t;
class XdmQueryHomeDnRange_t;
class XdmInterceptId_t;
class XdmIntercept_t;
class XdmTreatmentId_t;
class XdmTreatment_t;
class XdmCreateIntercept_t;
class XdmRemoveIntercept_t;
class XdmPrioritizeTreatment_t;
class XdmBulkModifyTreatment_t;
class XdmBulkRemoveTreatment_t;
class XdmQueryIntercept_t;
class XdmQueryTreatment_t;
class XdmQueryDnCode_t;
class XdmRemoveDnCode_t;
class XdmSormInterceptId_t;
class XdmSormIntercept_t;
class XdmQuerySormIntercept_t;
class XdmCallingLocation_t;
class XdmRemoveCallingLocation_t;
class XdmQueryCallingLocation_t;
class XdmOliCosMap_t;
class XdmQueryOliCosMap_t;
class XdmLocalTollId_t;
class XdmLocalToll_t;
class XdmLocalTollExchangeCodesId_t;
class XdmLocalTollExchangeCodes_t;
class XdmRouteDestination_t;
class XdmModifyRouteDestination_t;
class XdmRemoveRouteDestination_t;
class XdmPrioritizeRoute_t;
class XdmQueryRouteDestination_t;
class XdmGenericRoute_t;
class XdmGenericDestination_t;
class XdmModifyGenericDestination_t;
class XdmEndpoint_t;
class XdmEndpointId_t;
class XdmEndpointAliasId_t;
class XdmCreateEndpoint_t;
class XdmQueryEndpoint_t;
class XdmRemoveEndpoint_t;
class XdmSipReason_t;
class XdmQuerySipReason_t;
class XdmEndpointAuditInfo_t;
class XdmEndpointAuditRequest_t;
class XdmQueryEndpointContact_t;
class XdmAlias_t;
class XdmCreateAlias_t;
class XdmRemoveAlias_t;
class XdmQueryAlias_t;
class XdmCount_t;
class XdmSipRegister_t;
class XdmEndpointContact_t;
class XdmAccessTokenId_t;
class XdmAccessToken_t;
class XdmRemoveAccessToken_t;
class XdmQueryAccessToken_t;
class XdmRegisterContactRequest_t;
struct sPrmSipMsgId;

namespace XDM
{
class XdmDatabaseServer;

class XdmScript
{
public:
    XdmScript();
    virtual ~XdmScript() = default;

    void clear();
    void setParameterValue(const char* name, const char* value);
    void resetParameterValue(const char* name);

    bool getValue(const char* name, AucString& out);
    bool getValue(const char* name, bool& out);
    bool getValue(const char* name, int16_t& out);
    bool getValue(const char* name, int32_t& out);
    bool getValue(const char* name, float& out);
    // A list: elements split at "," or ";" unless a backslash stands before
    // the separator (the backslash stays in the element). Appended to out.
    bool getValue(const char* name, std::vector<std::string>& out);

    bool getBoolean(const char* name);
    int16_t getShortNumber(const char* name);
    int32_t getLongNumber(const char* name);
    float getFloatNumber(const char* name);

    bool getFile(AucString& out);
    const char* getFile();
    bool getPackageFile(AucString& out);
    const char* getPackageFile();
    bool getExpected(AucString& out);
    const char* getExpected();
    bool getClient();
    bool getInspect();
    bool getTrace();
    bool getDumpXLA();
    bool getDumpDB();
    int16_t getDecouple();
    int16_t getFlags();
    int32_t getBroadcast();

    bool getBaseQuery(XdmBaseQuery_t& query);
    bool get(sPrmSipMsgId& message);
    bool getEndpointAuditInfo(XdmEndpointAuditInfo_t& info);
    bool get(XdmEndpointAuditRequest_t& request);
    bool get(XdmQueryEndpointContact_t& query);
    bool get(XdmCount_t& count);
    bool get(XdmSormInterceptId_t& id);
    bool get(XdmSormIntercept_t& entry);
    bool get(XdmQuerySormIntercept_t& query);
    bool get(XdmDnCode_t& code);
    bool get(XdmQueryDnCode_t& query);
    bool get(XdmRemoveDnCode_t& remove);
    bool get(XdmCreateHomeDn_t& create);
    bool get(XdmRemoveHomeDn_t& remove);
    bool get(XdmQueryHomeDnRange_t& query);
    // A business group still below 0 after the parameters is looked up by
    // "businessGroupName" ("businessGroupNameOld" for the previous one);
    // true whether or not the name is found.
    bool get(XdmModifyHomeDn_t& modify, XdmDatabaseServer* server);
    bool get(XdmQueryHomeDn_t& query, XdmDatabaseServer* server);
    bool get(XdmDestination_t& destination);
    bool get(XdmQueryDestination_t& query);
    // "destinations": a list of at most ten names gives the count and the
    // slots; a longer list leaves both.
    bool get(XdmRemoveDestination_t& remove);
    bool get(XdmTimeDestination_t& destination);
    bool get(XdmQueryTimeDestination_t& query);
    bool get(XdmQueryWeeklySchedule_t& query);
    bool get(XdmDaySchedule_t& schedule);
    // Day slot i takes element i of "weekId" (decimal) and "weekName".
    bool get(XdmAssignDaySchedule_t& assign);
    bool get(XdmModifyDaySchedule_t& modify);
    // Day slot i is unassigned when element i of "week" is above 0.
    bool get(XdmUnassignDaySchedule_t& unassign);
    bool get(XdmRemoveDaySchedule_t& remove);
    bool get(XdmQueryDaySchedule_t& query);
    // Texts and minutes stored side by side, neither made from the other.
    bool get(XdmPeriodSchedule_t& period);
    bool get(XdmRemovePeriodSchedule_t& remove);
    bool get(XdmQueryPeriodSchedule_t& query);
    bool get(XdmOriginDestination_t& destination);
    bool get(XdmQueryOriginDestination_t& query);
    bool get(XdmOriginRoute_t& route);
    bool get(XdmRemoveOriginRoute_t& remove);
    bool get(XdmQueryOriginRoute_t& query);
    bool get(XdmOfficeCode_t& code);
    bool get(XdmOfficeCodeId_t& key);
    bool get(XdmQueryOfficeCode_t& query);
    bool get(XdmLocationCode_t& code);
    bool get(XdmRemoveLocationCode_t& remove);
    bool get(XdmQueryLocationCode_t& query);
    bool get(XdmLocationExtension_t& extension);
    bool get(XdmRemoveLocationExtension_t& remove);
    // "sortType" goes to the query base's sort type and to the record's own.
    bool get(XdmQueryLocationExtension_t& query);
    bool get(XdmPaCode_t& code);
    bool get(XdmRemovePaCode_t& remove);
    bool get(XdmQueryPaCode_t& query);
    // "dcId" always sets the id (0 when absent); no context is read.
    bool get(XdmDomainCodeId_t& key);
    bool get(XdmDomainCode_t& code);
    bool get(XdmQueryDomainCode_t& query);
    bool get(XdmClassService_t& cos);
    bool get(XdmQueryClassService_t& query);
    bool get(XdmClassServiceMap_t& map);
    bool get(XdmQueryClassServiceMap_t& query);
    bool get(XdmRateArea_t& area);
    bool get(XdmQueryRateArea_t& query);
    // The operations from the "operationList." lists, for a count of at
    // most four; a larger count fills none.
    bool get(XdmConfigureCodeProcess_t& configure);
    bool get(XdmRemoveCodeProcess_t& remove);
    bool get(XdmQueryCodeProcess_t& query);
    bool get(XdmOperatorEnumId_t& key);
    bool get(XdmOperatorEnum_t& operatorEnum);
    bool get(XdmModifyOperatorEnum_t& modify);
    // The query base, the criteria's filler, then "context" again.
    bool get(XdmQueryOperatorEnum_t& query);
    bool get(XdmEnumServerId_t& key);
    bool get(XdmEnumServer_t& server);
    bool get(XdmQueryEnumServer_t& query);
    bool get(XdmInterceptId_t& id);
    bool get(XdmIntercept_t& intercept);
    bool get(XdmTreatmentId_t& id);
    // The part read follows the type (management value): tone for 1 or -1,
    // announcement 2, SIP reason 3, service 4 (its values echoed on
    // standard output); any other type reads no part.
    bool get(XdmTreatment_t& treatment);
    // The treatments from the "trt..." lists: three rounds, one treatment
    // for each "trtTypes" element.
    bool get(XdmCreateIntercept_t& create);
    bool get(XdmRemoveIntercept_t& remove);
    bool get(XdmPrioritizeTreatment_t& prioritize);
    bool get(XdmBulkModifyTreatment_t& modify);
    bool get(XdmBulkRemoveTreatment_t& remove);
    bool get(XdmQueryIntercept_t& query);
    bool get(XdmQueryTreatment_t& query);
    bool get(XdmCallingLocation_t& location);
    bool get(XdmRemoveCallingLocation_t& remove);
    bool get(XdmQueryCallingLocation_t& query);
    bool get(XdmOliCosMap_t& map);
    bool get(XdmQueryOliCosMap_t& query);
    bool get(XdmEndpointProvider_t& provider);
    bool get(XdmModifyEndpointProvider_t& modify);
    bool get(XdmQueryEndpointProvider_t& query);
    bool get(XdmEndpointLocation_t& location);
    bool get(XdmModifyEndpointLocation_t& modify);
    bool get(XdmQueryEndpointLocation_t& query);
    bool get(XdmLocalTollId_t& key);
    bool get(XdmLocalToll_t& localToll);
    bool get(XdmLocalTollExchangeCodesId_t& key);
    bool get(XdmLocalTollExchangeCodes_t& codes);
    bool get(XdmRouteDestination_t& routes);
    bool get(XdmModifyRouteDestination_t& modify);
    bool get(XdmRemoveRouteDestination_t& remove);
    bool get(XdmPrioritizeRoute_t& prioritize);
    bool get(XdmQueryRouteDestination_t& query);
    bool get(XdmGenericDestination_t& destination);
    bool get(XdmModifyGenericDestination_t& modify);
    bool get(XdmEndpoint_t& endpoint);
    bool get(XdmEndpointId_t& key);
    bool get(XdmEndpointAliasId_t& key);
    bool get(XdmCreateEndpoint_t& create);
    bool get(XdmQueryEndpoint_t& query);
    bool get(XdmRemoveEndpoint_t& remove);
    bool get(XdmSipReason_t& reason);
    bool get(XdmQuerySipReason_t& query);
    bool get(XdmAlias_t& alias);
    bool get(XdmCreateAlias_t& create);
    bool get(XdmRemoveAlias_t& remove);
    bool get(XdmQueryAlias_t& query);
    bool get(XdmSipRegister_t& registration);
    bool get(XdmEndpointContact_t& contact);
    bool get(XdmAccessToken_t& token);
    bool get(XdmRemoveAccessToken_t& token);
    bool get(XdmQueryAccessToken_t& query);
    bool get(XdmRegisterContactRequest_t& request);

    // The id of the business group of that name; false for no server, a
    // failed query or a name no group carries (id then untouched).
    bool getBusinessGroupId(int32_t& id, XdmDatabaseServer* server, const AucString& name);

private:
    const std::string* find(const char* name) const;
    // A record's named parameters (its scriptFields list, in order): each
    // one present overwrites its field, texts cut to the field.
    struct sParameterFill
    {
        XdmScript& m_script;
        template <class V>
        void operator()(const char* name, V& field)
        {
            m_script.parameter(name, field);
        }
    };
    template <class R>
    bool named(R& record)
    {
        record.scriptFields(sParameterFill{*this});
        return true;
    }
    template <class V>
    void parameter(const char* name, V& field)
    {
        getValue(name, field);
    }
    template <int N>
    void parameter(const char* name, char (&field)[N])
    {
        text(name, field, N);
    }
    // Text fields: cut to N-1 characters; absent leaves the field.
    bool text(const char* name, char* field, int width);
    template <int N>
    bool text(const char* name, char (&field)[N])
    {
        return text(name, field, N);
    }
    bool optionText(const char* name, AucString& kept, AucString* out);
    // The nine day slots of an assign or modify request.
    void weekSlots(XdmAssignDaySchedule_t& assign);
    // A negative business group looked up by the name parameter, if given.
    void businessGroupByName(int32_t& group, const char* nameParameter, XdmDatabaseServer* server);
    // A list parameter of 1 to `most` entries: store(i, entry) for each, and
    // the number of entries; 0 (nothing stored) for an absent, empty or
    // longer list.
    template <class F>
    std::size_t listOf(const char* name, std::size_t most, F store)
    {
        std::vector<std::string> entries;
        if (!getValue(name, entries) || entries.empty() || entries.size() > most)
            return 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            store(i, entries[i]);
        return entries.size();
    }
    // The "destination.m_..." parameters of an embedded destination: the
    // bounds and the embedded context only where asked.
    void destinationParameters(XdmGenericDestination_t& destination, bool bounds, bool context);
    // The "route.m_..." parameters of an embedded single route.
    void routeParameters(XdmGenericRoute_t& route);
    // The identifying part of a token record; the id always (0 when absent).
    void accessTokenId(XdmAccessTokenId_t& id);
    // The "aliases" list of a create or remove command into its records.
    void aliasList(int32_t nodeId, const char* nodeName, int16_t& count, XdmAlias_t* aliases);

    std::map<std::string, std::string> m_parameters;
    AucString m_fileText{128};
    AucString m_packageFileText{128};
    AucString m_expectedText{16};
    AucString m_work1{16};
    AucString m_work2{16};
    AucString m_work3{16};
    bool m_boolValue = false;
    int16_t m_shortValue = 0;
    int32_t m_intValue = 0;
    AucString m_textValue{512};
};
} // namespace XDM
