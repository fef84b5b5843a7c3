// XDM::XdmRateArea: the model of rate areas (category 13, RATE_AREA_T). A
// rate area is a charging region of number analysis, stored as a group: one
// default row (NPA-NXX "_") with the group number, group id, name, LATA
// digits, own point code, service logic host route and local toll, and one
// further row per NPA-NXX code of the region. DN codes, trunk groups,
// origin routes, subscriber profiles and domain codes refer to a rate area
// by its group number. Only the default row is translation data
// (XLA::XlaTblRateArea, keyed by the group number).
//
// Commands: create (a new group's default row, or an NPA-NXX row that
// copies its group's LATA digits, point code and route), modify (every row
// of the group), remove (an NPA-NXX row, or the default row once nothing
// refers to the group), query, count and propagate (a partner's translation
// change, applied to the translation data only). Each command's rows and
// translation row are one transaction; every value reaches the database
// bound. The class functions name and find rate areas for the models keyed
// by them.
#pragma once

#include "AucString.h"
#include "XdmClassService.h"
#include "XdmDigitPair.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmServiceRegion.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmRateArea : public XdmServiceRegion
{
public:
    static constexpr int32_t GROUP_NOT_GIVEN = -2;

    XdmRateArea();
    ~XdmRateArea() override = default;
    void clear(bool derived = false) override;

    // ---- look-ups other models call ---------------------------------------
    // The identification "name(group,groupId)[npaNxx](id)" of what is
    // given; "NoObject" and 1026 when nothing is.
    static XdmCatalogEnum identify(AucString& text, int32_t id, int32_t groupId, int32_t group,
                                   const AucString& name, const AucString& npaNxx);
    // The row of whatever of id, group id, group (-2 not given), name and
    // NPA-NXX is given, the others read back; several rows of a group land
    // on its default row unless an id or NPA-NXX is given. 0 found, 805
    // none (or several and nothing given), else the database's code.
    // condition, when given, receives "RA_ID = <found id>".
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                   int32_t& groupId, int32_t& group, AucString& name, AucString& npaNxx,
                                   AucString* condition = nullptr);
    // Keyed by group id, group and name only (no default-row rule).
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& groupId,
                                   int32_t& group, AucString& name, AucString* condition = nullptr);
    // The group's default row by name, else group (-1 or more), else group
    // id (1 or more): 0, or 805.
    static XdmCatalogEnum populate(XdmDatabaseServer& database, int32_t& groupId, int32_t& group, AucString& name);
    // The own point code of whatever is given (id, point code, node id or
    // name, node variant); nothing given resets the outputs. 0, or 821 when
    // not exactly one own point code matches.
    static XdmCatalogEnum populatePointCode(XdmPlatform& platform, XdmDatabaseServer& database,
                                            int32_t& ownPointCodeId, int32_t& pointCode, int32_t& nodeId,
                                            AucString& nodeName, int16_t& nodeVariant, bool readId);
    // a is -1 or above 0, else b is above 0.
    static bool validateGroup(int32_t a, int32_t b) { return a == -1 || a > 0 || b > 0; }
    // The LATA text against the rule (an empty one only with switch 1).
    static bool validateLata(const AucString& lata, const XdmDigitPair& rule, int allowDefault);

    // ---- the command steps ---------------------------------------------------
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    XdmCatalogEnum identify() override;
    // The stored row of the working keys with its LATA digits, route, own
    // point code and default flag ("_" or a negative id keeps the stored
    // value): 0, 805, 822 route unknown, 821 point code unknown.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // 32 with reply 817 (NPA-NXX), 814 (name), 813 (group), 816 (LATA).
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 815 the new name, then validateRemove.
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 32 with reply 812 when no key is usable.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 805 group of an NPA-NXX row unknown, 807 default row exists, 822, 1259
    // local toll unknown, 821, 46, 42, 75.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The lookup's codes, 1280 renaming a default rate area, 1036 new name
    // taken, 1259, 1056 local toll still used by DN codes, 45, 43, 76.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 805 unknown, 1281 a default rate area, 811 referred to, 810 NPA-NXX
    // rows left, 44 delete, 77.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* reference) override;
    // The references to the group (each 0 or 1; a query command fills only
    // the NPA-NXX rows, fully counted): 0, or the first failing count's code
    // (1026).
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t group,
                                   XdmRateAreaRef_t& reference);
    // What blocks removing the group; the reply text names the kinds.
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    int32_t getGroup() const { return m_group; }
    int32_t getGroupId() const { return m_groupId; }
    const XLA::XlaTblRateArea& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum createNpaNxxRow(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum createDefaultRow(XdmPlatform& platform, XdmDatabaseServer& database);
    // The local toll of the working id or name: 0, or 1259.
    XdmCatalogEnum findLocalToll(XdmPlatform& platform, XdmDatabaseServer& database);
    void fillRow(const XdmRateArea_t* record);

    AucString m_newName{68};
    int32_t m_groupId = 0;
    int32_t m_group = GROUP_NOT_GIVEN;
    AucString m_npaNxx{16};
    XdmDigitPair m_dnCodeDigits;
    AucString m_lata{8};
    int32_t m_slhrId = 0;
    AucString m_slhrName{68};
    int32_t m_ownPointCodeId = 0;
    int32_t m_pointCode = 0;
    int32_t m_nodeId = 0;
    AucString m_nodeName{16};
    int32_t m_nodeVariant = -1;
    int32_t m_localTollId = -1;
    AucString m_localTollName{31};
    bool m_isDefault = false;
    XdmDigitPair m_lataDigits;
    XdmOwnedList<XdmRateArea_t> m_results;
    XLA::XlaTblRateArea m_row;
};
} // namespace XDM
