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
// querySipReason / getSipReason read the SIP reason model's rows;
// modifyEndpointContact and modifyEndpoint run the contact and endpoint
// models' modify commands and answer their results.
#pragma once

#include "AucClient.h"
#include "AucString.h"
#include "XdmAccessToken.h"
#include "XdmAlias.h"
#include "XdmCallingLocation.h"
#include "XdmClassService.h"
#include "XdmCodeProcess.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDestination.h"
#include "XdmDnCode.h"
#include "XdmDomainCode.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointProvider.h"
#include "XdmEnum.h"
#include "XdmGenericDestination.h"
#include "XdmHomeDn.h"
#include "XdmIntercept.h"
#include "XdmInterceptCommands.h"
#include "XdmLocalToll.h"
#include "XdmLocationCode.h"
#include "XdmOfficeCode.h"
#include "XdmOriginDestination.h"
#include "XdmPaCode.h"
#include "XdmPeriodSchedule.h"
#include "XdmRegisterContact.h"
#include "XdmRouteDestination.h"
#include "XdmSchedule.h"
#include "XdmSormIntercept.h"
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
    // model destroyed.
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

    // Typed commands: the record's image under its command id (a category
    // without a model answers 5).
    template <typename R>
    XdmCatalogEnum command(int32_t id, const R& request, XdmAck_t& ack)
    {
        std::vector<unsigned char> image(static_cast<std::size_t>(R::IMAGE_SIZE));
        const int n = request.image(image.data(), static_cast<int>(image.size()));
        return process(id, n, XdmAck_t::IMAGE_SIZE, image.data(), &ack);
    }
    // Typed queries: the query record's image for its category.
    template <typename R>
    XdmCatalogEnum categoryQuery(int32_t category, const R& request, XdmCountAck_t& ack)
    {
        std::vector<unsigned char> image(static_cast<std::size_t>(R::IMAGE_SIZE));
        const int n = request.image(image.data(), static_cast<int>(image.size()));
        return query(category, image.data(), n, ack);
    }
    XdmCatalogEnum createEndpoint(const XdmCreateEndpoint_t& r, XdmAck_t& a) { return command(0x1000579, r, a); }
    XdmCatalogEnum removeEndpoint(const XdmRemoveEndpoint_t& r, XdmAck_t& a) { return command(0x100057C, r, a); }
    XdmCatalogEnum createAlias(const XdmCreateAlias_t& r, XdmAck_t& a) { return command(0x1000580, r, a); }
    XdmCatalogEnum removeAlias(const XdmRemoveAlias_t& r, XdmAck_t& a) { return command(0x1000583, r, a); }
    XdmCatalogEnum createEndpointContact(const XdmEndpointContact_t& r, XdmAck_t& a) { return command(0x100067C, r, a); }
    XdmCatalogEnum removeEndpointContact(const XdmEndpointContact_t& r, XdmAck_t& a) { return command(0x100067F, r, a); }
    XdmCatalogEnum requestEndpointAudit(XdmEndpointAuditRequest_t& r, XdmAck_t& a) { return command(0x1000687, r, a); }
    XdmCatalogEnum createIpDestination(const XdmDestination_t& r, XdmAck_t& a) { return command(0x10005B1, r, a); }
    XdmCatalogEnum removeIpDestination(const XdmRemoveDestination_t& r, XdmAck_t& a) { return command(0x10005B4, r, a); }
    XdmCatalogEnum createDestination(const XdmRouteDestination_t& r, XdmAck_t& a) { return command(0x10005B8, r, a); }
    XdmCatalogEnum modifyDestination(const XdmModifyGenericDestination_t& r, XdmAck_t& a) { return command(0x10005B9, r, a); }
    XdmCatalogEnum removeDestination(const XdmGenericDestination_t& r, XdmAck_t& a) { return command(0x10005BB, r, a); }
    XdmCatalogEnum createOriginDestination(const XdmOriginDestination_t& r, XdmAck_t& a) { return command(0x1000667, r, a); }
    XdmCatalogEnum modifyOriginDestination(const XdmOriginDestination_t& r, XdmAck_t& a) { return command(0x1000668, r, a); }
    XdmCatalogEnum removeOriginDestination(const XdmOriginDestination_t& r, XdmAck_t& a) { return command(0x100066A, r, a); }
    XdmCatalogEnum createOriginRoute(const XdmOriginRoute_t& r, XdmAck_t& a) { return command(0x100066E, r, a); }
    XdmCatalogEnum modifyOriginRoute(const XdmOriginRoute_t& r, XdmAck_t& a) { return command(0x100066F, r, a); }
    XdmCatalogEnum removeOriginRoute(const XdmRemoveOriginRoute_t& r, XdmAck_t& a) { return command(0x1000671, r, a); }
    XdmCatalogEnum createTimeDestination(const XdmTimeDestination_t& r, XdmAck_t& a) { return command(0x1000621, r, a); }
    XdmCatalogEnum modifyTimeDestination(const XdmTimeDestination_t& r, XdmAck_t& a) { return command(0x1000622, r, a); }
    XdmCatalogEnum removeTimeDestination(const XdmTimeDestination_t& r, XdmAck_t& a) { return command(0x1000624, r, a); }
    XdmCatalogEnum createDaySchedule(const XdmDaySchedule_t& r, XdmAck_t& a) { return command(0x1000628, r, a); }
    XdmCatalogEnum assignDaySchedule(XdmAssignDaySchedule_t& r, XdmAck_t& a) { return command(0x1000629, r, a); }
    XdmCatalogEnum modifyDaySchedule(XdmModifyDaySchedule_t& r, XdmAck_t& a) { return command(0x1000629, r, a); }
    XdmCatalogEnum unassignDaySchedule(XdmUnassignDaySchedule_t& r, XdmAck_t& a) { return command(0x1000629, r, a); }
    XdmCatalogEnum removeDaySchedule(const XdmRemoveDaySchedule_t& r, XdmAck_t& a) { return command(0x100062B, r, a); }
    XdmCatalogEnum createPeriodSchedule(const XdmPeriodSchedule_t& r, XdmAck_t& a) { return command(0x100062F, r, a); }
    XdmCatalogEnum modifyPeriodSchedule(const XdmPeriodSchedule_t& r, XdmAck_t& a) { return command(0x1000630, r, a); }
    XdmCatalogEnum removePeriodSchedule(const XdmRemovePeriodSchedule_t& r, XdmAck_t& a) { return command(0x1000632, r, a); }
    XdmCatalogEnum createRoute(const XdmRouteDestination_t& r, XdmAck_t& a) { return command(0x10005AA, r, a); }
    XdmCatalogEnum modifyRoute(const XdmModifyRouteDestination_t& r, XdmAck_t& a) { return command(0x10005AB, r, a); }
    XdmCatalogEnum unassignRoute(const XdmRemoveRouteDestination_t& r, XdmAck_t& a) { return command(0x10005AD, r, a); }
    XdmCatalogEnum prioritizeRoute(const XdmPrioritizeRoute_t& r, XdmAck_t& a) { return command(0x10005AE, r, a); }
    XdmCatalogEnum createDn(const XdmDnCode_t& r, XdmAck_t& a) { return command(0x10005BF, r, a); }
    XdmCatalogEnum modifyDn(const XdmDnCode_t& r, XdmAck_t& a) { return command(0x10005C0, r, a); }
    XdmCatalogEnum removeDn(const XdmRemoveDnCode_t& r, XdmAck_t& a) { return command(0x10005C2, r, a); }
    XdmCatalogEnum createOfficeCode(const XdmOfficeCode_t& r, XdmAck_t& a) { return command(0x100059C, r, a); }
    XdmCatalogEnum modifyOfficeCode(const XdmOfficeCode_t& r, XdmAck_t& a) { return command(0x100059D, r, a); }
    XdmCatalogEnum removeOfficeCode(const XdmOfficeCodeId_t& r, XdmAck_t& a) { return command(0x100059F, r, a); }
    XdmCatalogEnum createHomeDn(const XdmCreateHomeDn_t& r, XdmAck_t& a) { return command(0x10005A3, r, a); }
    XdmCatalogEnum modifyHomeDn(const XdmModifyHomeDn_t& r, XdmAck_t& a) { return command(0x10005A4, r, a); }
    XdmCatalogEnum removeHomeDn(const XdmRemoveHomeDn_t& r, XdmAck_t& a) { return command(0x10005A6, r, a); }
    XdmCatalogEnum createPrefix(const XdmPaCode_t& r, XdmAck_t& a) { return command(0x10005C6, r, a); }
    XdmCatalogEnum modifyPrefix(const XdmPaCode_t& r, XdmAck_t& a) { return command(0x10005C7, r, a); }
    XdmCatalogEnum modifyPrefixDestination(const XdmNumberPlanPair_t& r, XdmAck_t& a) { return command(0x10005CA, r, a); }
    XdmCatalogEnum removePrefix(const XdmRemovePaCode_t& r, XdmAck_t& a) { return command(0x10005C9, r, a); }
    XdmCatalogEnum createLocationCode(const XdmLocationCode_t& r, XdmAck_t& a) { return command(0x1000644, r, a); }
    XdmCatalogEnum modifyLocationCode(const XdmLocationCode_t& r, XdmAck_t& a) { return command(0x1000645, r, a); }
    XdmCatalogEnum removeLocationCode(const XdmRemoveLocationCode_t& r, XdmAck_t& a) { return command(0x1000647, r, a); }
    XdmCatalogEnum createLocationExtension(const XdmLocationExtension_t& r, XdmAck_t& a) { return command(0x100064B, r, a); }
    XdmCatalogEnum modifyLocationExtension(const XdmLocationExtension_t& r, XdmAck_t& a) { return command(0x100064C, r, a); }
    XdmCatalogEnum removeLocationExtension(const XdmRemoveLocationExtension_t& r, XdmAck_t& a) { return command(0x100064E, r, a); }
    XdmCatalogEnum createCallingLocation(const XdmCallingLocation_t& r, XdmAck_t& a) { return command(0x100068A, r, a); }
    XdmCatalogEnum modifyCallingLocation(const XdmCallingLocation_t& r, XdmAck_t& a) { return command(0x100068B, r, a); }
    XdmCatalogEnum removeCallingLocation(const XdmRemoveCallingLocation_t& r, XdmAck_t& a) { return command(0x100068D, r, a); }
    XdmCatalogEnum createClassService(const XdmClassService_t& r, XdmAck_t& a) { return command(0x10005CD, r, a); }
    XdmCatalogEnum modifyClassService(const XdmClassService_t& r, XdmAck_t& a) { return command(0x10005CE, r, a); }
    XdmCatalogEnum removeClassService(const XdmClassService_t& r, XdmAck_t& a) { return command(0x10005D0, r, a); }
    XdmCatalogEnum createClassServiceMap(const XdmClassServiceMap_t& r, XdmAck_t& a) { return command(0x1000675, r, a); }
    XdmCatalogEnum modifyClassServiceMap(const XdmClassServiceMap_t& r, XdmAck_t& a) { return command(0x1000676, r, a); }
    XdmCatalogEnum removeClassServiceMap(const XdmClassServiceMap_t& r, XdmAck_t& a) { return command(0x1000678, r, a); }
    XdmCatalogEnum createOliCosMap(const XdmOliCosMap_t& r, XdmAck_t& a) { return command(0x1000691, r, a); }
    XdmCatalogEnum removeOliCosMap(const XdmOliCosMap_t& r, XdmAck_t& a) { return command(0x1000694, r, a); }
    XdmCatalogEnum createRateArea(const XdmRateArea_t& r, XdmAck_t& a) { return command(0x10005D4, r, a); }
    XdmCatalogEnum modifyRateArea(const XdmRateArea_t& r, XdmAck_t& a) { return command(0x10005D5, r, a); }
    XdmCatalogEnum removeRateArea(const XdmRateArea_t& r, XdmAck_t& a) { return command(0x10005D7, r, a); }
    XdmCatalogEnum createIntercept(const XdmCreateIntercept_t& r, XdmAck_t& a) { return command(0x100060C, r, a); }
    XdmCatalogEnum modifyIntercept(const XdmIntercept_t& r, XdmAck_t& a) { return command(0x100060D, r, a); }
    XdmCatalogEnum removeIntercept(const XdmRemoveIntercept_t& r, XdmAck_t& a) { return command(0x100060F, r, a); }
    XdmCatalogEnum assignTreatment(const XdmTreatment_t& r, XdmAck_t& a) { return command(0x1000613, r, a); }
    XdmCatalogEnum modifyTreatment(const XdmTreatment_t& r, XdmAck_t& a) { return command(0x1000614, r, a); }
    XdmCatalogEnum unassignTreatment(const XdmTreatmentId_t& r, XdmAck_t& a) { return command(0x1000616, r, a); }
    XdmCatalogEnum prioritizeTreatment(const XdmPrioritizeTreatment_t& r, XdmAck_t& a) { return command(0x1000617, r, a); }
    XdmCatalogEnum bulkModifyTreatment(const XdmBulkModifyTreatment_t& r, XdmAck_t& a) { return command(0x1000614, r, a); }
    XdmCatalogEnum bulkRemoveTreatment(const XdmBulkRemoveTreatment_t& r, XdmAck_t& a) { return command(0x1000616, r, a); }
    XdmCatalogEnum createSipReason(const XdmSipReason_t& r, XdmAck_t& a) { return command(0x1000698, r, a); }
    XdmCatalogEnum modifySipReason(const XdmSipReason_t& r, XdmAck_t& a) { return command(0x1000699, r, a); }
    XdmCatalogEnum removeSipReason(const XdmSipReason_t& r, XdmAck_t& a) { return command(0x100069B, r, a); }
    XdmCatalogEnum createOperatorEnum(const XdmOperatorEnum_t& r, XdmAck_t& a) { return command(0x10006AD, r, a); }
    XdmCatalogEnum modifyOperatorEnum(const XdmModifyOperatorEnum_t& r, XdmAck_t& a) { return command(0x10006AE, r, a); }
    XdmCatalogEnum removeOperatorEnum(const XdmOperatorEnumId_t& r, XdmAck_t& a) { return command(0x10006B0, r, a); }
    XdmCatalogEnum createEnumServer(const XdmEnumServer_t& r, XdmAck_t& a) { return command(0x10006C9, r, a); }
    XdmCatalogEnum modifyEnumServer(const XdmEnumServer_t& r, XdmAck_t& a) { return command(0x10006CA, r, a); }
    XdmCatalogEnum removeEnumServer(const XdmEnumServerId_t& r, XdmAck_t& a) { return command(0x10006CC, r, a); }
    XdmCatalogEnum createCodeProcess(const XdmConfigureCodeProcess_t& r, XdmAck_t& a) { return command(0x10006BB, r, a); }
    XdmCatalogEnum removeCodeProcess(const XdmRemoveCodeProcess_t& r, XdmAck_t& a) { return command(0x10006BE, r, a); }
    XdmCatalogEnum modifyCodeProcess(const XdmConfigureCodeProcess_t& r, XdmAck_t& a) { return command(0x10006BC, r, a); }
    XdmCatalogEnum createSormIntercept(const XdmSormIntercept_t& r, XdmAck_t& a) { return command(0x10006D0, r, a); }
    XdmCatalogEnum removeSormIntercept(const XdmSormInterceptId_t& r, XdmAck_t& a) { return command(0x10006D3, r, a); }
    XdmCatalogEnum createEndpointProvider(const XdmEndpointProvider_t& r, XdmAck_t& a) { return command(0x10006D7, r, a); }
    XdmCatalogEnum modifyEndpointProvider(const XdmModifyEndpointProvider_t& r, XdmAck_t& a) { return command(0x10006D8, r, a); }
    XdmCatalogEnum removeEndpointProvider(const XdmEndpointProvider_t& r, XdmAck_t& a) { return command(0x10006DA, r, a); }
    XdmCatalogEnum createEndpointLocation(const XdmEndpointLocation_t& r, XdmAck_t& a) { return command(0x10006DE, r, a); }
    XdmCatalogEnum modifyEndpointLocation(const XdmModifyEndpointLocation_t& r, XdmAck_t& a) { return command(0x10006DF, r, a); }
    XdmCatalogEnum removeEndpointLocation(const XdmEndpointLocation_t& r, XdmAck_t& a) { return command(0x10006E1, r, a); }
    // The exchange codes the record carries go to the model beside the
    // record's image, which has no room for them.
    XdmCatalogEnum createLocalToll(const XdmLocalToll_t& r, XdmAck_t& a)
    {
        m_exchangeCodes = &r.getLocalTollExchangeCodes();
        const XdmCatalogEnum code = command(0x10006E5, r, a);
        m_exchangeCodes = nullptr;
        return code;
    }
    XdmCatalogEnum modifyLocalToll(const XdmLocalToll_t& r, XdmAck_t& a) { return command(0x10006E6, r, a); }
    XdmCatalogEnum removeLocalToll(const XdmLocalTollId_t& r, XdmAck_t& a) { return command(0x10006E8, r, a); }
    XdmCatalogEnum createLocalTollExchangeCodes(const XdmLocalTollExchangeCodes_t& r, XdmAck_t& a) { return command(0x10006EC, r, a); }
    XdmCatalogEnum modifyLocalTollExchangeCodes(const XdmLocalTollExchangeCodes_t& r, XdmAck_t& a) { return command(0x10006ED, r, a); }
    XdmCatalogEnum removeLocalTollExchangeCodes(const XdmLocalTollExchangeCodesId_t& r, XdmAck_t& a) { return command(0x10006EF, r, a); }
    XdmCatalogEnum createDomainCode(const XdmDomainCode_t& r, XdmAck_t& a) { return command(0x100058E, r, a); }
    XdmCatalogEnum modifyDomainCode(const XdmDomainCode_t& r, XdmAck_t& a) { return command(0x100058F, r, a); }
    XdmCatalogEnum removeDomainCode(const XdmDomainCodeId_t& r, XdmAck_t& a) { return command(0x1000591, r, a); }
    XdmCatalogEnum removeAccessToken(const XdmRemoveAccessToken_t& r, XdmAck_t& a) { return command(0x1000640, r, a); }
    XdmCatalogEnum queryEndpoint(const XdmQueryEndpoint_t& r, XdmCountAck_t& a) { return categoryQuery(0, r, a); }
    XdmCatalogEnum queryAlias(const XdmQueryAlias_t& r, XdmCountAck_t& a) { return categoryQuery(1, r, a); }
    XdmCatalogEnum queryEndpointContact(const XdmQueryEndpointContact_t& r, XdmCountAck_t& a) { return categoryQuery(34, r, a); }
    XdmCatalogEnum queryIpDestination(const XdmQueryDestination_t& r, XdmCountAck_t& a) { return categoryQuery(8, r, a); }
    XdmCatalogEnum queryDestination(const XdmQueryRouteDestination_t& r, XdmCountAck_t& a) { return categoryQuery(9, r, a); }
    XdmCatalogEnum queryOriginDestination(const XdmQueryOriginDestination_t& r, XdmCountAck_t& a) { return categoryQuery(31, r, a); }
    XdmCatalogEnum queryOriginRoute(const XdmQueryOriginRoute_t& r, XdmCountAck_t& a) { return categoryQuery(32, r, a); }
    XdmCatalogEnum queryTimeDestination(const XdmQueryTimeDestination_t& r, XdmCountAck_t& a) { return categoryQuery(24, r, a); }
    XdmCatalogEnum queryDaySchedule(const XdmQueryDaySchedule_t& r, XdmCountAck_t& a) { return categoryQuery(25, r, a); }
    XdmCatalogEnum queryPeriodSchedule(const XdmQueryPeriodSchedule_t& r, XdmCountAck_t& a) { return categoryQuery(26, r, a); }
    XdmCatalogEnum queryWeeklySchedule(const XdmQueryWeeklySchedule_t& r, XdmCountAck_t& a) { return categoryQuery(27, r, a); }
    XdmCatalogEnum queryRoute(const XdmQueryRouteDestination_t& r, XdmCountAck_t& a) { return categoryQuery(7, r, a); }
    XdmCatalogEnum queryDn(const XdmQueryDnCode_t& r, XdmCountAck_t& a) { return categoryQuery(10, r, a); }
    XdmCatalogEnum queryOfficeCode(const XdmQueryOfficeCode_t& r, XdmCountAck_t& a) { return categoryQuery(5, r, a); }
    XdmCatalogEnum queryHomeDn(const XdmQueryHomeDn_t& r, XdmCountAck_t& a) { return categoryQuery(6, r, a); }
    XdmCatalogEnum queryHomeDnRange(const XdmQueryHomeDnRange_t& r, XdmCountAck_t& a) { return categoryQuery(6, r, a); }
    XdmCatalogEnum queryPrefix(const XdmQueryPaCode_t& r, XdmCountAck_t& a) { return categoryQuery(11, r, a); }
    XdmCatalogEnum queryLocationCode(const XdmQueryLocationCode_t& r, XdmCountAck_t& a) { return categoryQuery(29, r, a); }
    XdmCatalogEnum queryLocationExtension(const XdmQueryLocationExtension_t& r, XdmCountAck_t& a) { return categoryQuery(30, r, a); }
    XdmCatalogEnum queryCallingLocation(const XdmQueryCallingLocation_t& r, XdmCountAck_t& a) { return categoryQuery(36, r, a); }
    XdmCatalogEnum queryClassService(const XdmQueryClassService_t& r, XdmCountAck_t& a) { return categoryQuery(12, r, a); }
    XdmCatalogEnum queryClassServiceMap(const XdmQueryClassServiceMap_t& r, XdmCountAck_t& a) { return categoryQuery(33, r, a); }
    XdmCatalogEnum queryOliCosMap(const XdmQueryOliCosMap_t& r, XdmCountAck_t& a) { return categoryQuery(37, r, a); }
    XdmCatalogEnum queryRateArea(const XdmQueryRateArea_t& r, XdmCountAck_t& a) { return categoryQuery(13, r, a); }
    XdmCatalogEnum queryIntercept(const XdmQueryIntercept_t& r, XdmCountAck_t& a) { return categoryQuery(21, r, a); }
    XdmCatalogEnum queryTreatment(const XdmQueryTreatment_t& r, XdmCountAck_t& a) { return categoryQuery(22, r, a); }
    XdmCatalogEnum querySipReason(const XdmQuerySipReason_t& r, XdmCountAck_t& a) { return categoryQuery(38, r, a); }
    XdmCatalogEnum queryOperatorEnum(const XdmQueryOperatorEnum_t& r, XdmCountAck_t& a) { return categoryQuery(41, r, a); }
    XdmCatalogEnum queryEnumServer(const XdmQueryEnumServer_t& r, XdmCountAck_t& a) { return categoryQuery(45, r, a); }
    XdmCatalogEnum queryCodeProcess(const XdmQueryCodeProcess_t& r, XdmCountAck_t& a) { return categoryQuery(43, r, a); }
    XdmCatalogEnum querySormIntercept(const XdmQuerySormIntercept_t& r, XdmCountAck_t& a) { return categoryQuery(46, r, a); }
    XdmCatalogEnum queryEndpointProvider(const XdmQueryEndpointProvider_t& r, XdmCountAck_t& a) { return categoryQuery(47, r, a); }
    XdmCatalogEnum queryEndpointLocation(const XdmQueryEndpointLocation_t& r, XdmCountAck_t& a) { return categoryQuery(48, r, a); }
    XdmCatalogEnum queryDomainCode(const XdmQueryDomainCode_t& r, XdmCountAck_t& a) { return categoryQuery(3, r, a); }
    XdmCatalogEnum queryAccessToken(const XdmQueryAccessToken_t& r, XdmCountAck_t& a) { return categoryQuery(28, r, a); }
    // The registration and token commands travel in their tagged form.
    XdmCatalogEnum registerEndpointContact(XdmRegisterContactRequest_t& request, XdmRegisterContactAck_t& ack);
    XdmCatalogEnum createAccessToken(XdmAccessToken_t& request, XdmAccessTokenAck_t& ack);
    // The first (query type 3) or next record of the last query; null when
    // none is left or no model holds a result.
    XdmBase_t* getObject(const int32_t& queryType);

    // Typed result iterators: the first (query type 3) or next record of the
    // last query as its record type (null when none is left or the current
    // model holds other records), converted to management values unless the
    // query wrote its result to a file. The reference forms also fill the
    // reference record through the model (how many objects refer to this
    // one) and end the read transaction; the calling-location form does not
    // end it; the route form only clears the reference record.
    enum eReference
    {
        REFERENCE_COMMIT,
        REFERENCE_COUNT,
        REFERENCE_CLEAR,
    };
    template <typename R>
    R* record(const int32_t& queryType, bool convert)
    {
        R* found = dynamic_cast<R*>(getObject(queryType));
        if (found != nullptr && convert && m_model->lengthFile() == 0)
            found->guiConvert();
        return found;
    }
    template <typename R, typename Ref>
    R* referenced(const int32_t& queryType, bool convert, Ref& reference, eReference mode)
    {
        R* found = record<R>(queryType, convert);
        if (mode == REFERENCE_CLEAR)
        {
            reference.clear();
            return found;
        }
        if (found != nullptr)
        {
            m_model->countReferences(m_platform, m_database, found, &reference);
            if (mode == REFERENCE_COMMIT)
                (void)m_database.commit(m_platform, XDM_CAT_SUCCESS);
        }
        return found;
    }
    XdmEndpoint_t* getEndpoint(const int32_t& queryType) { return record<XdmEndpoint_t>(queryType, true); }
    XdmEndpoint_t* getEndpoint(const int32_t& queryType, XdmEndpointRef_t& reference)
    {
        return referenced<XdmEndpoint_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmAlias_t* getAlias(const int32_t& queryType) { return record<XdmAlias_t>(queryType, true); }
    XdmEndpointContact_t* getEndpointContact(const int32_t& queryType) { return record<XdmEndpointContact_t>(queryType, true); }
    XdmDestination_t* getIpDestination(const int32_t& queryType) { return record<XdmDestination_t>(queryType, true); }
    XdmGenericDestination_t* getDestination(const int32_t& queryType) { return record<XdmGenericDestination_t>(queryType, true); }
    XdmGenericDestination_t* getDestination(const int32_t& queryType, XdmGenericDestinationRef_t& reference)
    {
        return referenced<XdmGenericDestination_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmOriginDestination_t* getOriginDestination(const int32_t& queryType) { return record<XdmOriginDestination_t>(queryType, true); }
    XdmOriginDestination_t* getOriginDestination(const int32_t& queryType, XdmOriginDestinationRef_t& reference)
    {
        return referenced<XdmOriginDestination_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmOriginRoute_t* getOriginRoute(const int32_t& queryType) { return record<XdmOriginRoute_t>(queryType, true); }
    XdmTimeDestination_t* getTimeDestination(const int32_t& queryType) { return record<XdmTimeDestination_t>(queryType, false); }
    XdmTimeDestination_t* getTimeDestination(const int32_t& queryType, XdmTimeDestinationRef_t& reference)
    {
        return referenced<XdmTimeDestination_t>(queryType, false, reference, REFERENCE_COMMIT);
    }
    XdmDaySchedule_t* getDaySchedule(const int32_t& queryType) { return record<XdmDaySchedule_t>(queryType, true); }
    XdmDaySchedule_t* getDaySchedule(const int32_t& queryType, XdmDayScheduleRef_t& reference)
    {
        return referenced<XdmDaySchedule_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmPeriodSchedule_t* getPeriodSchedule(const int32_t& queryType) { return record<XdmPeriodSchedule_t>(queryType, true); }
    XdmWeeklySchedule_t* getWeeklySchedule(const int32_t& queryType) { return record<XdmWeeklySchedule_t>(queryType, true); }
    XdmRouteDestination_t* getRoute(const int32_t& queryType) { return record<XdmRouteDestination_t>(queryType, true); }
    XdmRouteDestination_t* getRoute(const int32_t& queryType, XdmRouteDestinationRef_t& reference)
    {
        return referenced<XdmRouteDestination_t>(queryType, true, reference, REFERENCE_CLEAR);
    }
    XdmDnCode_t* getDn(const int32_t& queryType) { return record<XdmDnCode_t>(queryType, true); }
    XdmOfficeCode_t* getOfficeCode(const int32_t& queryType) { return record<XdmOfficeCode_t>(queryType, true); }
    XdmOfficeCode_t* getOfficeCode(const int32_t& queryType, XdmOfficeCodeRef_t& reference)
    {
        return referenced<XdmOfficeCode_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmHomeDn_t* getHomeDn(const int32_t& queryType) { return record<XdmHomeDn_t>(queryType, true); }
    // The range list of the last home DN range query: the first range
    // (query type 3) or the next one, unconverted; null when none is left
    // or the current model is not a home DN model.
    XdmHomeDnRange_t* getHomeDnRange(int32_t queryType);
    XdmPaCode_t* getPrefix(const int32_t& queryType) { return record<XdmPaCode_t>(queryType, true); }
    XdmLocationCode_t* getLocationCode(const int32_t& queryType) { return record<XdmLocationCode_t>(queryType, true); }
    XdmLocationCode_t* getLocationCode(const int32_t& queryType, XdmLocationCodeRef_t& reference)
    {
        return referenced<XdmLocationCode_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmLocationExtension_t* getLocationExtension(const int32_t& queryType) { return record<XdmLocationExtension_t>(queryType, true); }
    XdmCallingLocation_t* getCallingLocation(const int32_t& queryType) { return record<XdmCallingLocation_t>(queryType, true); }
    XdmCallingLocation_t* getCallingLocation(const int32_t& queryType, XdmCallingLocationRef_t& reference)
    {
        return referenced<XdmCallingLocation_t>(queryType, true, reference, REFERENCE_COUNT);
    }
    XdmClassService_t* getClassService(const int32_t& queryType) { return record<XdmClassService_t>(queryType, true); }
    XdmClassService_t* getClassService(const int32_t& queryType, XdmClassServiceRef_t& reference)
    {
        return referenced<XdmClassService_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmClassServiceMap_t* getClassServiceMap(const int32_t& queryType) { return record<XdmClassServiceMap_t>(queryType, true); }
    XdmOliCosMap_t* getOliCosMap(const int32_t& queryType) { return record<XdmOliCosMap_t>(queryType, true); }
    XdmRateArea_t* getRateArea(const int32_t& queryType) { return record<XdmRateArea_t>(queryType, true); }
    XdmRateArea_t* getRateArea(const int32_t& queryType, XdmRateAreaRef_t& reference)
    {
        return referenced<XdmRateArea_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmIntercept_t* getIntercept(const int32_t& queryType) { return record<XdmIntercept_t>(queryType, true); }
    XdmIntercept_t* getIntercept(const int32_t& queryType, XdmInterceptRef_t& reference)
    {
        return referenced<XdmIntercept_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmTreatment_t* getTreatment(const int32_t& queryType) { return record<XdmTreatment_t>(queryType, true); }
    XdmSipReason_t* getSipReason(const int32_t& queryType) { return record<XdmSipReason_t>(queryType, true); }
    XdmSipReason_t* getSipReason(const int32_t& queryType, XdmSipReasonRef_t& reference)
    {
        return referenced<XdmSipReason_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmOperatorEnum_t* getOperatorEnum(const int32_t& queryType) { return record<XdmOperatorEnum_t>(queryType, false); }
    XdmOperatorEnum_t* getOperatorEnum(const int32_t& queryType, XdmOperatorEnumRef_t& reference)
    {
        return referenced<XdmOperatorEnum_t>(queryType, false, reference, REFERENCE_COMMIT);
    }
    XdmEnumServer_t* getEnumServer(const int32_t& queryType) { return record<XdmEnumServer_t>(queryType, true); }
    XdmEnumServer_t* getEnumServer(const int32_t& queryType, XdmEnumServerRef_t& reference)
    {
        return referenced<XdmEnumServer_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmConfigureCodeProcess_t* getCodeProcess(const int32_t& queryType) { return record<XdmConfigureCodeProcess_t>(queryType, true); }
    XdmConfigureCodeProcess_t* getCodeProcess(const int32_t& queryType, XdmCodeProcessRef_t& reference)
    {
        return referenced<XdmConfigureCodeProcess_t>(queryType, true, reference, REFERENCE_COMMIT);
    }
    XdmSormIntercept_t* getSormIntercept(const int32_t& queryType) { return record<XdmSormIntercept_t>(queryType, false); }
    XdmEndpointProvider_t* getEndpointProvider(const int32_t& queryType) { return record<XdmEndpointProvider_t>(queryType, false); }
    XdmEndpointLocation_t* getEndpointLocation(const int32_t& queryType) { return record<XdmEndpointLocation_t>(queryType, false); }
    XdmDomainCode_t* getDomainCode(const int32_t& queryType) { return record<XdmDomainCode_t>(queryType, true); }
    XdmAccessToken_t* getAccessToken(const int32_t& queryType) { return record<XdmAccessToken_t>(queryType, true); }

    // Operations of getSipReason.
    static constexpr int OP_NEXT = 2;
    static constexpr int OP_FIRST = 3;

    // Runs the SIP reason model's query (an empty query record: every
    // reason, in reason-id order) over the node database: 0 on success with
    // the match count in the ack's qualifier, else non-zero (the reply is
    // then empty).
    int querySipReason(const XdmQuerySipReason_t& query, XdmAck_t& ack);
    // The first (OP_FIRST) or next (OP_NEXT) record of the last query's
    // reply; null after the last one or for another operation.
    const XdmSipReason_t* getSipReason(int operation, XdmSipReason_t* out);
    // Releases the result of the last call (the current model and the
    // SIP-reason reply): 0.
    int clearReply();


    // The modify commands of the contact and endpoint models (0x100067D,
    // 0x100057A) with the record's image; the command's result. A contact
    // named only by an address of record, host and port (no contact or
    // endpoint id) is the contact at that host and port of the endpoint whose
    // alias the address of record is ("sip:" or "sips:" left off; user@host,
    // else its user).
    int modifyEndpointContact(const XdmEndpointContact_t& contact, XdmAck_t& ack);
    int modifyEndpoint(const XdmEndpoint_t& endpoint, XdmAck_t& ack);

private:
    XdmCatalogEnum fail(XdmBaseAck_t* reply, int32_t replyLength, XdmCatalogEnum code) const;
    // A registration's acknowledgement (320 bytes) as the command's model
    // fills it; false for any other reply, or when the model filled none.
    bool registrationReply(XdmBaseAck_t* reply, int32_t replyLength, XdmCatalogEnum code);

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
    // The exchange codes of the local toll create being run, else null.
    const tXdmExchangeCodesList* m_exchangeCodes = nullptr;
    std::vector<XdmSipReason_t> m_reply;
    std::size_t m_next = 0;
};
