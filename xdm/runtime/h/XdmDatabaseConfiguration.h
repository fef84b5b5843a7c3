// XDM::XdmDatabaseConfiguration: the table configuration of the
// provisioning database. For every model category stored in the database
// it names the table, the sequence that issues new identifiers, the name
// column, the identifier column and the columns one row is read into (row
// images as AucDatabaseConfiguration.h lays them out). Categories 34 and 35
// (static and dynamic endpoint contacts) share one table and column list.
//
// Categories without a table: 2, 4, 14-20, 23, 28, 39, 40, 44, 55, 65 (and
// 71, 72, outside the 71 slots the database server asks for).
#pragma once

#include "AucDatabaseConfiguration.h"

namespace XDM
{
struct sXdmTableSpec;

constexpr short XDM_DATABASE_CATEGORIES = 71;
constexpr short XDM_CATEGORY_ENDPOINT_CONTACT = 34;
constexpr short XDM_CATEGORY_DYNAMIC_ENDPOINT_CONTACT = 35;

class XdmDatabaseConfiguration : public AucDatabaseConfiguration
{
public:
    XdmDatabaseConfiguration() = default;
    ~XdmDatabaseConfiguration() override = default;

    // The base's slots, then every setter below in order (each runs even
    // after one failed); true only when all succeeded.
    bool initialize(short count) override;

    // One setter per table: prepares the slot for the column count, then
    // sets the table, the sequence and name column where the table has
    // them, the identifier column and the column list; the result of the
    // last step (false at once when the slot refuses the count).
    bool setEndpoint();
    bool setEndpointAlias();
    bool setRoute();
    bool setIpDestination();
    bool setDestination();
    bool setOriginDestination();
    bool setOriginRoute();
    bool setTimeDestination();
    bool setWeeklySchedule();
    bool setDaySchedule();
    bool setPeriodSchedule();
    bool setDnCode();
    bool setDnCodeIndex();
    bool setOfficeCode();
    bool setHomeDn();
    bool setPaCode();
    bool setLocationCode();
    bool setLocationExtension();
    bool setCallingLocation();
    bool setClassService();
    bool setClassServiceMap();
    bool setOliCosMap();
    bool setRateArea();
    bool setIntercept();
    bool setTreatment();
    bool setEndpointContact();
    bool setDynamicEndpointContact();
    bool setSipReason();
    bool setOperatorEnum();
    bool setEnumServer();
    bool setTrunk();
    bool setTrunkGroup();
    bool setTrunkCircuit();
    bool setMediaGateway();
    bool setLine();
    bool setTrunkControl();
    bool setMgParent();
    bool setNumberPlan();
    bool setCallProfile();
    bool setCustomer();
    bool setSubscriber();
    bool setInTrigger();
    bool setInFaultHandling();
    bool setServiceLogicHostRoute();
    bool setOwnPointCode();
    bool setLogicalNode();
    bool setCodeProcess();
    bool setCodeOperation();
    bool setBarringLevel();
    bool setSormIntercept();
    bool setEndpointProvider();
    bool setEndpointLocation();
    bool setLocalToll();
    bool setLocalTollExchangeCodes();
    bool setDomainCode();
    // The contact table for the given category (34 or 35).
    bool setEndpointContact(short category);

private:
    bool configure(const sXdmTableSpec& spec);
    bool configure(const sXdmTableSpec& spec, int category);
};
} // namespace XDM
