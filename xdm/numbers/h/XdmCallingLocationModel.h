// XDM::XdmCallingLocation: the model of calling locations (category 36,
// CALLING_LOCATION_T). A calling location is a named location of calling
// parties: an id, a code (digits) and a name, each code and name unique.
// Subscriber profiles and DN codes (destination CALLING_LOCATION) refer to
// it by its id.
//
// Commands: create and remove (refused while referred to), each one
// transaction with its translation row and partner copy; modify renames
// only (no translation data); propagate applies a partner's translation
// change; query (by key, first, next or all) and count leave out the
// "_Unassigned" placeholder. Every value reaches the database bound.
#pragma once

#include "AucString.h"
#include "WibDatabase.h"
#include "XdmCallingLocation.h"
#include "XdmCode.h"
#include "XdmDigitPair.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XlaCodeTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmCallingLocation : public XdmCode
{
public:
    XdmCallingLocation();
    ~XdmCallingLocation() override = default;
    void clear(bool all = false) override;
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;

    // "name(id)" (or name, or id) then "[code]"; 1026 with none of them.
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& code, const AucString& name);
    XdmCatalogEnum identify() override;

    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 780 code, 781 name.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 780 code, 781 name, 782 new name.
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 779 neither id nor code.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;

    // 777 code or name in use, 46/1049 insert, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The rename: 1030/1031 not exactly one, 777 name in use, 43 update.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1027 unknown, 1055 referred to, 778 delete, 77 translation.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* references) override;
    // Subscriber profiles, then DN codes routing to the calling location;
    // outside a query each count only says whether there is one.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmCallingLocationRef_t* references);
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    // The one calling location of what is given (missing values filled
    // in): 1030 none, 1031 more than one, 783/784/785 a value unreadable.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& code,
                                   AucString& name, std::string* condition, DBBindList* binds);

    const XLA::XlaTblCallingLocation& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum refuse(XdmCatalogEnum result, int catalog, ...);
    bool taken(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, const AucString& value);

    AucString m_newName{0};
    AucString m_code{0};
    XdmDigitPair m_codeRule;
    XdmOwnedList<XdmCallingLocation_t> m_results;
    XLA::XlaTblCallingLocation m_row;
};
} // namespace XDM
