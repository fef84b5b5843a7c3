// XDM::XdmEndpointContact: the model of the static contacts of endpoints
// (category 34, "endpoint contact"): contacts an operator provisions for
// endpoints that register statically (STATIC or DYNAMIC_PORT) instead of
// learning them from registrations. Each contact is a row of
// EPT_CONTACT_DEVICE_T and a contact row of the translation data.
//
// A command's database steps fill the change lists (created, modified,
// removed); translate brings the translation data up to date from them and
// commitAndPropagate commits the database and copies each change to the
// partner nodes (message 0x1000681). The endpoint model keeps one object of
// this class and runs its database steps for an endpoint's contacts, then
// translate and commitAndPropagate once for all of them.
//
// Results are catalogue numbers: 4 a payload of the wrong length; 5 an
// unknown propagated category; 76 / 77 a modify / remove whose translation
// failed; 378 contact not found; 379 no usable endpoint, address or id; 386
// bad transport; 390 / 391 a contact limit; 395 an endpoint that does not
// register statically; 396 a device holding contacts of the other keyset
// kind; 1029 the endpoint does not exist; 1032 the contact exists; 1049 the
// row could not be written; 1188 no translation server during a remove.
#pragma once

#include "XdmContactBase.h"
#include "XdmEndpointContact.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"

class XdmCount_t;
class XdmEndpoint_t;

namespace XDM
{
class XdmEndpointContact : public XdmContactBase
{
public:
    XdmEndpointContact();
    ~XdmEndpointContact() override = default;

    void clear(bool derived = false) override;
    XdmCatalogEnum identify() override;
    using XdmContactBase::identify;
    // The command's contact merged with the stored one (modify).
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& stored);
    using XdmContactBase::populate;

    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& count) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* translation) override;
    // Without a record: the change lists into the translation data. With a
    // record (one row of a download): the row added (create only).
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t* record) override;
    int32_t sizeQuery() override { return m_queryList.size(); }
    XdmBase_t* firstQuery() override { return m_queryList.first(); }
    XdmBase_t* nextQuery() override { return m_queryList.next(); }
    void clearQuery() override { m_queryList.clear(); }
    XdmCatalogEnum normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t*) override {}
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;

    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override
    {
        return validateModify(platform, database, flag);
    }
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override
    {
        return validateQuery(platform, database, flag);
    }
    XdmCatalogEnum validatePropagate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // With a record: listed for removal. Without: every listed contact
    // deleted from the database by its id.
    XdmCatalogEnum removeInconsistency(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record) override;

    // ---- steps the endpoint model runs for its static contacts ----
    XdmCatalogEnum databaseCreate(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpoint_t& endpoint,
                                  XdmEndpointContact_t& contact);
    XdmCatalogEnum databaseModify(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact);
    XdmCatalogEnum databaseRemove(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpoint_t& endpoint,
                                  XdmEndpointContact_t& contact);
    // Commits the database when result is 0, then (two nodes or more)
    // broadcasts one propagation record per listed change; the commit's
    // failure, or result unchanged.
    XdmCatalogEnum commitAndPropagate(XdmPlatform& platform, XdmDatabaseServer& database, XdmCatalogEnum& result);
    // "sip[s]:<endpoint name>@<host>[:<port>][;transport=...]", cut to 259.
    static void setContactUri(XdmEndpointContact_t& contact, const XdmEndpoint_t& endpoint);
    void setXlaContactData(XLA::TblContact& row) const { XdmContactBase::setXlaContactData(row, m_contact); }
    void traceThis(const char* function, int line) const { XdmContactBase::traceThis(function, line, m_contact); }
    using XdmContactBase::setXlaContactData;
    using XdmContactBase::traceThis;

    // ---- start-up maintenance ----
    // The next contact id of this node's parity above the highest stored.
    bool getNextEndpointContactId(XdmPlatform& platform, XdmDatabaseServer& database, int& next);
    // Rows stored with id 0 get a new id.
    bool eliminateZeroContactId(XdmPlatform& platform, XdmDatabaseServer& database);

    XdmEndpointContact_t& contact() { return m_contact; }
    const XdmContactList& createList() const { return m_createList; }
    const XdmContactList& modifyList() const { return m_modifyList; }
    const XdmContactList& removeList() const { return m_removeList; }

private:
    // The endpoint named by id or name, read with its registration data.
    XdmCatalogEnum readEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id, const char* name,
                                XdmEndpoint_t& endpoint);
    // The query selection: first attempt, or the second of a type-2 walk.
    void getFilter(XdmContactSelection& selection, bool first) const;
    XdmCatalogEnum countEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, bool next, int32_t& count);
    XdmCatalogEnum translateRecord(XdmPlatform& platform, XdmTranslationServer& translation,
                                   XdmEndpointContact_t& contact);

    XdmEndpointContact_t m_contact;
    XdmContactList m_queryList;
    XdmContactList m_createList;
    XdmContactList m_modifyList;
    XdmContactList m_removeList;
    int32_t m_countKind = 0;
    bool m_detail = true;
};
} // namespace XDM
