// The list forms of the treatment commands: every announcement given a new
// destination, and the treatments of one kind (or all) removed from a group
// of intercepts. Each treatment is its own command: committed, or rolled
// back, right after it, database and translation data alike; the list
// answers 0 only when every treatment succeeded, and keeps the records of
// those that failed in its answer list. And the full download of every
// stored treatment into the translation data.
#include "XdmTreatmentModel.h"

#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include "OpLog.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr auto kTbUnknown = static_cast<XdmCatalogEnum>(870);
constexpr auto kTbFailed = static_cast<XdmCatalogEnum>(874);
constexpr auto kTbBadDestination = static_cast<XdmCatalogEnum>(884);
constexpr auto kTbBadGroup = static_cast<XdmCatalogEnum>(35);
constexpr auto kTbNotLoaded = static_cast<XdmCatalogEnum>(75);
// Intercepts 332 and 333 belong to no group.
constexpr int32_t kTbReservedA = 332;
constexpr int32_t kTbReservedB = 333;
constexpr int32_t kTbFirstUserIntercept = 1000;

const char* tbKeyword() { return xdmCategoryName(XDM_MODEL_TREATMENT); }
} // namespace

XdmCatalogEnum XdmTreatment::finishOne(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server, XdmCatalogEnum result)
{
    database.commit(platform, result);
    if (server != nullptr)
    {
        server->endCommand(result == XDM_CAT_SUCCESS);
        server->beginCommand();
    }
    return result;
}

void XdmTreatment::takeStored(const XdmTreatment_t& r)
{
    m_id = r.m_treatment.m_id;
    m_name = xdmFieldText(r.m_treatment.m_name).c_str();
    m_order = r.m_treatment.m_order;
    m_interceptId = r.m_treatment.m_intercept.m_id;
    m_interceptName = xdmFieldText(r.m_treatment.m_intercept.m_name).c_str();
    m_announcement = xdmFieldText(r.m_announce.m_name).c_str();
    m_answer = r.m_announce.m_answer;
    m_bargeIn = r.m_announce.m_bargeIn;
    identify();
}

XdmCatalogEnum XdmTreatment::modifyList(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* server)
{
    const char* fn = "XdmTreatment::modifyList";
    clearQuery();
    const int32_t kind = m_kind;
    if (populateDestination(platform, database, m_destinationKind, m_destinationId, m_destinationParent,
                            m_destinationName, m_destinationCircuit) != XDM_CAT_SUCCESS)
    {
        char text[256];
        std::snprintf(text, sizeof text, "type=%d,id=%d,name=%s,parent=%d,circuit=%s",
                      static_cast<int>(m_destinationKind), static_cast<int>(m_destinationId), -m_destinationName,
                      static_cast<int>(m_destinationParent), -m_destinationCircuit);
        return failWith(kTbBadDestination, 1027, StrDestinationType(static_cast<int16_t>(m_destinationKind)), text);
    }
    const int32_t destinationId = m_destinationId;
    const int32_t destinationParent = m_destinationParent;
    const int32_t destinationKind = m_destinationKind;
    const std::string destinationName = -m_destinationName;
    const std::string destinationCircuit = -m_destinationCircuit;
    sXdmCondition c;
    c.add("TRT_TYPE = ?", static_cast<int>(kind));
    XdmOwnedList<XdmTreatment_t> stored;
    int32_t rows = 0;
    const bool resolving = m_rowCompletion;
    m_rowCompletion = false;
    const XdmCatalogEnum read = readList(platform, database, c, "", stored, rows);
    m_rowCompletion = resolving;
    if (read != XDM_CAT_SUCCESS || rows < 1)
        return failWith(kTbUnknown, 1027, tbKeyword(), -m_identifier);
    int32_t failed = 0;
    m_listFlag = false;
    for (const XdmTreatment_t* r = stored.first(); r != nullptr; r = stored.next())
    {
        takeStored(*r);
        m_kind = kind;
        m_destinationId = destinationId;
        m_destinationParent = destinationParent;
        m_destinationKind = destinationKind;
        m_destinationName = destinationName.c_str();
        m_destinationCircuit = destinationCircuit.c_str();
        const XdmCatalogEnum one = finishOne(platform, database, server, modify(platform, database, server));
        if (one != XDM_CAT_SUCCESS)
        {
            ++failed;
            auto copy = std::make_unique<XdmTreatment_t>();
            copy->set(*r);
            m_results.add(std::move(copy));
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Not modified %s (%d)", fn, __LINE__, -m_identifier,
                             static_cast<int>(one));
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Modified %s", fn, __LINE__, -m_identifier);
    }
    m_listFlag = true;
    if (failed == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Updated %d elements from %s table", fn, __LINE__,
                         static_cast<int>(rows), tbKeyword());
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to update %d elements from %s table", fn, __LINE__,
                     static_cast<int>(failed), tbKeyword());
    return kTbFailed;
}

XdmCatalogEnum XdmTreatment::removeList(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* server)
{
    const char* fn = "XdmTreatment::removeList";
    clearQuery();
    sXdmCondition c;
    if (m_kind >= 0)
        c.add("TRT_TYPE = ?", static_cast<int>(m_kind));
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No treatment type specified, remove all treatment types", fn,
                         __LINE__);
    switch (m_bulkGroup)
    {
    case 0:
        c.add("(TRT_INTERCEPT >= ? and TRT_INTERCEPT < ?)", 1);
        c.m_binds.push_back(static_cast<int>(kTbFirstUserIntercept));
        c.add("(TRT_INTERCEPT <> ? and TRT_INTERCEPT <> ?)", static_cast<int>(kTbReservedA));
        c.m_binds.push_back(static_cast<int>(kTbReservedB));
        break;
    case 1: c.add("TRT_INTERCEPT >= ?", static_cast<int>(kTbFirstUserIntercept)); break;
    default:
    {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid group type %d", static_cast<int>(m_bulkGroup));
        m_reply = text;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
        return kTbBadGroup;
    }
    }
    // Highest position first within an intercept: no treatment still to be
    // removed changes its position.
    XdmOwnedList<XdmTreatment_t> stored;
    int32_t rows = 0;
    const bool resolving = m_rowCompletion;
    m_rowCompletion = false;
    const XdmCatalogEnum read = readList(platform, database, c, "TRT_INTERCEPT, TRT_ORDER DESC", stored, rows);
    m_rowCompletion = resolving;
    if (read == XDM_CAT_NOT_FOUND)
    {
        char text[96];
        std::snprintf(text, sizeof text, "Found %d objects in %s table", 0, tbKeyword());
        m_reply = text;
        return XDM_CAT_SUCCESS;
    }
    if (read != XDM_CAT_SUCCESS || rows < 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1027, tbKeyword(), -m_identifier);
        return kTbUnknown;
    }
    int32_t failed = 0;
    m_listFlag = false;
    for (const XdmTreatment_t* r = stored.first(); r != nullptr; r = stored.next())
    {
        takeStored(*r);
        const XdmCatalogEnum one = finishOne(platform, database, server, remove(platform, database, server));
        if (one != XDM_CAT_SUCCESS)
        {
            ++failed;
            auto copy = std::make_unique<XdmTreatment_t>();
            copy->set(*r);
            m_results.add(std::move(copy));
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Not removed %s (%d)", fn, __LINE__, -m_identifier,
                             static_cast<int>(one));
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Removed %s", fn, __LINE__, -m_identifier);
    }
    m_listFlag = true;
    if (failed == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Removed %d elements from %s table", fn, __LINE__,
                         static_cast<int>(rows), tbKeyword());
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to remove %d elements from %s table", fn, __LINE__,
                     static_cast<int>(failed), tbKeyword());
    return kTbFailed;
}

XdmCatalogEnum XdmTreatment::translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation, AucString& order, const char*)
{
    const char* fn = "XdmTreatment::translateAll";
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    m_rowCompletion = false;
    // The joined read names the treatment table by its alias.
    order = "trt.TRT_INTERCEPT, trt.TRT_ORDER";
    clearQuery();
    int32_t rows = 0;
    const XdmCatalogEnum read = readList(platform, database, sXdmCondition{}, -order, m_results, rows);
    if (read == XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1063, static_cast<int>(rows), tbKeyword());
    else
    {
        // Nothing stored, or nothing readable: no treatment to write.
        XDM_TRACE_CATALOG(fn, read == XDM_CAT_NOT_FOUND ? XDM_LEVEL_FLOW : XDM_LEVEL_WARNING, 1064,
                          static_cast<int>(rows), tbKeyword());
        rows = 0;
    }
    m_commandType = XDM_COMMAND_CREATE;
    const auto adding = std::chrono::steady_clock::now();
    int32_t created = 0;
    int32_t index = 0;
    for (const XdmTreatment_t* r = m_results.first(); r != nullptr && index < rows; r = m_results.next())
    {
        ++index;
        AucString interceptName(16);
        interceptName = xdmFieldText(r->m_treatment.m_intercept.m_name).c_str();
        take(*r, r->m_treatment.m_intercept.m_id, interceptName, r->m_cycle, r->m_interval);
        XLA::XlaTblTrt entry;
        if (fillEntry(entry) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 96, tbKeyword(), static_cast<int>(index));
            continue;
        }
        if (translation != nullptr && translation->getTranslationActive() &&
            translation->create(platform, static_cast<uint32_t>(m_interceptId), entry) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 100, static_cast<int>(m_interceptId),
                              static_cast<int>(m_order));
            continue;
        }
        ++created;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Took [%2.5f] seconds to add %d treatments", fn, __LINE__,
                     seconds(adding), static_cast<int>(created));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Took [%2.5f] seconds total", fn, __LINE__, seconds(started));
    if (created == rows)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 186, static_cast<int>(rows), tbKeyword());
        return XDM_CAT_SUCCESS;
    }
    xdmCatalogReply(m_reply, 188, static_cast<int>(created), static_cast<int>(rows), tbKeyword());
    platform.event(5, tbKeyword(), 0);
    OpLogReport("src/XdmTreatment", __LINE__, 22, 1, 0x35000B, "Downloaded only %d of %d %s objects to shared memory",
                created, rows, tbKeyword());
    return kTbNotLoaded;
}
} // namespace XDM
