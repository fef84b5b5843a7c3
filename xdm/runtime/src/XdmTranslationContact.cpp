// The translation server's contact changes (translation data, contact table,
// associated endpoints), device look-ups, registration state, the
// database-update queue and its contact-id counter, and the access tokens
// and feature map.
#include "XdmTranslationServer.h"

#include "OpLog.h"
#include "ShmAccessTokenTbl.h"
#include "ShmAssocEpTbl.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecord.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmKeywords.h"
#include "XdmPlatform.h"
#include "XdmProfileServer.h"
#include "XdmServerTrace.h"
#include "XlaStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kCtcCreated = static_cast<XdmCatalogEnum>(85);
constexpr XdmCatalogEnum kCtcDeviceCreating = static_cast<XdmCatalogEnum>(86);
constexpr XdmCatalogEnum kCtcNotCreated = static_cast<XdmCatalogEnum>(96);
constexpr XdmCatalogEnum kCtcModified = static_cast<XdmCatalogEnum>(107);
constexpr XdmCatalogEnum kCtcNotModified = static_cast<XdmCatalogEnum>(116);
constexpr XdmCatalogEnum kCtcRemoved = static_cast<XdmCatalogEnum>(125);
constexpr XdmCatalogEnum kCtcDeviceRemoved = static_cast<XdmCatalogEnum>(126);
constexpr XdmCatalogEnum kCtcNotRemoved = static_cast<XdmCatalogEnum>(136);
constexpr XdmCatalogEnum kCtcSharedTableFailed = static_cast<XdmCatalogEnum>(1088);
constexpr XdmCatalogEnum kCtcModifyingData = static_cast<XdmCatalogEnum>(1201);
constexpr XdmCatalogEnum kCtcModifyingPath = static_cast<XdmCatalogEnum>(1202);
constexpr XdmCatalogEnum kCtcModifyingFlags = static_cast<XdmCatalogEnum>(1203);
constexpr XdmCatalogEnum kCtcFeatureMapWritten = static_cast<XdmCatalogEnum>(86);
constexpr XdmCatalogEnum kCtcFeatureMapFailed = static_cast<XdmCatalogEnum>(97);
constexpr const char* kContactName = "endpoint contact";
constexpr const char* kDeviceName = "device host";
constexpr const char* kTokenName = "access token";
constexpr XlaTblReturnCode kNotFound = 1;

// A request's text field: at most N - 1 characters of the text (none for
// null), the rest of the field left as it was (zero).
template <std::size_t N>
void putField(char (&field)[N], const char* text)
{
    const std::size_t n = text != nullptr ? ::strnlen(text, N - 1) : 0;
    std::memcpy(field, text != nullptr ? text : "", n);
    field[n] = '\0';
}

// "SHM Inconsystency detected: ..." to the operator log.
template <typename... T>
void reportInconsistency(int line, const char* format, T... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    OpLogReport("src/XdmTranslationServer", line, 15, 1, 0x350032, "SHM Inconsystency detected: %s", text);
}

// A flow line of the contact changes as the catalogue's free text (entry
// 1193): the text is made only when the line is written.
template <typename... T>
void traceText(const char* function, int line, const char* format, T... values)
{
    if (!XdmTracing::isActive(XDM_LEVEL_FLOW))
        return;
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    XdmTracing::trace(function, line, XDM_LEVEL_FLOW, XDM_CAT_TEXT, text);
}

ShmContact shmContact(int endpointId, const XLA::TblContact& contact, int timeToLive)
{
    ShmContact c;
    c.m_contactId = contact.m_bindingId;
    c.m_endpointId = endpointId;
    c.m_timeToLive = timeToLive;
    c.m_expirationTime = contact.m_expiration;
    return c;
}

// The contact table after a change of the time to live: below 1 the entry
// leaves it, else it takes the new values (recorded in the command's undo).
void updateContactTable(cXdmShmUndo& undo, int endpointId, const XLA::TblContact& contact, int timeToLive,
                        int previousAssociatedId)
{
    const char* fn = "XdmTranslationServer::modifyEndpointContact";
    const ShmContact c = shmContact(endpointId, contact, timeToLive);
    traceText(fn, __LINE__, "modifying contact(%d) timeToLive(%d) expiration time(%d)", c.m_contactId,
              c.m_timeToLive, c.m_expirationTime);
    if (timeToLive < 1)
    {
        if (!undo.removeContact(c.m_contactId, endpointId))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcSharedTableFailed, endpointId, contact.m_host,
                              static_cast<int>(contact.m_port));
            reportInconsistency(__LINE__, "failed to remove contact ID = %d, EPID = %d, %s:%d", c.m_contactId,
                                endpointId, contact.m_host, static_cast<int>(contact.m_port));
        }
    }
    else if (!undo.modifyContact(c.m_contactId, c))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcSharedTableFailed, endpointId, contact.m_host,
                          static_cast<int>(contact.m_port));
        reportInconsistency(__LINE__, "failed to modify contact ID = %d, EPID = %d, %s:%d", c.m_contactId, endpointId,
                            contact.m_host, static_cast<int>(contact.m_port));
    }
    traceText(fn, __LINE__, "Old Assoc EpId= %d, New Assoc EpId= %d", previousAssociatedId, contact.m_associatedEpId);
}

// A pair that did not leave (removed) or reach its associated endpoint.
void traceAssoc(bool removed, int assocId, int endpointId, int contactId)
{
    traceText("XdmTranslationServer::modifyEndpointContact", __LINE__,
              removed ? "Failed to remove contact from AssocEpTbl (AsocEpId=%d, EpId=%d, CtcId=%d)"
                      : "Failed to add contact to AssocEpTbl (AsocEpId=%d, EpId=%d, CtcId=%d)",
              assocId, endpointId, contactId);
}

ShmAccessToken shmToken(const XLA::XlaTblAccessToken& row)
{
    ShmAccessToken token;
    token.m_issueTime = row.m_issueTime;
    token.setToken(row.m_token);  // the digest: at most 64 characters, terminated
    token.m_owner = row.m_ons;
    return token;
}
} // namespace

XdmCatalogEnum XdmTranslationServer::createEndpointContact(XdmPlatform& /*platform*/, int endpointId,
                                                           XLA::TblContact& contact, const XLA::XlaDevice& device,
                                                           short /*unused*/, int timeToLive)
{
    const char* fn = "XdmTranslationServer::createEndpointContact";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcDeviceCreating, kDeviceName, device.m_host);
    if (contact.m_bindingId != 0)
    {
        const XlaTblReturnCode code = XLA::XlaZoneTblModifier::addContact(static_cast<uint32_t>(endpointId), contact);
        if (code != 0)
        {
            const XdmCatalogEnum mapped = interpretResponse(kContactName, XDM_CAT_TRANSLATION_CREATE_FAILED, code);
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcNotCreated, kContactName, contact.m_bindingId);
            return mapped;
        }
        if (timeToLive > 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> adding contact(%d) timeToLive(%d)", fn, __LINE__,
                             contact.m_bindingId, timeToLive);
            if (!m_shmUndo.addContact(shmContact(endpointId, contact, timeToLive)))
            {
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcSharedTableFailed, endpointId, contact.m_host,
                                  static_cast<int>(contact.m_port));
                reportInconsistency(__LINE__, "failed to add contact ID = %d, EPID = %d, %s:%d", contact.m_bindingId,
                                    endpointId, contact.m_host, static_cast<int>(contact.m_port));
            }
            if (contact.m_associatedEpId != 0 &&
                !addEndpointContact(contact.m_associatedEpId, endpointId, contact.m_bindingId))
            {
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcSharedTableFailed, endpointId, contact.m_host,
                                  static_cast<int>(contact.m_port));
                reportInconsistency(__LINE__, "failed to add associated EPID = %d to contact ID = %d",
                                    contact.m_associatedEpId, contact.m_bindingId);
            }
        }
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcCreated, kContactName, contact.m_bindingId);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::modifyEndpointContact(XdmPlatform& /*platform*/, int endpointId,
                                                           XLA::TblContact& contact, bool connectionPath,
                                                           int timeToLive, int previousAssociatedId)
{
    const char* fn = "XdmTranslationServer::modifyEndpointContact";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, connectionPath ? kCtcModifyingPath : kCtcModifyingData);
    const XLA::XlaEPContactUpdtFlag flags =
        XLA::XLA_CONTACT_UPDT_DATA | (connectionPath ? XLA::XLA_CONTACT_UPDT_CONN_PATH : 0u);
    const XlaTblReturnCode code =
        XLA::XlaZoneTblModifier::updateContact(static_cast<uint32_t>(endpointId), contact, flags);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse(kContactName, XDM_CAT_TRANSLATION_MODIFY_FAILED, code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcNotModified, kContactName, contact.m_bindingId);
        return mapped;
    }
    updateContactTable(m_shmUndo, endpointId, contact, timeToLive, previousAssociatedId);
    const int current = contact.m_associatedEpId;
    if (previousAssociatedId != 0)
    {
        if (!removeEndpointContact(previousAssociatedId, endpointId, contact.m_bindingId))
            traceAssoc(true, previousAssociatedId, endpointId, contact.m_bindingId);
        if (current != 0 && !addEndpointContact(current, endpointId, contact.m_bindingId))
            traceAssoc(false, current, endpointId, contact.m_bindingId);
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcModified, kContactName, contact.m_bindingId);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::modifyEndpointContact(XdmPlatform& /*platform*/, int endpointId,
                                                           XLA::TblContact& contact, bool connectionPath, bool uuid,
                                                           int timeToLive, int previousAssociatedId)
{
    const char* fn = "XdmTranslationServer::modifyEndpointContact";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    const XLA::XlaEPContactUpdtFlag flags = XLA::XLA_CONTACT_UPDT_DATA |
                                            (connectionPath ? XLA::XLA_CONTACT_UPDT_CONN_PATH : 0u) |
                                            (uuid ? XLA::XLA_CONTACT_UPDT_UUID : 0u);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> update: ConnectionPath= %d, Uuid= %d (updtFlag=%d)", fn, __LINE__,
                     connectionPath ? 1 : 0, uuid ? 1 : 0, static_cast<int>(flags));
    const XlaTblReturnCode code =
        XLA::XlaZoneTblModifier::updateContact(static_cast<uint32_t>(endpointId), contact, flags);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse(kContactName, XDM_CAT_TRANSLATION_MODIFY_FAILED, code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcNotModified, kContactName, contact.m_bindingId);
        return mapped;
    }
    updateContactTable(m_shmUndo, endpointId, contact, timeToLive, previousAssociatedId);
    const int previous = previousAssociatedId;
    const int current = contact.m_associatedEpId;
    const int id = contact.m_bindingId;
    if (previous != 0 && current == 0)
    {
        if (!removeEndpointContact(previous, endpointId, id))
            traceAssoc(true, previous, endpointId, id);
    }
    else if (previous != 0 && current != previous)
    {
        const bool removed = removeEndpointContact(previous, endpointId, id);
        const bool added = addEndpointContact(current, endpointId, id);
        if (!removed || !added)
            traceText(fn, __LINE__,
                      "Failed to modify contact from AssocEpTbl (AsocEpId=%d, EpId=%d, CtcId=%d) to"
                      " (AsocEpId=%d, EpId=%d, CtcId=%d)",
                      previous, endpointId, id, current, endpointId, id);
    }
    else if (previous == 0 && current != 0 && !addEndpointContact(current, endpointId, id))
        traceAssoc(false, current, endpointId, id);
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcModified, kContactName, id);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& /*platform*/, int endpointId, XLA::TblContact& contact,
                                            XLA::XlaEPContactUpdtFlag flags)
{
    const char* fn = "XdmTranslationServer::modify";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcModifyingFlags, endpointId, contact.m_bindingId);
    const XlaTblReturnCode code =
        XLA::XlaZoneTblModifier::updateContact(static_cast<uint32_t>(endpointId), contact, flags);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse(kContactName, XDM_CAT_TRANSLATION_MODIFY_FAILED, code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcNotModified, kContactName, contact.m_bindingId);
        return mapped;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::removeEndpointContact(XdmPlatform& /*platform*/, int endpointId,
                                                           XLA::TblContact& contact, const XLA::XlaDevice& device,
                                                           short /*unused*/)
{
    const char* fn = "XdmTranslationServer::removeEndpointContact";
    if (!m_translationActive || contact.m_bindingId == 0)
        return XDM_CAT_SUCCESS;
    const XlaTblReturnCode code =
        XLA::XlaZoneTblModifier::removeContact(static_cast<uint32_t>(endpointId), contact.m_bindingId);
    // An expiring contact leaves the shared tables when it left the
    // translation data or was not there; one the translation data kept
    // (another refusal) keeps its entries, so that it still expires.
    if (contact.m_expiration > 0 && (code == 0 || code == kNotFound))
    {
        if (!m_shmUndo.removeContact(contact.m_bindingId, endpointId))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcSharedTableFailed, endpointId, contact.m_host,
                              static_cast<int>(contact.m_port));
            reportInconsistency(__LINE__, "failed to remove contact ID = %d, EPID = %d, %s:%d", contact.m_bindingId,
                                endpointId, contact.m_host, static_cast<int>(contact.m_port));
        }
        if (contact.m_associatedEpId != 0 &&
            !removeEndpointContact(contact.m_associatedEpId, endpointId, contact.m_bindingId))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcSharedTableFailed, endpointId, contact.m_host,
                              static_cast<int>(contact.m_port));
            reportInconsistency(__LINE__, "failed to remove associated EPID = %d from contact ID = %d",
                                contact.m_associatedEpId, contact.m_bindingId);
        }
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (code != 0)
    {
        interpretResponse(code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcNotRemoved, kContactName, contact.m_bindingId);
        result = XDM_CAT_TRANSLATION_REMOVE_FAILED;
    }
    else
    {
        if (!m_successTrace)
            return XDM_CAT_SUCCESS;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcRemoved, kContactName, contact.m_bindingId);
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcDeviceRemoved, kDeviceName, device.m_host);
    return result;
}

bool XdmTranslationServer::addEndpointContact(int associatedId, int endpointId, int contactId) const
{
    return m_shmUndo.addEpContact(associatedId, endpointId, contactId);
}

bool XdmTranslationServer::removeEndpointContact(int associatedId, int endpointId, int contactId) const
{
    return m_shmUndo.removeEpContact(associatedId, endpointId, contactId);
}

bool XdmTranslationServer::getAssociatedContacts(int associatedId, std::vector<ShmAssocContacts>& contacts) const
{
    return ShmAssocEpTblModifier::getAssocEpList(associatedId, contacts);
}

XdmCatalogEnum XdmTranslationServer::getDeviceContactCount(const char* address, int port, int& count) const
{
    const char* fn = "XdmTranslationServer::getDeviceContactCount";
    count = 0;
    try
    {
        XLA::XlaContactDeviceInfoRequestMsg request;
        putField(request.m_requester, "XdmContactBase");
        putField(request.m_host, address);
        request.m_port = static_cast<uint16_t>(port);
        XLA::XlaContactDeviceInfoReplyMsg& reply = XLA::xlaThreadContactReply();
        reply.m_returnCode = XLA::XLA_RC_ERROR;
        reply.m_numContacts = 0;
        // Counted before a new contact is added: mostly a device with none.
        XLA::xlaGetDeviceContactsIfAny(request, reply);
        if (reply.m_returnCode != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> No contacts on device address= %s:%d", fn, __LINE__,
                             request.m_host, port);
            return XDM_CAT_SUCCESS;
        }
        count = reply.m_numContacts;
        return XDM_CAT_SUCCESS;
    }
    catch (const std::exception& e)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Exception %s on device address= %s:%d", fn, __LINE__, e.what(),
                         address != nullptr ? address : "", port);
        return XDM_CAT_DEVICE_CONTACTS_FAILED;
    }
}

bool XdmTranslationServer::isDeviceRegistered(const char* address, int port) const
{
    int count = 0;
    return getDeviceContactCount(address, port, count) == XDM_CAT_SUCCESS && count > 0;
}

XdmCatalogEnum XdmTranslationServer::isDeviceContactKeyset(const char* address, int port, bool& keyset) const
{
    const char* fn = "XdmTranslationServer::isDeviceContactKeyset";
    XLA::XlaContactDeviceInfoRequestMsg request;
    putField(request.m_host, address);
    request.m_port = static_cast<uint16_t>(port);
    XLA::XlaContactDeviceInfoReplyMsg& reply = XLA::xlaThreadContactReply();
    reply.m_returnCode = XLA::XLA_RC_ERROR;
    reply.m_numContacts = 0;
    XLA::xlaGetDeviceContacts(request, reply);
    if (reply.m_returnCode != 0 || reply.m_numContacts <= 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> No contacts on device address= %s:%d", fn, __LINE__,
                         request.m_host, port);
        return XDM_CAT_DEVICE_CONTACTS_FAILED;
    }
    keyset = reply.m_contacts[0].m_type != 0;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::updateRegistrationState(int subscriberIndex, XLA::XlaContactAttr attributes,
                                                             bool registered, bool startUp, bool sync,
                                                             int primaryEndpointIndex, bool contactRegistered,
                                                             XdmUserApplicationTypeEnum application) const
{
    const char* fn = "XdmTranslationServer::updateRegistrationState";
    traceText(fn, __LINE__,
              "Sub Index= %d, Registered= %s, Startup= %s, Sync= %s, Primary Endpoint Index= %d,"
              " contactIsRegistered= %s",
              subscriberIndex, registered ? "true" : "false", startUp ? "true" : "false", sync ? "true" : "false",
              primaryEndpointIndex, contactRegistered ? "true" : "false");
    if (m_profileServer == nullptr)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_NO_PROFILE_SERVER);
        return XDM_CAT_NO_PROFILE_SERVER;
    }
    return m_profileServer->updateRegistrationState(subscriberIndex, primaryEndpointIndex,
                                                    static_cast<int32_t>(attributes), registered, startUp, sync,
                                                    contactRegistered, application);
}

bool XdmTranslationServer::queueTransaction(ShmDbUpdateRecordTransaction& transaction, bool synchronised) const
{
    traceText("XdmTranslationServer::queueTransaction", __LINE__,
              "addContact= %d,modifyContact= %d, removeContact= %d, updateEndpoint= %d", transaction.addContactCount,
              transaction.modifyContactCount, transaction.removeContactCount, transaction.updateEndpointCount);
    if (!XLA::xlaGroupIsOpen())
        return ShmDbUpdateRecordTblModifier::addTransaction(transaction, synchronised);
    if (transaction.addContactCount + transaction.modifyContactCount + transaction.removeContactCount +
            transaction.updateEndpointCount <=
        0)
        return false;
    auto held = std::make_unique<ShmDbUpdateRecordTransaction>();
    std::swap(held->addContactCount, transaction.addContactCount);
    std::swap(held->addContactList, transaction.addContactList);
    std::swap(held->modifyContactCount, transaction.modifyContactCount);
    std::swap(held->modifyContactList, transaction.modifyContactList);
    std::swap(held->removeContactCount, transaction.removeContactCount);
    std::swap(held->removeContactList, transaction.removeContactList);
    std::swap(held->updateEndpointCount, transaction.updateEndpointCount);
    std::swap(held->updateEndpointList, transaction.updateEndpointList);
    m_heldRecords += ShmDbUpdateRecordTblModifier::recordsOf(*held);
    m_heldTransactions.push_back(std::move(held));
    m_heldSynchronised.push_back(synchronised);
    return true;
}

bool XdmTranslationServer::queueHasRoom(int records) const
{
    const bool grouped = XLA::xlaGroupIsOpen();
    const int wanted = records + (grouped ? m_heldRecords : 0);
    if (grouped && wanted <= m_roomFound)
        return true;
    if (grouped && m_roomFound > 0 && ShmDbUpdateRecordTblModifier::hasRoomFor(std::max(wanted, 2 * m_roomFound)))
    {
        m_roomFound = std::max(wanted, 2 * m_roomFound);
        return true;
    }
    if (ShmDbUpdateRecordTblModifier::hasRoomFor(wanted))
    {
        if (grouped)
            m_roomFound = wanted;
        return true;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> The database-update queue cannot take %d more records",
                     "XdmTranslationServer::queueHasRoom", __LINE__, wanted);
    return false;
}

void XdmTranslationServer::setNextEndpointContactId(int id) const { ShmDbUpdateRecordTblModifier::setNextEndpointContactId(id); }

int XdmTranslationServer::getNextEndpointContactId() const
{
    return ShmDbUpdateRecordTblModifier::getNextEndpointContactId();
}

int XdmTranslationServer::getTotalQueueRecords() const { return ShmDbUpdateRecordTblModifier::count(); }

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblAccessToken& token)
{
    const char* fn = "XdmTranslationServer::create";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::addAccessToken(token);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse(kTokenName, XDM_CAT_TRANSLATION_CREATE_FAILED, code);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to create %s {ons=%d,uuid=%s} in XLA", fn, __LINE__,
                         kTokenName, token.m_ons, token.m_uuid);
        return mapped;
    }
    // Translation data and shared table hold the token together or not at
    // all: a refusal of the shared table takes the translation row back.
    if (!m_shmUndo.addTokenDigest(shmToken(token)))
    {
        (void)XLA::XlaZoneTblModifier::removeAccessToken(token);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to create %s {ons=%d,uuid=%s} in XLA", fn, __LINE__,
                         kTokenName, token.m_ons, token.m_uuid);
        return XDM_CAT_TRANSLATION_CREATE_FAILED;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Created %s {ons=%d,uuid=%s} in XLA", fn, __LINE__, kTokenName,
                     token.m_ons, token.m_uuid);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblAccessToken& token,
                                            XLA::XlaAccessTokenUpdtFlag flags)
{
    const char* fn = "XdmTranslationServer::modify";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::updateAccessToken(token, flags);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse(kTokenName, XDM_CAT_TRANSLATION_MODIFY_FAILED, code);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Did not modify %s {ons=%d,uuid=%s} in XLA", fn, __LINE__,
                         kTokenName, token.m_ons, token.m_uuid);
        return mapped;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Modified %s {ons=%d,uuid=%s} in XLA", fn, __LINE__, kTokenName,
                     token.m_ons, token.m_uuid);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblAccessToken& token, bool all)
{
    const char* fn = "XdmTranslationServer::remove";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    try
    {
        platform.addTranslationAccessCount(1);
        const XlaTblReturnCode code = all ? XLA::XlaZoneTblModifier::removeAccessTokenAll(token)
                                          : XLA::XlaZoneTblModifier::removeAccessToken(token);
        if (code != 0)
        {
            const XdmCatalogEnum mapped = interpretResponse(kTokenName, XDM_CAT_TRANSLATION_REMOVE_FAILED, code);
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Did not remove %s {ons=%d,uuid=%s}", fn, __LINE__, kTokenName,
                             token.m_ons, token.m_uuid);
            return mapped;
        }
        if (all)
            (void)m_shmUndo.removeAllTokens();
        else
            (void)m_shmUndo.removeTokenDigest(shmToken(token));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Removed %s {ons=%d,uuid=%s}", fn, __LINE__, kTokenName, token.m_ons,
                         token.m_uuid);
        return XDM_CAT_SUCCESS;
    }
    catch (...)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Unknown exception when removing %s {ons=%d,uuid=%s}", fn, __LINE__,
                         kTokenName, token.m_ons, token.m_uuid);
        return XDM_CAT_TRANSLATION_REMOVE_FAILED;
    }
}

XdmCatalogEnum XdmTranslationServer::loadFeaturesMap(XdmPlatform& /*platform*/,
                                                     const std::map<uint32_t, bool>& features)
{
    const char* fn = "XdmTranslationServer::loadFeaturesMap";
    // Like every table change, nothing is written while translation is off.
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::loadFeaturesMap(features);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse("Feature Map", XDM_CAT_TRANSLATION_CREATE_FAILED, code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCtcFeatureMapFailed, "Feature Map");
        return mapped;
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCtcFeatureMapWritten, "Feature Map");
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
