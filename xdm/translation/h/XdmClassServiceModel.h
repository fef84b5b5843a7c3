// XDM::XdmClassService: the model of classes of service (category 12,
// CLASS_SERVICE_T). A class of service is known by its object id, its
// number (the key every other object refers to: DN codes, trunk groups,
// subscriber profiles, domain codes, the two class-of-service maps and other
// classes of service as their default CPC class of service) and its name.
// Its translation row (XLA::XlaTblDefaultCpcCos) pairs the number with the
// number of its default CPC class of service (-1 none).
//
// Commands: create (a number above 100, or none and one is assigned past
// the highest stored), modify (default CPC class of service, new name),
// remove (refused for a default class of service and while anything refers
// to its number), query, count and propagate (a partner's translation
// change, applied to the translation data only). Each command's row and
// translation row are one transaction. Every command value reaches the
// database bound; the condition texts handed to callers name the found row
// by its id.
#pragma once

#include "AucString.h"
#include "XdmClassService.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmServiceRegion.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmClassService : public XdmServiceRegion
{
public:
    // Numbers: -2 not given; -1 a number of its own; 0..100 reserved (only
    // queried); a command creates numbers above 100.
    static constexpr int32_t NOT_GIVEN = -2;
    static constexpr int32_t LOWEST_CREATED = 101;

    XdmClassService();
    ~XdmClassService() override = default;
    void clear(bool derived = false) override;

    // ---- look-ups other models call ---------------------------------------
    // The identifier text of id, number and name: "name(number,id)",
    // "number(id)", "name(id)", "id", "name(number)", "number", "name";
    // "NoObject" and 1026 when nothing is given.
    static XdmCatalogEnum identify(AucString& text, int32_t id, int32_t number, const AucString& name);
    // The stored class of service of id, number and name (the keys given),
    // the others filled in: 0; 786 when no single row matches or the keys
    // contradict each other (id, name and number all given). condition, when
    // given, receives "COS_ID = <found id>" (empty when not found).
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                                   AucString& name, AucString* condition = nullptr);
    // The form keyed by one value: the name when given, else the id when
    // the number is below -1, else the number (-1 and 0 are numbers).
    static XdmCatalogEnum populate(XdmDatabaseServer& database, int32_t& id, int32_t& number, AucString& name);
    // Whether the number is usable in the command: below -2 never; -2 only
    // with the default allowed (switch 1); -1 always; 0..100 only in a
    // query; above 100 always.
    static bool validateId(int32_t number, XdmCommandCategoryEnum command, int allowDefault);
    // Number, id or name usable (any one).
    static bool validate(int32_t id, int32_t number, const AucString& name, XdmCommandCategoryEnum command,
                         int allowDefault);
    // An id above 0, a number of -1 or more, or a name.
    static bool isAssigned(int32_t id, int32_t number, const AucString& name);

    // ---- the command steps ---------------------------------------------------
    XdmCatalogEnum identify() override;
    // The stored row of the model's keys into id, number, name and the
    // default flag: 0, or 786.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // 32 with reply 792 (name), 795 (number).
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 32 with reply 794 (keys), 793 (new name).
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override
    {
        return validateModify(platform, database, flag);
    }
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 788 name or number taken, 797 default CPC class of service unknown,
    // 46 no id left, 42 insert, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1059 unknown, 797, 1280 renaming a default class of service, 1036 new
    // name taken, 43 update, 76 translation.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 786 unknown, 1281 a default class of service, 789 referred to (reply
    // names the kinds), 791 delete, 77 translation.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* reference) override;
    // The references to the number, one counter each (0 or 1); nothing is
    // counted in a query command. 0, or the first failing count's code.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t number,
                                   XdmClassServiceRef_t& reference);
    // The kinds referring to the model's number (each kind counted once);
    // the reply text names them.
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    int32_t getNumber() const { return m_number; }
    int32_t getDefaultCpcNumber() const { return m_defaultCpcNumber; }
    bool getIsDefault() const { return m_isDefault; }
    int32_t getReferenceKinds() const { return m_referenceKinds; }
    const XLA::XlaTblDefaultCpcCos& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The default CPC class of service of the command (by name when given,
    // else by number) into the model: 0, or 797.
    XdmCatalogEnum resolveDefaultCpc(XdmPlatform& platform, XdmDatabaseServer& database);
    // The next free number past the highest stored (at least 102).
    int32_t assignNumber(XdmPlatform& platform, XdmDatabaseServer& database);

    AucString m_newName{16};
    int32_t m_number = NOT_GIVEN;
    int32_t m_defaultCpcNumber = -1;
    AucString m_defaultCpcName{16};
    bool m_isDefault = false;
    // Distinct kinds of referrer found by parentReferences.
    int32_t m_referenceKinds = 0;
    XdmOwnedList<XdmClassService_t> m_results;
    XLA::XlaTblDefaultCpcCos m_row;
};
} // namespace XDM
