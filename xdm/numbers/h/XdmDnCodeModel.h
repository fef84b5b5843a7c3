// XDM::XdmDnCode: the model of E.164 directory-number codes (category 10,
// E164_CODE_T). A DN code is a digit prefix of a number plan with its
// nature of address, rate-area group, class-of-service number, traffic
// type and destination; its translation row is the number code call
// translation takes the longest prefix of (translateAddress), answered by
// its destination's kind.
//
// Commands: create and remove (one transaction with the translation write:
// a refused write leaves neither the row nor the translation data), and
// propagate (a partner node's translation change, applied to the
// translation data only). Every command value reaches the database as a
// bound value. Steps not served here answer with XdmModel's defaults.
#pragma once

#include "AucString.h"
#include "XdmDnCode.h"
#include "XdmKeywords.h"
#include "XdmDnCodeData.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaCodeTbl.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>


namespace XDM
{
class XdmDnCode : public XdmDnCodeData
{
public:
    // The longest code the E164_CODE_T code column holds, and the widths
    // the translation row keeps of the country code, NPA and new code.
    static constexpr int MAX_CODE = 15;
    static constexpr int MAX_COUNTRY_CODE = 3;
    static constexpr int MAX_NPA = 6;
    static constexpr int MAX_NEW_CODE = 30;
    // The update flag of every translation write.
    static constexpr uint32_t TRANSLATION_FLAGS = 967;

    XdmDnCode();
    ~XdmDnCode() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum identify() override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    // The create record; what it leaves open (see populate) keeps its
    // stored value.
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // Exactly one query record (answers of the create record's size); 36
    // when the query frame is refused.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    // Exactly one count record: destination type, destination id, rate area
    // group and id, class of service number and id, nature of address,
    // query type and plan id from its values, names from its texts.
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // 407 unresolved destination, 867 intercept without treatments, 786
    // class of service, 35 trunk circuit without class 3, a time
    // destination's incompleteness, 805 rate area, 1028 office code, 594
    // destination of another plan, 588 duplicate (reply 589), 42 insert,
    // 46 no id left, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // Destination, traffic type, flags, NPA, country code, office code and
    // new code of a stored code (its key never changes): 587 no such row or
    // a value that cannot be read or resolved (populate), a time
    // destination's incompleteness, 867 intercept without treatments, the
    // create rules' refusals, 594 destination of another plan, the code
    // index rename's refusals, 43 update, 76 translation.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // 587 no such row, 590 delete, 77 translation.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    // Without a record the model's own change (and the partner copy when
    // the node has partners); with a stored XdmDnCode_t the full download.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // The stored codes the query fields select (code-index entries only
    // when asked for), ordered by id, code, destination, class of service
    // or plan and code; a continued query (type 2) goes on after the given
    // row, each key loosened in turn when nothing follows. 786, the plan's
    // code, 805 or 407 for a reference that does not resolve.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // One stored row into the answer list; while names are resolved the
    // destination, office code, rate area, class of service, plan and code
    // index names are filled in (an entry shows its code index's name and
    // no code). 1066 for an unreadable row.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // The codes matching the count fields (407, 805, 786 for unresolved
    // references, 587 when the count fails); query types 3 and 2 count the
    // codes of the first or next destination of the walk.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // The counted destination into the answer (query types 2 and 3).
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;

    // The names of the code indexes below the entry's destination code
    // index, following the first entry of each (always false); the names of
    // the code indexes above the entry's own code index, the longest chain
    // first, put ahead of the list (false when none routes into it).
    bool getCodeIndexLevelsDown(XdmPlatform& platform, XdmDatabaseServer& database, const XdmDnCode_t* entry,
                                std::vector<std::string>& levels) override;
    bool getCodeIndexLevelsUp(XdmPlatform& platform, XdmDatabaseServer& database, const XdmDnCode_t* entry,
                              std::vector<std::string>& levels) override;
    bool getCodeIndexLevelsUpRecursive(XdmPlatform& platform, XdmDatabaseServer& database, const XdmDnCode_t* entry,
                                       std::vector<std::string>& levels, int depth);
    // The one stored code that the key values given name (id, code or code
    // index name, nature of address, rate area, class of service, plan;
    // the unassigned rate area and class of service -1 need no row), what
    // was not given filled in from it: 0; 587 when not exactly one row
    // matches, 805, 786 or the plan's code for a reference that does not
    // resolve, or the read's code when the code index name of an entry
    // (nature of address 27) cannot be read. condition, when given,
    // receives "CODE_ID = <id>".
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& code,
                                   AucString& codeIndexName, int32_t& natureOfAddress, int32_t& raId,
                                   int32_t& raGroup, AucString& raName, int32_t& cosId, int32_t& cosNumber,
                                   AucString& cosName, int32_t& planId, AucString& planName,
                                   AucString* condition = nullptr);
    using XdmModel::populate;
    // The stored row of a modify: the key resolved as above (587 with the
    // reply "not found" otherwise), then each value the command leaves open
    // ("_" texts, destination type and id, traffic type, flags) read from
    // the row; the office code and the destination are completed. A read
    // or a reference that fails answers 587 with the reply of the field:
    // 631 office code or destination, 634 country code, 635 NPA, 636
    // traffic type, 637 flags, 640 new code. condition receives the row's.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // The code of a code index by its name, or its name by its code; on a
    // failed read failure (when given) receives the read's code.
    static bool readCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database, bool byName, const AucString& key,
                              AucString& out, XdmCatalogEnum* failure = nullptr);
    // The deepest chain the upward search follows.
    static constexpr int MAX_LEVEL_SEARCH = 8;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    // The translation library's kind of a destination type; -1 when call
    // translation does not route that type yet.
    static int32_t translationKind(int32_t destinationType);

    const XLA::XlaTblE164Code& getTranslationRow() const { return m_row; }

    // The identification text: "code(id)", "[nature]", "Rate[...]",
    // "Class[...]", "Plan[...]" joined by ":"; "NoObject" and 1026 when nothing is given.
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& code, int32_t natureOfAddress,
                                   int32_t raId, int32_t raGroup, const AucString& raName, int32_t cosId,
                                   int32_t cosNumber, const AucString& cosName, int32_t planId,
                                   const AucString& planName);

    // The code index kept in step with the command: a new entry (nature of
    // address CODE_INDEX) creates it when its name is new (1196 when it
    // exists in another plan) and takes its code; a modify renames it; the
    // removal of its last entry removes it (1055 while DN codes route to
    // it, the command then rolled back).
    virtual XdmCatalogEnum createCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmTranslationServer* server);
    virtual XdmCatalogEnum modifyCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmTranslationServer* server);
    virtual XdmCatalogEnum removeCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmTranslationServer* server);

private:
    static constexpr XdmCatalogEnum kDnQueryBadPayload = XDM_CAT_BAD_RECORD_SIZE;
    XdmOwnedList<XdmDnCode_t> m_results;
    XdmCatalogEnum countDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    // The code-index entries (of the code, or routing into the named code
    // index) read by a scratch query.
    static bool entriesOf(XdmPlatform& platform, XdmDatabaseServer& database, const char* code,
                          const char* destinationIndex, XdmOwnedList<XdmDnCode_t>& entries);
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    void take(const XdmDnCode_t& record);
    // The stored row of the model's id, else of its key.
    bool readStored(XdmPlatform& platform, XdmDatabaseServer& database, XdmDnCode_t& stored);
    // Class of service (786; a trunk circuit needs class 3, 35), a time
    // destination's completeness, rate area (805) and office code (1028)
    // of a new code.
    XdmCatalogEnum resolveReferences(XdmPlatform& platform, XdmDatabaseServer& database);
    bool officeResolves(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum traced(XdmCatalogEnum result);
    // The office code of a new code not found: traced with its id.
    XdmCatalogEnum officeMissing();
    // The destination resolved, and the treatments of an intercept.
    XdmCatalogEnum resolveDestination(XdmPlatform& platform, XdmDatabaseServer& database);
    void fillRow(const XdmDnCode_t* record);
    // The code of a code index entry given by its code index name alone.
    bool readCodeIndexCode(XdmPlatform& platform, XdmDatabaseServer& database);
    // Each entry of the code index this code routes into, combined with it.
    XdmCatalogEnum checkEntries(XdmPlatform& platform, XdmDatabaseServer& database);

    XLA::XlaTblE164Code m_row;
    uint32_t m_rowFlags = TRANSLATION_FLAGS;
};
} // namespace XDM
