// XDM::XdmModel: the base of every provisioning model. A model object lives
// for one command: processCommand parses the request, validates it, runs the
// operation against the database (and the translation data), commits, and
// the caller replies with the result under the request's message id.
//
// Every step has a default a concrete model overrides: a model that
// overrides nothing refuses create, remove, query and set with 5 and accepts
// modify, count and propagate without doing anything. A propagate command is
// neither committed nor replied to. A commit that fails after a successful
// command makes the command's result 52: the requester never hears of
// success for data that was not kept.
//
// The translation server is only passed through here (its writes come with
// it); identification and look-up of objects beyond the base defaults come
// with the models.
#pragma once

#include "AucPaging.h"
#include "AucString.h"
#include "XdmBase.h"
#include "XdmCatalog.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class XdmAck_t;
class XdmCount_t;
class XdmBaseRef_t;

namespace XDM
{
class XdmConfiguration;
class XdmDatabaseServer;
class XdmPlatform;
class XdmTranslationServer;
class XdmDigitPair;

class XdmModel
{
public:
    XdmModel();
    virtual ~XdmModel() = default;
    XdmModel(const XdmModel&) = delete;
    XdmModel& operator=(const XdmModel&) = delete;

    // Back to a clean command state; the category, the second name and the
    // no-commit flag stay.
    virtual void clear(bool derived = false);

    virtual XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration);
    virtual XdmCatalogEnum identify();
    virtual XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition);
    virtual XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database);
    virtual XdmCatalogEnum parse(const void* payload, int32_t length);
    virtual XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag);
    virtual XdmCatalogEnum processCommand(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation, const XdmConfiguration& configuration,
                                          int32_t messageId, const void* payload, int32_t length,
                                          XdmCommandCategoryEnum operation);
    virtual bool setReturnMessage(XdmPlatform& platform, XdmDatabaseServer& database, XdmAck_t* ack, int32_t length,
                                  XdmCatalogEnum result);
    virtual XdmCatalogEnum create(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum modify(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum remove(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum set(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    virtual XdmCatalogEnum sendQuery(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count,
                                     const void* payload, int32_t length);
    virtual XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    virtual XdmCatalogEnum countUpdate(XdmPlatform&, XdmCount_t&) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum propagate(XdmPlatform&, XdmTranslationServer*) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum reply(XdmPlatform& platform, XdmDatabaseServer& database, const char* sender,
                                 XdmCatalogEnum result, int16_t subCode);
    virtual int32_t sizeQuery() { return 0; }
    virtual XdmBase_t* firstQuery() { return nullptr; }
    virtual XdmBase_t* nextQuery() { return nullptr; }
    virtual void clearQuery() {}
    // Loads the model's table (or the rows of the condition), block by block,
    // into the translation data through translate; an incomplete load is
    // reported (reply text, event 5, operator log) and its inconsistent
    // objects removed; ends with a commit.
    virtual XdmCatalogEnum translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* translation, AucString& order, const char* condition);
    virtual XdmCatalogEnum translate(XdmPlatform&, XdmTranslationServer*, XdmBase_t*) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum removeInconsistency(XdmPlatform&, XdmDatabaseServer&, XdmBase_t*)
    {
        return XDM_CAT_SUCCESS;
    }
    virtual XdmCatalogEnum normalize(XdmPlatform&, XdmDatabaseServer&, AucString&) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum countReferences(XdmPlatform&, XdmDatabaseServer&, XdmBase_t*, XdmBaseRef_t*)
    {
        return XDM_CAT_SUCCESS;
    }
    virtual void guiConvert(XdmBase_t*) {}
    virtual int writeQuery(FILE*, XdmBase_t*, XdmBaseRef_t*) { return 1; }
    virtual XdmCatalogEnum write(XdmPlatform& platform, XdmDatabaseServer& database, int32_t totalCount,
                                 XdmCatalogEnum result, XdmBaseRef_t* reference);
    virtual XdmCatalogEnum assignQuery(const char*, XdmDatabaseServer&, XdmPlatform&) { return XDM_CAT_SUCCESS; }
    virtual void clearCounts(XdmBaseRef_t* reference);
    virtual XdmCatalogEnum addQuery(const char* rows, int32_t totalBytes, int32_t rowCount,
                                    XdmDatabaseServer& database, XdmPlatform& platform);

    virtual XdmCatalogEnum validateCreate(XdmPlatform& p, XdmDatabaseServer& d, bool f) { return validateDefault(p, d, f); }
    virtual XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum validateRemove(XdmPlatform& p, XdmDatabaseServer& d, bool f) { return validateDefault(p, d, f); }
    virtual XdmCatalogEnum validateQuery(XdmPlatform& p, XdmDatabaseServer& d, bool f) { return validateDefault(p, d, f); }
    virtual XdmCatalogEnum validateCount(XdmPlatform&, XdmDatabaseServer&, bool) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum validateSet(XdmPlatform& p, XdmDatabaseServer& d, bool f) { return validateDefault(p, d, f); }
    virtual XdmCatalogEnum validatePropagate(XdmPlatform&, XdmDatabaseServer&, bool) { return XDM_CAT_SUCCESS; }
    virtual XdmCatalogEnum validateDefault(XdmPlatform& platform, XdmDatabaseServer& database, bool flag);
    virtual XdmCatalogEnum parseCreate(const void* p, int32_t n) { return parseDefault(p, n); }
    virtual XdmCatalogEnum parseModify(const void* p, int32_t n) { return parseDefault(p, n); }
    virtual XdmCatalogEnum parseRemove(const void* p, int32_t n) { return parseDefault(p, n); }
    virtual XdmCatalogEnum parseQuery(const void* p, int32_t n) { return parseDefault(p, n); }
    virtual XdmCatalogEnum parseCount(const void* p, int32_t n) { return parseDefault(p, n); }
    virtual XdmCatalogEnum parseSet(const void* p, int32_t n) { return parseDefault(p, n); }
    virtual XdmCatalogEnum parsePropagate(const void* p, int32_t n) { return parseDefault(p, n); }
    virtual XdmCatalogEnum parseDefault(const void* payload, int32_t length);

    // ---- checks (switch 1: the default value is allowed; 2: it is not) ----
    static constexpr int XDM_ALLOW_DEFAULT = 1;
    static constexpr int XDM_NO_DEFAULT = 2;
    static bool validateName(const AucString& name, int allowDefault);
    static bool validateId(int32_t id, int allowDefault);
    static bool validateIdOrName(int32_t id, const AucString& name, int allowDefault);
    static bool validateCode(const char* code, int32_t length, const XdmDigitPair& rule, int allowDefault);
    static bool validateCode(const AucString& code, const XdmDigitPair& rule, int allowDefault);
    static bool validateDigits(int16_t count, int allowDefault);
    static bool validateQuery(int32_t queryType, int allowDefault);
    static bool validateSortType(int16_t sortType, int allowDefault);
    static bool validateSortDirection(int16_t sortDirection, int allowDefault);
    static XdmCatalogEnum identify(AucString& out, int32_t id, const AucString& name);
    // Completes an object reference: given an id and a name, checks that
    // they belong together; given one, fetches the other. Names reach the
    // statements as quoted literals with their quotes doubled.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   int32_t category, AucString* condition);

    // Query controls from a query record (none: 0).
    int setQuery(const XdmBaseQuery_t* query);
    // At most 15 characters; 3 for a null text.
    XdmCatalogEnum addName(const char* name);
    XdmCatalogEnum traceReply(const char* function, XdmCatalogEnum result, bool traceSuccess) const;
    // The same, the line named the caller's.
    XdmCatalogEnum traceReply(int32_t line, const char* function, XdmCatalogEnum result, bool traceSuccess) const;

    void setModelType(int32_t category) { m_modelType = category; }
    int32_t getModelType() const { return m_modelType; }
    void setCommandType(XdmCommandCategoryEnum t) { m_commandType = t; }
    XdmCommandCategoryEnum getCommandType() const { return m_commandType; }
    void setSubCommand(XdmCommandCategoryEnum t) { m_subCommand = t; }
    XdmCommandCategoryEnum getSubCommand() const { return m_subCommand; }
    void setMessageType(int32_t id) { m_messageType = id; }
    int32_t getMessageType() const { return m_messageType; }
    void setId(int32_t id) { m_id = id; }
    int32_t getId() const { return m_id; }
    int32_t getContext() const { return m_context; }
    void setName(const char* name) { m_name = name != nullptr ? name : ""; }
    void setName(const AucString& name) { m_name = -name; }
    const char* getName() const { return -m_name; }
    void getName(AucString& name) const { name = -m_name; }
    const char* getIdentifier() const { return -m_identifier; }
    void getIdentifier(AucString& identifier) const { identifier = -m_identifier; }
    const char* getReply() const { return -m_reply; }
    void getReply(AucString& reply) const { reply = -m_reply; }
    void setReply(const char* text) { m_reply = text != nullptr ? text : ""; }
    void setObjectBytes(int32_t bytes) { m_objectBytes = bytes; }
    int32_t getObjectBytes() const { return m_objectBytes; }
    int32_t getTotalCount() const { return m_paging.m_totalCount; }
    int32_t lengthFile() const { return m_fileName.length(); }
    bool getNoReply() const { return m_noReply; }
    void setNoCommit(bool on) { m_noCommit = on; }
    bool getNoCommit() const { return m_noCommit; }
    const std::vector<std::string>& getNames() const { return m_names; }
    static void setTranslationServer(XdmTranslationServer* server) { m_translationServer = server; }
    static XdmTranslationServer* getTranslationServer() { return m_translationServer; }

protected:
    int32_t m_modelType = -1;
    XdmCommandCategoryEnum m_commandType = XDM_COMMAND_UNDEFINED;
    XdmCommandCategoryEnum m_subCommand = XDM_COMMAND_UNDEFINED;
    int32_t m_queryType = -1;
    int32_t m_sortType = -1;
    int32_t m_messageType = 0;
    bool m_noReply = false;
    bool m_rowCompletion = true;
    int32_t m_objectBytes = 0;
    int32_t m_id = 0;
    AucString m_name{16};
    AucString m_identifier{68};
    AucString m_reply{96};
    AucString m_serverAlias{16};
    AucString m_peerProcess{16};
    AucString m_path{68};
    AucString m_fileName{68};
    AucString m_secondName{16};
    int32_t m_maximumBlock = 1000;
    AucSorting m_sorting;
    AucPaging m_paging;
    int32_t m_context = 0;
    std::vector<std::string> m_names;
    bool m_noCommit = false;

    static XdmTranslationServer* m_translationServer;
};
} // namespace XDM
