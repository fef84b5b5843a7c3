// The provisioning database's table configuration.
#include "XdmDatabaseConfiguration.h"

#include "XdmDatabaseTables.h"

namespace XDM
{
bool XdmDatabaseConfiguration::initialize(short count)
{
    if (!AucDatabaseConfiguration::initialize(count))
        return false;
    bool ok = true;
    ok = setEndpoint() && ok;
    ok = setEndpointAlias() && ok;
    ok = setRoute() && ok;
    ok = setIpDestination() && ok;
    ok = setDestination() && ok;
    ok = setOriginDestination() && ok;
    ok = setOriginRoute() && ok;
    ok = setTimeDestination() && ok;
    ok = setWeeklySchedule() && ok;
    ok = setDaySchedule() && ok;
    ok = setPeriodSchedule() && ok;
    ok = setDnCode() && ok;
    ok = setDnCodeIndex() && ok;
    ok = setOfficeCode() && ok;
    ok = setHomeDn() && ok;
    ok = setPaCode() && ok;
    ok = setLocationCode() && ok;
    ok = setLocationExtension() && ok;
    ok = setCallingLocation() && ok;
    ok = setClassService() && ok;
    ok = setClassServiceMap() && ok;
    ok = setOliCosMap() && ok;
    ok = setRateArea() && ok;
    ok = setIntercept() && ok;
    ok = setTreatment() && ok;
    ok = setEndpointContact() && ok;
    ok = setDynamicEndpointContact() && ok;
    ok = setSipReason() && ok;
    ok = setOperatorEnum() && ok;
    ok = setEnumServer() && ok;
    ok = setTrunk() && ok;
    ok = setTrunkGroup() && ok;
    ok = setTrunkCircuit() && ok;
    ok = setMediaGateway() && ok;
    ok = setLine() && ok;
    ok = setTrunkControl() && ok;
    ok = setMgParent() && ok;
    ok = setNumberPlan() && ok;
    ok = setCallProfile() && ok;
    ok = setCustomer() && ok;
    ok = setSubscriber() && ok;
    ok = setInTrigger() && ok;
    ok = setInFaultHandling() && ok;
    ok = setServiceLogicHostRoute() && ok;
    ok = setOwnPointCode() && ok;
    ok = setLogicalNode() && ok;
    ok = setCodeProcess() && ok;
    ok = setCodeOperation() && ok;
    ok = setBarringLevel() && ok;
    ok = setSormIntercept() && ok;
    ok = setEndpointProvider() && ok;
    ok = setEndpointLocation() && ok;
    ok = setLocalToll() && ok;
    ok = setLocalTollExchangeCodes() && ok;
    ok = setDomainCode() && ok;
    return ok;
}

bool XdmDatabaseConfiguration::configure(const sXdmTableSpec& spec) { return configure(spec, spec.m_category); }

bool XdmDatabaseConfiguration::configure(const sXdmTableSpec& spec, int category)
{
    AucTableConfiguration* table = getTable(category);
    if (table == nullptr || !table->prepare(spec.m_count))
        return false;
    bool ok = table->setTableName(spec.m_table);
    if (spec.m_sequence != nullptr)
        ok = table->setSequenceName(spec.m_sequence) && ok;
    if (spec.m_symbol != nullptr)
        ok = table->setSymbolName(spec.m_symbol) && ok;
    ok = table->setIdName(spec.m_id) && ok;
    return table->setTable(spec.m_columns, spec.m_count) && ok;
}

bool XdmDatabaseConfiguration::setEndpointContact(short category)
{
    return configure(XdmTableSpecs[25], category);
}

bool XdmDatabaseConfiguration::setEndpoint() { return configure(XdmTableSpecs[0]); }
bool XdmDatabaseConfiguration::setEndpointAlias() { return configure(XdmTableSpecs[1]); }
bool XdmDatabaseConfiguration::setRoute() { return configure(XdmTableSpecs[2]); }
bool XdmDatabaseConfiguration::setIpDestination() { return configure(XdmTableSpecs[3]); }
bool XdmDatabaseConfiguration::setDestination() { return configure(XdmTableSpecs[4]); }
bool XdmDatabaseConfiguration::setOriginDestination() { return configure(XdmTableSpecs[5]); }
bool XdmDatabaseConfiguration::setOriginRoute() { return configure(XdmTableSpecs[6]); }
bool XdmDatabaseConfiguration::setTimeDestination() { return configure(XdmTableSpecs[7]); }
bool XdmDatabaseConfiguration::setWeeklySchedule() { return configure(XdmTableSpecs[8]); }
bool XdmDatabaseConfiguration::setDaySchedule() { return configure(XdmTableSpecs[9]); }
bool XdmDatabaseConfiguration::setPeriodSchedule() { return configure(XdmTableSpecs[10]); }
bool XdmDatabaseConfiguration::setDnCode() { return configure(XdmTableSpecs[11]); }
bool XdmDatabaseConfiguration::setDnCodeIndex() { return configure(XdmTableSpecs[12]); }
bool XdmDatabaseConfiguration::setOfficeCode() { return configure(XdmTableSpecs[13]); }
bool XdmDatabaseConfiguration::setHomeDn() { return configure(XdmTableSpecs[14]); }
bool XdmDatabaseConfiguration::setPaCode() { return configure(XdmTableSpecs[15]); }
bool XdmDatabaseConfiguration::setLocationCode() { return configure(XdmTableSpecs[16]); }
bool XdmDatabaseConfiguration::setLocationExtension() { return configure(XdmTableSpecs[17]); }
bool XdmDatabaseConfiguration::setCallingLocation() { return configure(XdmTableSpecs[18]); }
bool XdmDatabaseConfiguration::setClassService() { return configure(XdmTableSpecs[19]); }
bool XdmDatabaseConfiguration::setClassServiceMap() { return configure(XdmTableSpecs[20]); }
bool XdmDatabaseConfiguration::setOliCosMap() { return configure(XdmTableSpecs[21]); }
bool XdmDatabaseConfiguration::setRateArea() { return configure(XdmTableSpecs[22]); }
bool XdmDatabaseConfiguration::setIntercept() { return configure(XdmTableSpecs[23]); }
bool XdmDatabaseConfiguration::setTreatment() { return configure(XdmTableSpecs[24]); }
bool XdmDatabaseConfiguration::setEndpointContact() { return setEndpointContact(XDM_CATEGORY_ENDPOINT_CONTACT); }
bool XdmDatabaseConfiguration::setDynamicEndpointContact()
{
    return setEndpointContact(XDM_CATEGORY_DYNAMIC_ENDPOINT_CONTACT);
}
bool XdmDatabaseConfiguration::setSipReason() { return configure(XdmTableSpecs[27]); }
bool XdmDatabaseConfiguration::setOperatorEnum() { return configure(XdmTableSpecs[28]); }
bool XdmDatabaseConfiguration::setEnumServer() { return configure(XdmTableSpecs[29]); }
bool XdmDatabaseConfiguration::setTrunk() { return configure(XdmTableSpecs[30]); }
bool XdmDatabaseConfiguration::setTrunkGroup() { return configure(XdmTableSpecs[31]); }
bool XdmDatabaseConfiguration::setTrunkCircuit() { return configure(XdmTableSpecs[32]); }
bool XdmDatabaseConfiguration::setMediaGateway() { return configure(XdmTableSpecs[33]); }
bool XdmDatabaseConfiguration::setLine() { return configure(XdmTableSpecs[34]); }
bool XdmDatabaseConfiguration::setTrunkControl() { return configure(XdmTableSpecs[35]); }
bool XdmDatabaseConfiguration::setMgParent() { return configure(XdmTableSpecs[36]); }
bool XdmDatabaseConfiguration::setNumberPlan() { return configure(XdmTableSpecs[37]); }
bool XdmDatabaseConfiguration::setCallProfile() { return configure(XdmTableSpecs[38]); }
bool XdmDatabaseConfiguration::setCustomer() { return configure(XdmTableSpecs[39]); }
bool XdmDatabaseConfiguration::setSubscriber() { return configure(XdmTableSpecs[40]); }
bool XdmDatabaseConfiguration::setInTrigger() { return configure(XdmTableSpecs[41]); }
bool XdmDatabaseConfiguration::setInFaultHandling() { return configure(XdmTableSpecs[42]); }
bool XdmDatabaseConfiguration::setServiceLogicHostRoute() { return configure(XdmTableSpecs[43]); }
bool XdmDatabaseConfiguration::setOwnPointCode() { return configure(XdmTableSpecs[44]); }
bool XdmDatabaseConfiguration::setLogicalNode() { return configure(XdmTableSpecs[45]); }
bool XdmDatabaseConfiguration::setCodeProcess() { return configure(XdmTableSpecs[46]); }
bool XdmDatabaseConfiguration::setCodeOperation() { return configure(XdmTableSpecs[47]); }
bool XdmDatabaseConfiguration::setBarringLevel() { return configure(XdmTableSpecs[48]); }
bool XdmDatabaseConfiguration::setSormIntercept() { return configure(XdmTableSpecs[49]); }
bool XdmDatabaseConfiguration::setEndpointProvider() { return configure(XdmTableSpecs[50]); }
bool XdmDatabaseConfiguration::setEndpointLocation() { return configure(XdmTableSpecs[51]); }
bool XdmDatabaseConfiguration::setLocalToll() { return configure(XdmTableSpecs[52]); }
bool XdmDatabaseConfiguration::setLocalTollExchangeCodes() { return configure(XdmTableSpecs[53]); }
bool XdmDatabaseConfiguration::setDomainCode() { return configure(XdmTableSpecs[54]); }
} // namespace XDM
