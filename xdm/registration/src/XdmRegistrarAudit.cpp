// The registrar's registration audit (expired dynamic registrations found
// in the shared contact table and removed, or their endpoints audited) and
// the audit requests it sends to the presence manager.
#include "XdmDynamicContactRegModel.h"

#include "OpRtt.h"
#include "OpTime.h"
#include "PrmSipMsg.h"
#include "ShmContactTbl.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmHandlerBase.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kRaText = static_cast<XdmCatalogEnum>(1193);
constexpr XdmCatalogEnum kRaLevelLimit = static_cast<XdmCatalogEnum>(1093);
constexpr XdmCatalogEnum kRaAuditStart = static_cast<XdmCatalogEnum>(1094);
// Bit in an endpoint's m_attributes3. Such an endpoint is sent no audit request, and its expired
// contacts are removed outright.
constexpr int32_t kRaAttr3NoAudit = 0x800000;
// The registrar's overload code, and the queue records an expiry gives at
// least (the removal, its endpoint's update, the end record): asked for
// before it changes anything, its exact records before it is kept.
constexpr XdmCatalogEnum kRaOverload = static_cast<XdmCatalogEnum>(405);
constexpr int kRaQueueBaseRecords = 3;

// A time of the node's clock as local date and time text.
std::string raTimeText(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "?";
    if (::localtime_r(&t, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
} // namespace

// Sends the audit request already placed in m_auditRequest, so that member must be filled before
// the call. The database and translation pointers are kept but not owned; both servers must live
// as long as this object uses them.
XdmCatalogEnum XdmDynamicContactReg::set(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation)
{
    m_database = &database;
    m_translation = translation;
    return requestEndpointAudit(platform, database, translation, m_auditRequest);
}

// One audit pass: it walks the shared expiry list, collects what is overdue, hands that to
// processRegistrationAudit and then sees to the timer. When the process is not primary or the
// audit is switched off, nothing is removed and the result is success.
XdmCatalogEnum XdmDynamicContactReg::registrationAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation,
                                                       const XdmConfiguration& configuration, int& unregistered,
                                                       VytTmTimerId& timerId)
{
    const char* fn = "XdmDynamicContactReg::registrationAudit";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    unregistered = 0;
    m_database = &database;
    m_translation = translation;
    // Has to come before any setting is read, since constructing or clearing a registrar object
    // puts the class-wide defaults back.
    setConfiguration(configuration);
    const int32_t auditTime = static_cast<int32_t>(wibTime());
    if (!platform.isPrimary())
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRaText, "Process is NOT primary");
    else
    {
        const int level = getOverloadLevel(platform);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRaLevelLimit, m_overloadLevel[level]);
        if (m_processAuditFlag)
        {
            setTranslationServer(translation);
            setCommandType(XDM_COMMAND_REMOVE);
            setSubCommand(XDM_COMMAND_REMOVE);
            setMessageType(XDM_MSG_REMOVE_COMMAND);
            // processRegistrationAudit measures all contacts against this one time, so it must be
            // set before that call; a long pass then judges its last contact as it did its first.
            m_auditExpirationTime = auditTime;
            const int32_t limit = m_maximumUnregisterCount[level];
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRaAuditStart, limit, m_expireInterval[level]);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Expires: %d, Expiration time: %s, Registration grace period: %d seconds",
                             fn, __LINE__, m_expireInterval[level], raTimeText(auditTime).c_str(),
                             m_registerExpireDelay);
            std::vector<XdmEndpointContact_t> expired;
            std::vector<int32_t> missing;
            int32_t handled = 0;
            ShmContact entry;
            const std::clock_t started = std::clock();
            // With a limit of 0, the default at overload level 2, the table is not even opened for
            // the walk.
            if (limit > 0 && ShmContactTblModifier::getFirst(entry))
                do
                {
                    // With an audit time of 10000 and a delay of 600, an entry that expired at
                    // 9400 is skipped and one from 9399 is taken. The 64-bit casts keep the
                    // subtraction from overflowing.
                    if (static_cast<int64_t>(entry.m_expirationTime) >=
                        static_cast<int64_t>(auditTime) - m_registerExpireDelay)
                        continue;
                    XdmEndpointContact_t contact;
                    contact.m_id = entry.m_contactId;
                    contact.m_endpointId = entry.m_endpointId;
                    // The id is compared as well, because a contact read for the endpoint is of
                    // use only if it is the very one the entry names. An entry without its contact
                    // is stale and only needs to leave the list.
                    if (retrieve(platform, contact, entry.m_endpointId, nullptr, 0, nullptr, 0, TYPE_UNASSIGNED) &&
                        contact.m_id == entry.m_contactId)
                    {
                        // The times of the expiry list replace those just read, so
                        // isContactExpired and the later decisions use the same values by which
                        // the entry was chosen.
                        contact.m_expirationTime = entry.m_expirationTime;
                        contact.m_timeToLive = entry.m_timeToLive;
                        if (!isContactExpired(platform, &contact))
                        {
                            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Skipping audit, isContactExpired = false", fn,
                                             __LINE__);
                            continue;
                        }
                        expired.push_back(contact);
                        ++handled;
                        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> associatedEndpointId=%d", fn, __LINE__,
                                         contact.m_associatedEndpointId);
                        traceThis(fn, __LINE__, contact);
                    }
                    else
                    {
                        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                                         "%s:%d> Did not find contactId = %d, epId = %d, expiration time = %d, removing "
                                         "from audit list",
                                         fn, __LINE__, entry.m_contactId, entry.m_endpointId, entry.m_expirationTime);
                        // Only noted here and removed after the loop, so this function does not
                        // change the table while it is still stepping through it.
                        missing.push_back(entry.m_contactId);
                        ++handled;
                    }
                } while (handled < limit && ShmContactTblModifier::getNext(entry));
            result = processRegistrationAudit(platform, database, translation, unregistered, expired);
            for (int32_t id : missing)
            {
                ShmContactTblModifier::remove(id);
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Removed contactId = %d from Audit list", fn, __LINE__, id);
            }
            XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> TOTAL:\nstart:%s end:%s diff in seconds[%g]", fn, __LINE__,
                             raTimeText(auditTime).c_str(), raTimeText(static_cast<int64_t>(wibTime())).c_str(),
                             static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> Registration contact counters: Number of expired contacts = %d, Number of "
                             "unregistered contacts = %d",
                             fn, __LINE__, static_cast<int>(expired.size()), unregistered);
            // One commit covers the whole pass and comes after all its removals.
            database.commit(platform, XDM_CAT_SUCCESS);
        }
    }
    // Done whether or not this process is primary, so a node that takes over later already has its
    // audit timer running.
    if (m_processAuditFlag)
        checkRegistrationAuditTimer(platform, timerId);
    checkOverloadLevel(platform);
    OpRttResValIntReport(32, "ACTIVE_REGISTRATIONS", ShmContactTblModifier::getTotalContacts());
    if (m_handlerReg != nullptr)
        m_handlerReg->setLastRegistrationAudit(auditTime);
    return result;
}

// Decides for each expired contact whether to remove it, to ask its endpoint, or to leave it for a
// later pass. Each removal is kept or undone as a command of its own, so a full queue costs at
// most the contact at hand. The result is that of the last record that set one, while unregistered
// counts the removals that were kept.
XdmCatalogEnum XdmDynamicContactReg::processRegistrationAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                                              XdmTranslationServer* translation, int& unregistered,
                                                              std::vector<XdmEndpointContact_t>& expired)
{
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    std::vector<int32_t> audited;
    for (XdmEndpointContact_t& record : expired)
    {
        m_addList.clear();
        m_modifyList.clear();
        m_removeList.clear();
        m_endpointList.clear();
        m_endpointCompleteList.clear();
        bool remove = false;
        // A contact without an associated endpoint has nobody to ask, so it is removed at once.
        if (record.m_associatedEndpointId <= 0)
            remove = true;
        else
        {
            XdmEndpoint_t endpoint;
            endpoint.m_id = record.m_associatedEndpointId;
            const XdmCatalogEnum read = retrieveEndpoint(platform, database, endpoint, false);
            // If the endpoint cannot be read, its contact stays and the pass goes on with the next
            // record; a removal is not decided on missing data.
            if (read != XDM_CAT_SUCCESS)
            {
                result = read;
                continue;
            }
            const int state = XdmRegistrationStateConvert(record.m_attributes);
            // With an expiry of 1000000 and a maximum renewal of 604800, the contact is removed
            // from audit time 1604800 on, whatever the states say.
            const bool renewalOver = static_cast<int64_t>(m_auditExpirationTime) >=
                                     static_cast<int64_t>(record.m_expirationTime) + m_maxRenewalTime;
            // Allows two more lifetimes after the expiry: with an expiry of 10000 and a lifetime
            // of 3600, the contact is kept up to 17199 and no longer at 17200. The 2LL makes the
            // product 64 bits wide, so long lifetimes do not overflow.
            const bool keptRenewed = static_cast<int64_t>(record.m_expirationTime) + 2LL * record.m_timeToLive >
                                     static_cast<int64_t>(m_auditExpirationTime);
            // An endpoint with several expired contacts gets the endpoint-wide request once per
            // pass; the requests for single contacts are not limited this way.
            const bool fresh = std::find(audited.begin(), audited.end(), endpoint.m_id) == audited.end();
            if (renewalOver || (endpoint.m_attributes3 & kRaAttr3NoAudit) != 0)
                remove = true;
            else if (endpoint.m_registrationState == 0)
            {
                if (state == 1 || state == 3)
                {
                    if (fresh)
                    {
                        XdmEndpointAuditRequest_t request;
                        sendEndpointAuditRequest(platform, 0, endpoint, request, false);
                        audited.push_back(endpoint.m_id);
                    }
                    if (state == 1)
                    {
                        XdmEndpointAuditRequest_t request;
                        sendEndpointAuditRequest(platform, database, 0, record, request, false);
                    }
                    else
                        remove = !keptRenewed;
                }
                else if (state == 4)
                    remove = true;
            }
            else if (endpoint.m_registrationState == 1)
            {
                if (state == 1 || state == 3)
                {
                    XdmEndpointAuditRequest_t request;
                    sendEndpointAuditRequest(platform, database, 0, record, request, false);
                }
            }
            else if (state == 3)
                remove = !keptRenewed;
        }
        if (!remove)
            continue;
        // A removal whose database record the queue could not take is left
        // for a later audit (with the rest of this one): never kept alone.
        if (translation != nullptr && !translation->queueHasRoom(kRaQueueBaseRecords))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Database-update queue full: expiry of contact %d postponed",
                             "XdmDynamicContactReg::processRegistrationAudit", __LINE__, record.m_id);
            result = kRaOverload;
            // Leaves the loop instead of trying the next record, which would need the same room in
            // the queue.
            break;
        }
        if (unregisterContact(platform, database, translation, record, true) == XDM_CAT_SUCCESS)
        {
            // The removal has to be worked out completely before queueRecordsNeeded is asked,
            // since the earlier check used only the minimum of three records.
            populateEndpointCompleteList(platform);
            translate(platform, translation, nullptr);
            if (translation != nullptr && !translation->queueHasRoom(queueRecordsNeeded()))
            {
                // Another writer took the room: the removal is undone and
                // the contact is back in the expiry list for a later audit.
                translation->endCommand(false);
                // A new command is opened right after the old one ends, here and after a kept
                // removal, so that one is open again when this method goes on or returns.
                translation->beginCommand();
                ShmContact entry;
                entry.m_contactId = record.m_id;
                entry.m_endpointId = record.m_endpointId;
                entry.m_timeToLive = record.m_timeToLive;
                entry.m_expirationTime = record.m_expirationTime;
                ShmContactTblModifier::add(entry);
                result = kRaOverload;
                break;
            }
            if (translation != nullptr)
            {
                translation->endCommand(true);
                translation->beginCommand();
            }
            // Propagation and the state update come only after the command is kept, so a removal
            // that was undone is never passed on.
            result = propagateLocal(platform, translation, false, false, true);
            updateRegistrationState(platform, translation, false);
            ++unregistered;
        }
    }
    return result;
}
} // namespace XDM
