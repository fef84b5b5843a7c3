// XDM::XdmLocalToll: the model of local tolls (category 49, LOCAL_TOLL_T): a
// home location (country, area and exchange codes), a dial pattern and the
// traffic types of international, long-distance and extended-call-area
// calls; its exchange codes are XdmLocalTollExchangeCodes objects.
//
// Commands: create (with the exchange codes a record built in this process
// carries), modify ("_" and negative values keep what is stored; a traffic
// type of 0 clears it), remove and propagate. Each writes its row of the
// node database and its translation row in one transaction, so that the
// start-up load finds what the commands made; every value reaches the
// database bound.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmLocalToll.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>

namespace XDM
{
class XdmLocalToll : public XdmModel
{
public:
    XdmLocalToll();
    ~XdmLocalToll() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum identify() override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    XdmCatalogEnum validateCreate(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateRemove(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // 1052 not stored, an exchange-code create refused.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 76 unknown or not written.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 77 unknown or not written.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    // Every exchange-code record the command carries, one trace line each.
    void traceExchangeCodeList(const char* function) const;
    // The exchange codes of a create given in the same process: a record's
    // image does not carry them. A create whose record carries some takes
    // those instead.
    void setExchangeCodes(const tXdmExchangeCodesList& codes) { m_exchangeCodes = codes; }
    void setUpdateFlags();
    XLA::XlaTblLocalToll::UpdtFlag getUpdateFlags() const { return m_flags; }
    // The translation row the last command wrote (and sent on).
    const XLA::XlaTblLocalToll& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);

    AucString m_countryCode{16};
    AucString m_areaCode{16};
    AucString m_exchangeCode{10};
    int32_t m_dialPattern = 0;
    int32_t m_internationalType = -1;
    int32_t m_longDistanceType = -1;
    int32_t m_extendedAreaType = -1;
    tXdmExchangeCodesList m_exchangeCodes;
    XLA::XlaTblLocalToll m_row;
    XLA::XlaTblLocalToll::UpdtFlag m_flags = 0;
    XdmOwnedList<XdmLocalToll_t> m_results;
};
} // namespace XDM
