// XdmClient: the in-process provisioning client of a program (uagate,
// ctigate). It owns a platform adapter, tracing, configuration, database
// server and translation server of its own and runs provisioning commands
// through the same models, under the same message ids, as the provisioning
// processes do, answering into the caller's acknowledgement instead of a
// message.
//
// Life: constructed (state 0, active) -> initialize (state 1, whether it
// succeeded or not) -> commands -> terminate. Commands run only while active
// and in state 1; otherwise they answer 40. A client that names its owning
// process (setProcess) leaves its database and translation servers running
// at terminate: that process owns them.
//
// A command: 5 when its id names no model (between the two id ranges, or a
// category without one), 3 when no model object was built, 1199 for a
// create, modify or remove while the node's operation mode forbids changes
// (queries, sets and counts still run); otherwise the model's result. The
// command's translation writes are kept only when it succeeded and its
// database commit did (one transaction each). The model of the last command
// stays for the result iterators until the next command or clearReply.
//
// One client per program, used by one thread at a time: lock() serialises
// the callers of processClient().
//
// Operations still served over their own tables of the node database
// (DAL::dalDbPath), until their models take them over: querySipReason /
// getSipReason over xdm_sip_reason(reason_id, seq, type, prime_cause_id,
// prime_cause, second_cause_id, second_cause), one row per provisioned
// record in provisioning order; modifyEndpointContact and modifyEndpoint
// over xdm_endpoint(name, conn_hdl), xdm_endpoint_contact(aor, host, port,
// conn_hdl, conn_path) and xdm_contact_attr(contact_id, attrs).
#pragma once

#include "AucClient.h"
#include "AucString.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmModel.h"
#include "XdmPlatform.h"
#include "XdmSipReason.h"
#include "XdmStatisticsRecord.h"
#include "XdmTracing.h"
#include "XdmTranslationServer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

enum XdmClientStateEnum : int32_t
{
    XDM_CLIENT_STATE_NONE = 0,
    XDM_CLIENT_STATE_READY = 1,
};

class XdmClient : public AucClient
{
public:
    XdmClient();
    ~XdmClient() override;
    XdmClient(const XdmClient&) = delete;
    XdmClient& operator=(const XdmClient&) = delete;

    // The program's one client and the lock its callers hold around a call.
    static XdmClient& processClient();
    static std::mutex& lock();

    // ---- life cycle ------------------------------------------------------
    // Back to state 0, active; the configuration and database server
    // cleared, the translation server cleared with the flag; the current
    // model destroyed when destroyModel, else only forgotten.
    bool clear(bool destroyModel);
    bool clear() override { return clear(true); }
    bool initialize() override { return initialize(false, true); }
    bool initialize(bool inspect) { return initialize(inspect, true); }
    // Catalogue, tracing, platform (client role), configuration, broadcast,
    // database (client mode, commit type 1), translation data (attach).
    bool initialize(bool inspect, bool translation);
    // The start-up, then the database time-outs.
    bool initialize(const char* unused, int first, int second);
    bool initializeBroadcast(const int& origin);
    bool terminate() override;
    void setActive(const bool& on) { m_active = on; }
    bool getActive() const { return m_active; }
    void setState(const XdmClientStateEnum& state) { m_state = state; }
    XdmClientStateEnum getState() const { return m_state; }
    void setProcess(const AucString& name) { m_process = -name; }
    void setProcess(const char* name) { m_process = name != nullptr ? name : ""; }
    const char* getProcess() const { return -m_process; }
    void getProcess(AucString& name) const { name = -m_process; }
    void setAttachRouting(const bool& on) { m_translation.setAttachRouting(on); }
    bool getAttachRouting() const { return m_translation.getAttachRouting(); }
    void setAttachShm(bool on) { m_translation.setAttachShm(on); }
    void setAttach(bool on)
    {
        setAttachRouting(on);
        setAttachShm(on);
    }

    // ---- configuration and servers --------------------------------------
    // 0, or 2 (an error counted) when the configuration could not be read.
    int updateConfiguration();
    int updateConfiguration(const char* key);
    void get(XDM::XdmConfiguration*& configuration, XDM::XdmPlatform*& platform, XDM::XdmDatabaseServer*& database,
             XDM::XdmTranslationServer*& translation);
    bool get(const XDM::XdmConfigurationEnum& selector, int& value) const { return m_configuration.get(selector, value); }
    bool get(const XDM::XdmConfigurationEnum& selector, AucString& value) const
    {
        return m_configuration.get(selector, value);
    }
    bool get(const XDM::XdmConfigurationEnum& selector, char* buffer) const
    {
        return m_configuration.get(selector, buffer);
    }
    bool get(const XDM::XdmConfigurationEnum& selector, int& minimum, int& maximum, AucString& characters) const
    {
        return m_configuration.get(selector, minimum, maximum, characters);
    }
    bool get(const XDM::XdmConfigurationEnum& selector, int& minimum, int& maximum) const;
    bool get(XdmConfiguration_t& record) const { return m_configuration.get(record); }
    bool isDeviceRegistered(const char* address, int port) const
    {
        return m_translation.isDeviceRegistered(address, port);
    }
    XdmCatalogEnum loadFeaturesMap(const std::map<uint32_t, bool>& features);
    void setCommitAutomatic(bool on) { m_database.setCommitAutomatic(on); }
    // Ends the open database transaction: kept for code 0, undone otherwise.
    XdmCatalogEnum commit(const XdmCatalogEnum& code);
    // Undoes the open database transaction, whatever the code.
    XdmCatalogEnum rollback(const XdmCatalogEnum& code);

    // ---- commands ----------------------------------------------------------
    // One model command: the request image of requestLength bytes under
    // the message id, the reply (replyLength: its image size) filled.
    XdmCatalogEnum process(int32_t id, int32_t requestLength, int32_t replyLength, const unsigned char* request,
                           XdmBaseAck_t* reply);
    // A query of one category; the result stays in the current model.
    XdmCatalogEnum query(int32_t category, const unsigned char* request, int32_t length, XdmCountAck_t& ack);
    XdmCatalogEnum count(const XdmCount_t& request, XdmCountAck_t& ack);
    // A query on the current model; count receives the match count.
    XdmCatalogEnum query(const unsigned char* request, int32_t length, int32_t& count);
    // Registers (or unregisters) a SIP process in the shared table and tells
    // the provisioning processes of the other nodes (marked as passed on).
    XdmCatalogEnum registerSipProcess(const XdmSipRegister_t& record, XdmAck_t& ack);
    XdmCatalogEnum calculateStatistics(XdmStatistics_t& record);

    // Typed commands: the record's image under its command id.
    template <typename R>
    XdmCatalogEnum command(int32_t id, const R& request, XdmAck_t& ack)
    {
        unsigned char image[R::IMAGE_SIZE];
        const int n = request.image(image, static_cast<int>(sizeof image));
        return process(id, n, XdmAck_t::IMAGE_SIZE, image, &ack);
    }
    XdmCatalogEnum createEndpoint(const XdmCreateEndpoint_t& r, XdmAck_t& a) { return command(0x1000579, r, a); }
    XdmCatalogEnum removeEndpoint(const XdmRemoveEndpoint_t& r, XdmAck_t& a) { return command(0x100057C, r, a); }
    XdmCatalogEnum createEndpointContact(const XdmEndpointContact_t& r, XdmAck_t& a)
    {
        return command(0x100067C, r, a);
    }
    XdmCatalogEnum removeEndpointContact(const XdmEndpointContact_t& r, XdmAck_t& a)
    {
        return command(0x100067F, r, a);
    }
    // The first (query type 3) or next record of the last query; null when
    // none is left or no model holds a result.
    XdmBase_t* getObject(const int32_t& queryType);

    // Operations of getSipReason.
    static constexpr int OP_NEXT = 2;
    static constexpr int OP_FIRST = 3;

    // Runs the SIP-reason query (an empty query record: every record, in
    // provisioning order): 0 on success with the match count in the ack's
    // qualifier, else non-zero (the reply is then empty).
    int querySipReason(const XdmQuerySipReason_t& query, XdmAck_t& ack);
    // The first (OP_FIRST) or next (OP_NEXT) record of the last query's
    // reply; null after the last one or for another operation.
    const XdmSipReason_t* getSipReason(int operation, XdmSipReason_t* out);
    // Releases the result of the last call (the current model and the
    // SIP-reason reply): 0.
    int clearReply();

    // Provisioning side: adds a record: 0, or non-zero when it could not be
    // stored.
    static int addSipReason(const XdmSipReason_t& record);
    // Removes every SIP-reason record: 0, or non-zero on failure.
    static int removeAllSipReasons();

    // Result codes of the modify commands.
    static constexpr int XDM_OK = 0;
    static constexpr int XDM_DB_FAILURE = 1;
    static constexpr int XDM_NOT_FOUND = 2;
    static constexpr int XDM_BAD_RECORD = 3;

    // Modify commands: the connection of the contact named by address of
    // record, host and port (handle and path), or of the endpoint named by
    // its name (handle). XDM_OK with one match in ack; XDM_NOT_FOUND when
    // no such contact or endpoint is provisioned, XDM_BAD_RECORD for an
    // empty name or address of record, XDM_DB_FAILURE otherwise.
    // A record without address of record that names a contact id and
    // attribute changes changes the attributes of that contact instead
    // (XDM_NOT_FOUND when the contact has no attributes provisioned).
    int modifyEndpointContact(const XdmEndpointContact_t& contact, XdmAck_t& ack);
    int modifyEndpoint(const XdmEndpoint_t& endpoint, XdmAck_t& ack);

    // Provisioning side: adds (or replaces) an endpoint or a contact; reads
    // one back (false when not provisioned).
    static int addEndpoint(const XdmEndpoint_t& endpoint);
    static int addEndpointContact(const XdmEndpointContact_t& contact);
    static bool readEndpoint(const char* name, XdmEndpoint_t& out);
    static bool readEndpointContact(const char* aor, const char* host, int32_t port, XdmEndpointContact_t& out);
    // Provisioning side: the attribute word of a contact by its id (table
    // xdm_contact_attr(contact_id, attrs)); read back false when none.
    static int setContactAttributes(int32_t contactId, int32_t attrs);
    static bool readContactAttributes(int32_t contactId, int32_t& attrs);

private:
    XdmCatalogEnum fail(XdmBaseAck_t* reply, int32_t replyLength, XdmCatalogEnum code) const;

    bool m_active = true;
    XdmClientStateEnum m_state = XDM_CLIENT_STATE_NONE;
    AucString m_process{16};
    XDM::XdmPlatform m_platform;
    XDM::XdmTracing m_tracing;
    XDM::XdmConfiguration m_configuration;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
    int32_t m_queryCategory = -1;
    std::unique_ptr<XDM::XdmModel> m_model;
    std::vector<XdmSipReason_t> m_reply;
    std::size_t m_next = 0;
};
