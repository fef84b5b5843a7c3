// XDM::XdmCodeProcess: the model of code processes (category 43,
// CODE_PROCESSING_T with its operations in CODE_PROCESSING_OPERATIONS_T).
// A code process is a short program of digit operations (delete digits at a
// position, insert digits at a position; at most two of each) and what
// follows the edit: a destination, or a second translation of the edited
// number ("retranslate"), with the nature of address of the result. DN
// codes reach it through destination type CODE_PROCESSING.
//
// Commands: create, modify (the operations are replaced by the command's),
// remove (refused while a DN code routes to it), query (one answer per code
// process with its operations, or one per operation), count and propagate
// (a partner's translation change, applied to the translation data only).
// A command is one transaction; every value is bound.
#pragma once

#include "AucString.h"
#include "XdmCodeProcess.h"
#include "XdmDigitPair.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <cstdio>
#include <string>

class XdmCount_t;

namespace XDM
{
struct sXdmCondition;

class XdmCodeProcess : public XdmModel
{
public:
    // The operation slots of a command record.
    static constexpr int32_t MAX_SLOTS = XdmConfigureCodeProcess_t::SLOTS;

    XdmCodeProcess();
    ~XdmCodeProcess() override = default;
    void clear(bool derived = false) override;
    // The digit position, digits-to-delete and digits-to-insert rules.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    // "name(id)".
    XdmCatalogEnum identify() override;
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name);

    // A record of exactly its size (4 otherwise); a count of operations
    // above the record's ten slots is refused (4) before a slot is read.
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 968 name, 970 nature of address, 972 destination type, 973 no
    // operations, the operation rules, 977 retranslate and destination
    // disagree, 971 destination name.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 986 deletes and inserts, 974 digit position, 976 digits to delete, 975
    // digits to insert (or more than 30 inserted), 987/988 a third delete or
    // insert operation.
    XdmCatalogEnum validateOperations();
    XdmCatalogEnum validateDigitsToInsert();
    static void getCharacterCountAndPosition(const std::string& text, char character, std::size_t& position,
                                             int32_t& count);
    // A modify that changes neither nature of address, destination nor
    // retranslate.
    bool noChangeInModifiableFields(XdmPlatform& platform, XdmDatabaseServer& database);

    // 978 name taken, 407 destination, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 980, 1036 new name taken, 984 referred to, 45, 407, 977, 982, 983, 75.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 980, 984, 982, 981, 77.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmCodeProcessRef_t& references);
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* references) override;
    // By id, name (a pattern with "%") and nature of address; type 2 the
    // code process after the given one; 2 when neither is given.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    // Every stored code process into the translation data: 0, or 75 when
    // not all of them went in.
    XdmCatalogEnum translateAll(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server,
                                AucString& order, const char* condition) override;
    // More than four stored operations are refused (3), never cut.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;

    const XLA::XlaTblCodeProcessEntry& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The joined rows (one per operation) of the condition, in the order.
    XdmCatalogEnum readJoined(XdmPlatform& platform, XdmDatabaseServer& database, const sXdmCondition& condition,
                              const std::string& order, int32_t& rows);
    XdmCatalogEnum insertOperations(XdmPlatform& platform, XdmDatabaseServer& database);
    // The selection of a query by id, name and nature of address (joined
    // condition out): 0, 1030 when nothing matches, 1031 when more than one
    // code process matches (the query still runs), or the failed count's,
    // read's or destination look-up's code. With exactly one code process
    // the values the query left open are read from its row.
    XdmCatalogEnum selectQuery(XdmPlatform& platform, XdmDatabaseServer& database, sXdmCondition& condition);

    AucString m_newName{68};
    int32_t m_natureOfAddress = -1;
    int32_t m_destinationId = 0;
    AucString m_destinationName{68};
    int32_t m_destinationType = -2;
    bool m_retranslate = false;
    bool m_includeOperations = true;
    int32_t m_operationCount = 0;
    XdmOwnedList<XdmCodeOperation_t> m_operations;
    XdmDigitPair m_positionRule;
    XdmDigitPair m_deleteRule;
    XdmDigitPair m_insertRule;
    XdmOwnedList<XdmConfigureCodeProcess_t> m_results;
    XLA::XlaTblCodeProcessEntry m_row;
};
} // namespace XDM
