// The generic route model's translation data: a command's change handed to
// the translation server and the partner nodes, a partner's change applied,
// and every stored route list loaded at data download.
#include "XdmGenericRouteModel.h"

#include "OpLog.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmGenericDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmRouteDestination.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace XDM
{
namespace
{
// The answer for a command with no translation counterpart, both when a command is translated and
// when a partner's change is applied.
constexpr XdmCatalogEnum kGrtNotServed = static_cast<XdmCatalogEnum>(5);
// The answer of translateAll() when the count or the read fails, or when fewer rows were loaded
// than read.
constexpr XdmCatalogEnum kGrtNotLoaded = static_cast<XdmCatalogEnum>(75);

const char* kGrteyword() { return xdmCategoryName(XDM_MODEL_E164_ROUTE); }
} // namespace

// Serves two callers. With a record, as translateAll() passes, the list goes straight to
// translateRecord() and nothing is broadcast. Without one, the command held in the members is
// turned into m_translation* values, applied to the local server and then sent to the partner
// nodes. With no active translation server both succeed without doing anything, so a change can
// still be stored while translation is off.
XdmCatalogEnum XdmGenericRoute::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (record != nullptr)
        return translateRecord(platform, server, *static_cast<const XdmRouteDestination_t*>(record));
    // These are members rather than locals because the broadcast record is filled from them below,
    // and propagate() reads the same ones. All are reset first, so nothing from an earlier command
    // leaks into this one.
    m_translationId = static_cast<uint32_t>(m_destinationId);
    m_translationSignaling = XdmGenericDestination::mapSignaling(m_signaling);
    m_translationBearer = m_bearer;
    m_translationRoute = XLA::XlaTblRoute{};
    // Every flag bit is set by default, which a modify sends as it is; a set narrows the mask to 1
    // below.
    m_translationFlags = 0xFFFFFFFFu;
    m_translationList = XLA::XlaTblRouteList{};
    m_translationList.m_bearer = m_bearer;
    m_translationList.m_signalling = m_translationSignaling;
    m_translationList.m_attributes = m_attributes;
    XdmCatalogEnum result = kGrtNotServed;
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE:
        // A create without routes has nothing to translate, so neither the server nor the partners
        // hear of it.
        if (m_routes.size() == 0)
            return XDM_CAT_SUCCESS;
        // The second bound keeps the copy inside the fixed m_routes array when the command holds
        // more than MAX_ROUTES routes.
        for (int32_t i = 0; i < m_routes.size() && i < MAX_ROUTES; ++i)
            m_translationList.m_routes[m_translationList.m_count++] = translationRoute(m_routes.at(i));
        result = server->create(platform, m_translationId, m_translationList, m_wholeList);
        break;
    case XDM_COMMAND_MODIFY:
        // The route held at the prior index, with its (possibly new) index.
        m_translationRoute = translationRoute(m_route);
        result = server->modify(platform, m_translationId, m_translationSignaling, m_translationBearer, m_priorIndex,
                                m_translationRoute, m_translationFlags);
        break;
    case XDM_COMMAND_SET:
        // A change of index only.
        m_translationFlags = 1;
        // Apart from the new index, just the reference and the digit pulsing are filled in; the
        // other fields keep the defaults of the reset above. The route is still found by
        // m_priorIndex.
        m_translationRoute.m_routeIndex = m_newIndex;
        m_translationRoute.m_referenceNumber = m_route.m_referenceNumber;
        m_translationRoute.m_referenceType = m_route.m_referenceType;
        m_translationRoute.m_outDigitPulsing = m_route.m_outDigitPulsing;
        result = server->modify(platform, m_translationId, m_translationSignaling, m_translationBearer, m_priorIndex,
                                m_translationRoute, m_translationFlags);
        break;
    case XDM_COMMAND_REMOVE:
        // When the whole list goes, the loop is skipped and the list is sent without routes: id,
        // signaling and bearer name it, and m_wholeList tells the server to drop it all.
        for (int32_t i = 0; !m_wholeList && i < m_routes.size() && i < MAX_ROUTES; ++i)
        {
            XLA::XlaTblRoute& t = m_translationList.m_routes[m_translationList.m_count++];
            // The route is converted in full, then just the fields below are copied, so a removal
            // carries no other attributes of the route.
            const XLA::XlaTblRoute full = translationRoute(m_routes.at(i));
            t.m_routeIndex = full.m_routeIndex;
            t.m_referenceNumber = full.m_referenceNumber;
            t.m_referenceType = full.m_referenceType;
            t.m_deleteDigits = full.m_deleteDigits;
            std::memcpy(t.m_insertDigits, full.m_insertDigits, sizeof t.m_insertDigits);
            t.m_noa = full.m_noa;
            t.m_cacSignaling = full.m_cacSignaling;
        }
        result = server->remove(platform, m_translationId, m_translationList, m_wholeList);
        break;
    default: return kGrtNotServed;
    }
    // Partners are told only of a change the local server accepted, and only when there is more
    // than one node.
    if (result != XDM_CAT_SUCCESS || platform.getNodeBreadth() <= 1)
        return result;
    auto copy = std::make_unique<XdmPropagateGenericRoute_t>();
    copy->set(m_commandType, platform.getOrigin(), m_wholeList, m_translationId, m_translationSignaling,
              m_translationBearer, m_priorIndex, m_translationRoute, m_translationList, m_translationFlags);
    std::vector<unsigned char> image(XdmPropagateGenericRoute_t::IMAGE_SIZE);
    // The record must fill the image exactly before it is sent. A failed image or broadcast costs
    // just the trace: the local change stands and the command still succeeds.
    if (copy->image(image.data(), static_cast<int>(image.size())) == XdmPropagateGenericRoute_t::IMAGE_SIZE &&
        platform.broadcastMessage(XDM_MSG_PROPAGATE_GENERIC_ROUTE, image.data(), static_cast<int32_t>(image.size()),
                                  false))
        XDM_TRACE_CATALOG("XdmGenericRoute::translate", XDM_LEVEL_FLOW, 1126, kGrteyword());
    return XDM_CAT_SUCCESS;
}

// Builds its list in a local, so the m_translation* members of a pending command stay untouched.
// The final true marks the list as a whole one.
XdmCatalogEnum XdmGenericRoute::translateRecord(XdmPlatform& platform, XdmTranslationServer* server,
                                                const XdmRouteDestination_t& record)
{
    XLA::XlaTblRouteList list;
    list.m_signalling = XdmGenericDestination::mapSignaling(record.m_destination.m_signaling);
    list.m_bearer = record.m_destination.m_bearer;
    list.m_attributes = record.m_destination.m_attributes;
    // Clamps the count to the range 0 to MAX_ROUTES before it is used as an array bound, so -1
    // gives an empty list.
    const int32_t count = record.m_count < 0 ? 0 : (record.m_count > MAX_ROUTES ? MAX_ROUTES : record.m_count);
    for (int32_t i = 0; i < count; ++i)
        list.m_routes[list.m_count++] = translationRoute(record.m_routes[i]);
    return server->create(platform, static_cast<uint32_t>(record.m_destination.m_id), list, true);
}

// The receiving end of the broadcast in translate(). It applies the m_translation* members as they
// stand and does not broadcast again, so a change is not passed round between the nodes. The
// command is taken from m_subCommand here, not from m_commandType.
XdmCatalogEnum XdmGenericRoute::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG("XdmGenericRoute::propagate", XDM_LEVEL_FLOW, 1112, kGrteyword());
        return server->create(platform, m_translationId, m_translationList, m_wholeList);
    case XDM_COMMAND_MODIFY:
    // Set and modify share one call because the difference lies in the data: the flags are 1 for a
    // set and all ones for a modify.
    case XDM_COMMAND_SET:
        XDM_TRACE_CATALOG("XdmGenericRoute::propagate", XDM_LEVEL_FLOW, 1113, kGrteyword());
        return server->modify(platform, m_translationId, m_translationSignaling, m_translationBearer, m_priorIndex,
                              m_translationRoute, m_translationFlags);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG("XdmGenericRoute::propagate", XDM_LEVEL_FLOW, 1114, kGrteyword());
        return server->remove(platform, m_translationId, m_translationList, m_wholeList);
    default: return kGrtNotServed;
    }
}

// Reads the stored rows in order, gathers neighbouring rows with the same destination, signaling
// and bearer into one list, and hands each list to translate(). It succeeds when every row read
// was loaded, or when there are none.
XdmCatalogEnum XdmGenericRoute::translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                             XdmTranslationServer* server, AucString& order, const char* condition)
{
    const char* fn = "XdmGenericRoute::translateAll";
    m_commandType = XDM_COMMAND_CREATE;
    // The caller's condition (the server's own text) limits the download;
    // its ordering keeps the rows of one list together.
    const std::string where =
        condition != nullptr && condition[0] != '\0' ? std::string(" where ") + condition : std::string();
    // The merge below compares a row with the pending list alone, so the order must keep equal
    // keys adjacent. Rows ordered A, B, A would give three creates, two of them for A.
    const std::string ordering =
        order.length() > 0 ? std::string(-order) : std::string("DEST_ID, SIGNALING, BEARER, ROUTE_ID");
    const std::string counting = "select count(*) from E164_ROUTE_T" + where;
    int32_t total = 0;
    if (!xdmCountBound(platform, database, counting.c_str(), {}, total))
        return kGrtNotLoaded;
    if (total == 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 60, 0);
        return XDM_CAT_SUCCESS;
    }
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    const std::string select = "select * from E164_ROUTE_T" + where + " order by " + ordering;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_E164_ROUTE, select.c_str(),
                                                counting.c_str(), 0, {}, bytes, rows, code);
    const int32_t width = xdmRowWidth(database, XDM_MODEL_E164_ROUTE);
    // The loop steps through the buffer by width, so the buffer must hold at least rows times
    // width bytes before any row is touched.
    if (data == nullptr || width < 1 || bytes < rows * width)
        return kGrtNotLoaded;
    int32_t loaded = 0;
    std::unique_ptr<XdmRouteDestination_t> pending;
    // Sends the pending list and empties the slot. A refused list is traced and dropped, and the
    // download goes on with the next one.
    auto flush = [&] {
        if (pending == nullptr)
            return;
        const XdmGenericDestination_t& list = pending->m_destination;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 531, list.m_id, list.m_signaling, list.m_bearer,
                          static_cast<int>(pending->m_count));
        if (translate(platform, server, pending.get()) == XDM_CAT_SUCCESS)
        {
            // Counts routes rather than lists, so that the sum can be compared with the rows: a
            // list merged from three rows adds 3. Without an active server translate() succeeds
            // too, and its rows count as loaded.
            loaded += pending->m_count;
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 532, list.m_id, list.m_signaling, list.m_bearer,
                              static_cast<int>(pending->m_count));
        }
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 533, list.m_id, list.m_signaling, list.m_bearer,
                              static_cast<int>(pending->m_count));
        // The reset comes last because list refers into the pending record.
        pending.reset();
    };
    for (int32_t i = 0; i < rows; ++i)
    {
        auto next = std::make_unique<XdmRouteDestination_t>();
        // A row that cannot be decoded is skipped. It adds nothing to loaded but is still part of
        // rows.
        if (!next->set(data.get() + static_cast<std::ptrdiff_t>(i) * width, true))
            continue;
        const XdmGenericDestination_t& row = next->m_destination;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 528, row.m_id, row.m_signaling, row.m_bearer,
                          static_cast<int>(next->m_count));
        // A row joins the pending list when all three key fields agree and the array has room;
        // otherwise it starts a list of its own.
        if (pending != nullptr && next->m_count == 1 && pending->m_destination.m_id == row.m_id &&
            pending->m_destination.m_signaling == row.m_signaling &&
            pending->m_destination.m_bearer == row.m_bearer && pending->m_count < MAX_ROUTES)
        {
            pending->m_routes[pending->m_count++].set(next->m_routes[0]);
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 529, row.m_id, row.m_signaling, row.m_bearer,
                              static_cast<int>(pending->m_count));
            continue;
        }
        // The key has changed or the list is full, so the pending list must go out before next
        // takes its place.
        flush();
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 530, row.m_id, row.m_signaling, row.m_bearer,
                          static_cast<int>(next->m_count));
        pending = std::move(next);
    }
    // The last list has no following row to push it out.
    flush();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 57, loaded);
    if (loaded == rows)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 186, rows, kGrteyword());
        return XDM_CAT_SUCCESS;
    }
    // Some rows are missing: if one list of 3 out of 10 rows was refused, this reports 7 of 10.
    // The lists already loaded stay in the server; nothing here takes them back.
    xdmCatalogReply(m_reply, 188, loaded, rows, kGrteyword());
    platform.event(5, kGrteyword(), 0);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, XDM_CAT_TEXT, -m_reply);
    OpLogReport("src/XdmGenericRoute", __LINE__, 22, 1, 0x35000B, "Downloaded only %d of %d %s objects to shared memory",
                loaded, rows, kGrteyword());
    return kGrtNotLoaded;
}
} // namespace XDM
