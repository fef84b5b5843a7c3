// Routing data provisioned by commands to a running provisioning process and
// read by other processes of its node: trunks, a generic destination with
// its route list and a DN code made by commands route a dialled number in
// route-index order with digits deleted and inserted (paged three, then the
// rest), following route set and remove; an intercept whose treatments were
// given in orders 3, 1, 2 is played as 1, 2, 3 and follows its treatment
// commands; the ENUM look-up process "dlp" is sent every ENUM server change;
// no lawful-intercept target datum reaches the node's log files. On two
// paired nodes a change on node 1 reaches node 2's translation data, never
// its database; a copy of the wrong size or from another process is
// refused; a command whose translation write fails on node 1 leaves both
// nodes as they were.
#include "XdmProvisioningNodes.h"

#include "XdmCallingLocation.h"
#include "XdmCatalog.h"
#include "XdmClassService.h"
#include "XdmDnCode.h"
#include "XdmEndpoint.h"
#include "XdmEnum.h"
#include "XdmEnumServerModel.h"
#include "XdmGenericDestination.h"
#include "XdmIntercept.h"
#include "XdmLocationCode.h"
#include "XdmInterceptCommands.h"
#include "XdmPropagateCodes.h"
#include "XdmPropagateRecords.h"
#include "XdmRouteDestination.h"
#include "XdmSipReason.h"
#include "XdmSormIntercept.h"
#include "XlaCodeTbl.h"
#include "XlaServiceTbl.h"
#include "XlaTranslate.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

using namespace provnodes;

namespace
{
// Management values of the command records.
constexpr int16_t kMgmtUnassigned = 1;        // signalling or bearer -1
constexpr int16_t kMgmtSipEndpoint = 6;       // route object type 4
constexpr int16_t kMgmtGenericDest = 5;       // DN code destination type 3
constexpr int16_t kMgmtInterceptDest = 17;    // DN code destination type 15
constexpr int16_t kMgmtInternational = 4;     // nature of address 3
constexpr int16_t kMgmtTone = 1;
constexpr int16_t kMgmtAnnounce = 2;
constexpr int16_t kMgmtRelease = 3;
constexpr int16_t kMgmtNoDestination = 1;
constexpr int16_t kMgmtNo = 1;

XdmCreateEndpoint_t trunk(const char* name, const char* address)
{
    XdmCreateEndpoint_t create;
    std::snprintf(create.m_endpoint.m_name, sizeof create.m_endpoint.m_name, "%s", name);
    create.m_endpoint.m_endpointType = 4;  // SIP
    create.m_endpoint.m_accountAuth = 4;   // PREAUTH_NO_SERVICES: not subscriber based
    std::snprintf(create.m_endpoint.m_ipAddress, sizeof create.m_endpoint.m_ipAddress, "%s", address);
    create.m_endpoint.m_port = 5060;
    create.m_endpoint.m_transport = 1;
    create.m_endpoint.m_registration = static_cast<uint16_t>((1 << 2) | (1 << 4) | (1 << 7));
    create.m_endpoint.setRrqType(4);
    create.m_endpoint.m_srtpType = 1;
    create.m_endpoint.m_bestEffortSRTPwSDES = 1;
    create.m_endpoint.m_anatSupport = 1;
    create.m_endpoint.m_iceSupport = 1;
    create.m_endpoint.m_dtlsSupport = 1;
    create.m_endpoint.m_sipUaForkingSupport = 2;
    create.m_endpoint.m_srtpMode = 1;
    create.m_endpoint.m_aeiSupport = -1;
    create.m_aliasCount = 1;
    std::snprintf(create.m_aliases[0].m_aliasName, sizeof create.m_aliases[0].m_aliasName, "%s@example.net", name);
    create.m_aliases[0].m_aliasType = 40;
    return create;
}

XdmGenericDestination_t destination(const char* name)
{
    XdmGenericDestination_t d;
    std::snprintf(d.m_name, sizeof d.m_name, "%s", name);
    d.m_signaling = kMgmtUnassigned;
    d.m_bearer = kMgmtUnassigned;
    d.m_numberPlanId = 1;
    d.m_eddMin = 1;
    d.m_eddMax = 24;
    return d;
}

struct sRoute
{
    int32_t m_index;
    int32_t m_endpoint;
    int16_t m_delete;
    const char* m_insert;
};

std::unique_ptr<XdmRouteDestination_t> routeList(const char* name, std::initializer_list<sRoute> routes)
{
    auto r = std::make_unique<XdmRouteDestination_t>();
    r->m_destination = destination(name);
    r->m_count = 0;
    for (const sRoute& x : routes)
    {
        XdmGenericRoute_t& out = r->m_routes[r->m_count++];
        out.m_id = x.m_index;
        out.m_referenceId = x.m_endpoint;
        out.m_referenceType = kMgmtSipEndpoint;
        out.m_digitsToDelete = x.m_delete;
        std::snprintf(out.m_digitsToInsert, sizeof out.m_digitsToInsert, "%s", x.m_insert);
        out.m_natureOfAddress = 0;
        out.m_outDigitPulsing = 0;
    }
    return r;
}

XdmDnCode_t dnCode(const char* digits, const char* to, int16_t kind)
{
    XdmDnCode_t c;
    std::snprintf(c.m_dn, sizeof c.m_dn, "%s", digits);
    c.m_natureOfAddress = kMgmtInternational;
    c.m_raGroup = -1;
    c.m_cosNumber = -1;
    std::snprintf(c.m_destinationName, sizeof c.m_destinationName, "%s", to);
    c.m_destinationType = kind;
    c.m_numberPlanId = 1;
    std::memset(c.m_npa, 0, sizeof c.m_npa);
    return c;
}

// What a caller of plan 1 dialling the number is routed to on the node
// whose translation data is read: "endpoint:digits" per route, pages
// separated by "|"; "rcN" a translation answering N.
std::string routed(const char* dialled)
{
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    XLA::XlaOrigInfo orig;
    orig.m_bearerCap = -1;
    orig.m_npid = 1;
    if (xlaUtility::translateAddress(orig, dialled, reply, result) != 0 || reply.m_returnCode != XLA::XLA_RC_SUCCESS)
        return "rc" + std::to_string(reply.m_returnCode);
    if (result.m_destType == XLA::XLA_DEST_INTERCEPT)
        return "intercept:" + std::to_string(result.m_destKey);
    std::string out;
    XLA::XlaRouteList page = reply.m_routeList;
    uint32_t index = static_cast<uint32_t>(page.getNumRoutes());
    for (;;)
    {
        for (int i = 0; i < page.getNumRoutes(); ++i)
        {
            const auto* r = reinterpret_cast<const XLA::XlaEndpointRoute*>(page.getRoute(i));
            out += (out.empty() || out.back() == '|' ? "" : ",") + std::to_string(r->m_epId) + ":" + r->m_outDigits;
        }
        if (page.getNumRoutes() < 3)
            break;
        XLA::XlaTransResult next;
        XLA::XlaCallInfo call = reply.m_callInfo;
        if (XLA::XlaDest::vtlGetRoutelist(&call, orig, next, page, result.m_destType, result.m_destKey, index) != 0)
            return out + "|error";
        if (page.getNumRoutes() == 0)
            break;
        out += "|";
    }
    return out;
}

// What a call caught by the intercept gets: "type/reason" per treatment.
std::string played(int32_t id)
{
    XLA::XlaInterceptReplyMsg reply;
    if (XLA::getIntercept(id, reply) != 0)
        return "none";
    std::string out;
    for (int i = 0; i < reply.m_treatments.count(); ++i)
        out += std::to_string(reply.m_treatments.getTrt(i)->m_type) + "/" +
               std::to_string(reply.m_treatments.getTrt(i)->m_sipReasonId) + " ";
    return out;
}

XdmTreatment_t tone(int16_t order)
{
    XdmTreatment_t t;
    t.m_treatment.m_order = order;
    t.m_type = kMgmtTone;
    t.m_tone.m_toneId = 40;
    t.m_tone.m_duration = 10;
    t.m_tone.m_destinationType = kMgmtNoDestination;
    return t;
}
XdmTreatment_t announce(int16_t order, const char* text, int32_t at)
{
    XdmTreatment_t t;
    t.m_treatment.m_order = order;
    t.m_type = kMgmtAnnounce;
    std::snprintf(t.m_announce.m_name, sizeof t.m_announce.m_name, "%s", text);
    t.m_announce.m_answer = kMgmtNo;
    t.m_announce.m_bargeIn = kMgmtNo;
    t.m_announce.m_destinationId = at;
    t.m_announce.m_destinationType = kMgmtGenericDest;
    return t;
}
XdmTreatment_t release(int16_t order, int32_t reason)
{
    XdmTreatment_t t;
    t.m_treatment.m_order = order;
    t.m_type = kMgmtRelease;
    t.m_sipReasonId = reason;
    return t;
}
std::unique_ptr<XdmCreateIntercept_t> intercept(const char* name, bool abstract,
                                                std::initializer_list<XdmTreatment_t> treatments = {})
{
    auto c = std::make_unique<XdmCreateIntercept_t>();
    c->m_createName = abstract;
    std::snprintf(c->m_intercept.m_intercept.m_name, sizeof c->m_intercept.m_intercept.m_name, "%s", name);
    c->m_intercept.m_cycle = 1;
    c->m_intercept.m_interval = 0;
    c->m_intercept.m_isDefault = 0;
    c->m_count = 0;
    for (const XdmTreatment_t& t : treatments)
        c->m_treatments[c->m_count++] = t;
    return c;
}

class cNodesTest : public cProvisioningNodes
{
protected:
    // Plan 1 on node n and the trunks trunkA to trunkD made by commands
    // there; their ids.
    void trunks(int n)
    {
        sql(n, "insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(1, 1, 'NP1')");
        ASSERT_EQ(command(n, XDM_MODEL_ENDPOINT, XDM_COMMAND_CREATE, trunk("trunkA", "10.20.30.41")), 0) << m_reply;
        ASSERT_EQ(command(n, XDM_MODEL_ENDPOINT, XDM_COMMAND_CREATE, trunk("trunkB", "10.20.30.42")), 0) << m_reply;
        ASSERT_EQ(command(n, XDM_MODEL_ENDPOINT, XDM_COMMAND_CREATE, trunk("trunkC", "10.20.30.43")), 0) << m_reply;
        ASSERT_EQ(command(n, XDM_MODEL_ENDPOINT, XDM_COMMAND_CREATE, trunk("trunkD", "10.20.30.44")), 0) << m_reply;
        m_a = count(n, "select EP_ID from ENDPOINT_T where EP_NAME = 'trunkA'");
        m_b = count(n, "select EP_ID from ENDPOINT_T where EP_NAME = 'trunkB'");
        m_c = count(n, "select EP_ID from ENDPOINT_T where EP_NAME = 'trunkC'");
        m_d = count(n, "select EP_ID from ENDPOINT_T where EP_NAME = 'trunkD'");
        ASSERT_GT(m_a, 0);
        ASSERT_GT(m_b, 0);
        ASSERT_GT(m_c, 0);
        ASSERT_GT(m_d, 0);
    }
    // The route text of a list's endpoint and digits.
    std::string at(int32_t endpoint, const char* digits) const { return std::to_string(endpoint) + ":" + digits; }
    std::string routedOn(int n, const char* dialled)
    {
        cTranslationOf file(m_dir[n - 1]);
        return routed(dialled);
    }
    // The routes node n's translation data keeps for the destination,
    // "signalling/bearer/index:endpoint-deleted+inserted;" in list order.
    std::string routeRows(int n, int32_t dest)
    {
        sqlite3* db = nullptr;
        std::string out;
        if (sqlite3_open_v2((m_dir[n - 1] + "/data/translation.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK)
        {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT signalling, bearer, seq, ep_id, del_digits, ins_digits FROM xla_route"
                                   " WHERE list_id = ?1 ORDER BY signalling, bearer, seq",
                                   -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_bind_int(st, 1, dest) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                {
                    const unsigned char* inserted = sqlite3_column_text(st, 5);
                    out += std::to_string(sqlite3_column_int(st, 0)) + "/" + std::to_string(sqlite3_column_int(st, 1)) +
                           "/" + std::to_string(sqlite3_column_int(st, 2)) + ":" +
                           std::to_string(sqlite3_column_int(st, 3)) + "-" + std::to_string(sqlite3_column_int(st, 4)) +
                           "+" + (inserted != nullptr ? reinterpret_cast<const char*>(inserted) : "") + ";";
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    std::string playedOn(int n, int32_t id)
    {
        cTranslationOf file(m_dir[n - 1]);
        return played(id);
    }
    int32_t m_a = 0;
    int32_t m_b = 0;
    int32_t m_c = 0;
    int32_t m_d = 0;
};

using XdmProvisioningNode = cNodesTest;
using XdmProvisioningPairNodes = cNodesTest;
} // namespace

TEST_F(XdmProvisioningNode, ARouteListMadeByCommandsRoutesCallsOfAnotherProcess)
{
    start(1, "xdmroadtester");
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    trunks(1);
    // Three routes to the two trunks, given out of index order.
    auto list = routeList("toBerlin", {{5, m_a, 1, "0049"}, {2, m_b, 0, ""}, {9, m_a, 2, "1"}});
    ASSERT_EQ(command(1, XDM_MODEL_E164_DESTINATION, XDM_COMMAND_CREATE, *list), 0) << m_reply;
    ASSERT_EQ(command(1, XDM_MODEL_E164_DN_CODE, XDM_COMMAND_CREATE, dnCode("90", "toBerlin", kMgmtGenericDest)), 0)
        << m_reply;
    EXPECT_EQ(routedOn(1, "90301"), at(m_b, "90301") + "," + at(m_a, "00490301") + "," + at(m_a, "1301"));
    // A fourth route, to a third trunk (a route command refuses an
    // endpoint the list already routes to): three, then the rest.
    auto fourth = routeList("toBerlin", {{12, m_c, 0, "7"}});
    ASSERT_EQ(command(1, XDM_MODEL_E164_ROUTE, XDM_COMMAND_CREATE, *fourth), 0) << m_reply;
    EXPECT_EQ(routedOn(1, "90301"),
              at(m_b, "90301") + "," + at(m_a, "00490301") + "," + at(m_a, "1301") + "|" + at(m_c, "790301"));
    // Set moves route 2 behind the others.
    XdmPrioritizeRoute_t move;
    std::strcpy(move.m_destinationName, "toBerlin");
    move.m_signaling = kMgmtUnassigned;
    move.m_bearer = kMgmtUnassigned;
    move.m_routeIndex = 2;
    move.m_referenceType = -2;
    move.m_newRouteIndex = 20;
    ASSERT_EQ(command(1, XDM_MODEL_E164_ROUTE, XDM_COMMAND_SET, move), 0) << m_reply;
    EXPECT_EQ(routedOn(1, "90301"),
              at(m_a, "00490301") + "," + at(m_a, "1301") + "," + at(m_c, "790301") + "|" + at(m_b, "90301"));
    // One route removed.
    XdmRemoveRouteDestination_t one;
    one.m_destination = destination("toBerlin");
    one.m_count = 1;
    one.m_routes[0].set(9);
    ASSERT_EQ(command(1, XDM_MODEL_E164_ROUTE, XDM_COMMAND_REMOVE, one), 0) << m_reply;
    EXPECT_EQ(routedOn(1, "90301"), at(m_a, "00490301") + "," + at(m_c, "790301") + "," + at(m_b, "90301"));
    // The DN code names the destination: its removal is refused.
    const XdmGenericDestination_t named = destination("toBerlin");
    EXPECT_EQ(command(1, XDM_MODEL_E164_DESTINATION, XDM_COMMAND_REMOVE, named), 427);
    // The refusal names the destination and what refers to it.
    EXPECT_EQ(m_reply, "E164 destination cannot be removed: referred to by E164 DN code");
    EXPECT_EQ(count(1, "select count(*) from E164_ROUTE_T"), 3);
    EXPECT_EQ(routedOn(1, "90301"), at(m_a, "00490301") + "," + at(m_c, "790301") + "," + at(m_b, "90301"));
    // The whole list; then, the code gone, the destination.
    XdmRemoveRouteDestination_t all;
    all.m_destination = destination("toBerlin");
    all.m_removeAll = true;
    ASSERT_EQ(command(1, XDM_MODEL_E164_ROUTE, XDM_COMMAND_REMOVE, all), 0) << m_reply;
    EXPECT_EQ(routedOn(1, "90301"), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    XdmRemoveDnCode_t code;
    std::strcpy(code.m_dn, "90");
    code.m_natureOfAddress = kMgmtInternational;
    code.m_raGroup = -1;
    code.m_cosNumber = -1;
    code.m_numberPlanId = 1;
    ASSERT_EQ(command(1, XDM_MODEL_E164_DN_CODE, XDM_COMMAND_REMOVE, code), 0) << m_reply;
    ASSERT_EQ(command(1, XDM_MODEL_E164_DESTINATION, XDM_COMMAND_REMOVE, named), 0) << m_reply;
    EXPECT_EQ(count(1, "select count(*) from E164_DEST_T"), 0);
}

TEST_F(XdmProvisioningNode, AnInterceptMadeByCommandsIsPlayedInOrderToCallsOfAnotherProcess)
{
    start(1, "xdminttester");
    trunks(1);
    auto announcer = routeList("announcer", {{1, m_a, 0, ""}});
    ASSERT_EQ(command(1, XDM_MODEL_E164_DESTINATION, XDM_COMMAND_CREATE, *announcer), 0) << m_reply;
    const int32_t at = count(1, "select DEST_ID from E164_DEST_T where DEST_NAME = 'announcer'");
    // Announcements play at a media server.
    sql(1, "update E164_DEST_T set ATTRIBUTES = 1 where DEST_NAME = 'announcer'");
    sql(1, "insert into E164_IP_DEST_T(DEST_ID, DEST_NAME, DEST_TYPE) values(40, 'busytone', 1)");
    // The release's SIP reason, by command.
    XdmSipReason_t reason;
    reason.set(0, 1, 17, "Busy", 0, "", 0);
    ASSERT_EQ(command(1, XDM_MODEL_SIP_REASON, XDM_COMMAND_CREATE, reason), 0) << m_reply;
    const int32_t busy = count(1, "select REASON_ID from SIP_REASON_T where PRIMARY_CAUSE = 17");
    ASSERT_GT(busy, 0);
    XdmSipReason_t other;
    other.set(0, 1, 34, "Congested", 0, "", 0);
    ASSERT_EQ(command(1, XDM_MODEL_SIP_REASON, XDM_COMMAND_CREATE, other), 0) << m_reply;
    const int32_t congested = count(1, "select REASON_ID from SIP_REASON_T where PRIMARY_CAUSE = 34");

    ASSERT_EQ(command(1, XDM_MODEL_INTERCEPT, XDM_COMMAND_CREATE, *intercept("Vacant", true)), 0) << m_reply;
    const int32_t id = count(1, "select INT_ID from INTERCEPT_T where INT_NAME = 'Vacant'");
    ASSERT_GT(id, 1000);
    // Given in orders 3, 1, 2: stored and played 1, 2, 3.
    auto concrete = intercept("Vacant", false, {release(3, busy), tone(1), announce(2, "not in use", at)});
    ASSERT_EQ(command(1, XDM_MODEL_INTERCEPT, XDM_COMMAND_CREATE, *concrete), 0) << m_reply;
    EXPECT_EQ(count(1, "select TRT_ORDER from TREATMENT_T where TRT_TYPE = 0"), 1);
    EXPECT_EQ(count(1, "select TRT_ORDER from TREATMENT_T where TRT_TYPE = 1"), 2);
    EXPECT_EQ(count(1, "select TRT_ORDER from TREATMENT_T where TRT_TYPE = 2"), 3);
    const std::string releaseBusy = "2/" + std::to_string(busy) + " ";
    EXPECT_EQ(playedOn(1, id), "0/0 1/0 " + releaseBusy);
    // A DN code routing to it: the translation answers the intercept.
    ASSERT_EQ(command(1, XDM_MODEL_E164_DN_CODE, XDM_COMMAND_CREATE, dnCode("4499", "Vacant", kMgmtInterceptDest)), 0)
        << m_reply;
    EXPECT_EQ(routedOn(1, "4499123"), "intercept:" + std::to_string(id));

    auto key = [id](int16_t order) {
        XdmTreatmentId_t k;
        k.m_intercept.m_id = id;
        k.m_order = order;
        return k;
    };
    // Reordered: the release first.
    XdmPrioritizeTreatment_t move;
    move.m_newOrder = 1;
    move.m_treatment = key(3);
    ASSERT_EQ(command(1, XDM_MODEL_TREATMENT, XDM_COMMAND_SET, move), 0) << m_reply;
    EXPECT_EQ(playedOn(1, id), releaseBusy + "0/0 1/0 ");
    // Its reason modified.
    XdmTreatment_t changed = release(1, congested);
    changed.m_treatment.m_intercept.m_id = id;
    ASSERT_EQ(command(1, XDM_MODEL_TREATMENT, XDM_COMMAND_MODIFY, changed), 0) << m_reply;
    EXPECT_EQ(playedOn(1, id), "2/" + std::to_string(congested) + " 0/0 1/0 ");
    // The tone removed: the announcement closes the gap.
    ASSERT_EQ(command(1, XDM_MODEL_TREATMENT, XDM_COMMAND_REMOVE, key(2)), 0) << m_reply;
    EXPECT_EQ(playedOn(1, id), "2/" + std::to_string(congested) + " 1/0 ");
    EXPECT_EQ(count(1, "select INT_TREATMENTS from INTERCEPT_T where INT_NAME = 'Vacant'"), 2);
}

// The tester is the ENUM look-up process: it is sent each server change,
// the whole server (680 bytes) on create and modify, its key (88) on remove,
// under the command's own message number.
TEST_F(XdmProvisioningNode, TheEnumLookupProcessIsToldOfEveryServerChange)
{
    start(1, XDM::XdmEnumServer::LOOKUP_ALIAS);
    XdmEnumServer_t server;
    std::strcpy(server.m_name, "enum1");
    std::strcpy(server.m_primary, "10.0.0.1");
    std::strcpy(server.m_secondary, "10.0.0.2");
    server.m_cacheSize = 5;
    ASSERT_EQ(command(1, XDM_MODEL_ENUM_SERVER, XDM_COMMAND_CREATE, server), 0) << m_reply;
    EXPECT_EQ(m_reply.find("not told"), std::string::npos) << m_reply;
    ASSERT_EQ(m_sameType.size(), 1u);
    std::vector<unsigned char> body = m_sameType.front();
    ASSERT_EQ(body.size(), 680u);
    XdmEnumServer_t told;
    ASSERT_TRUE(told.set(body.data(), static_cast<int>(body.size())));
    EXPECT_STREQ(told.m_name, "enum1");
    EXPECT_STREQ(told.m_primary, "10.0.0.1");
    EXPECT_STREQ(told.m_secondary, "10.0.0.2");
    const int32_t id = count(1, "select ENUM_SERVER_INDEX from ENUM_SERVER_T where ENUM_SERVER_NAME = 'enum1'");
    EXPECT_EQ(told.m_id, id);

    XdmEnumServer_t cache = server;
    std::strcpy(cache.m_primary, "_");
    std::strcpy(cache.m_secondary, "_");
    cache.m_cacheSize = 9;
    ASSERT_EQ(command(1, XDM_MODEL_ENUM_SERVER, XDM_COMMAND_MODIFY, cache), 0) << m_reply;
    ASSERT_EQ(m_sameType.size(), 1u);
    body = m_sameType.front();
    ASSERT_EQ(body.size(), 680u);
    ASSERT_TRUE(told.set(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(told.m_cacheSize, 9);

    XdmEnumServerId_t gone;
    gone.set(0, "enum1", 0);
    ASSERT_EQ(command(1, XDM_MODEL_ENUM_SERVER, XDM_COMMAND_REMOVE, gone), 0) << m_reply;
    ASSERT_EQ(m_sameType.size(), 1u);
    body = m_sameType.front();
    ASSERT_EQ(body.size(), 88u);
    XdmEnumServerId_t key;
    ASSERT_TRUE(key.set(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(key.m_id, id);
    EXPECT_EQ(count(1, "select count(*) from ENUM_SERVER_T"), 0);
}

// A lawful-intercept target made, queried and removed by commands leaves no
// target datum in any file of the node's log directory (node log, operator
// log, the handler's output) nor in the answers. Trace lines are checked by
// the model's own test, every level on.
TEST_F(XdmProvisioningNode, NoLawfulInterceptTargetDatumReachesTheNodesLogs)
{
    start(1, "xdmlitester");
    XdmSormIntercept_t target;
    std::strcpy(target.m_caseId, "CASE-7781");
    std::strcpy(target.m_digits, "4930123456");
    std::strcpy(target.m_cdcAddress, "10.9.8.7");
    std::strcpy(target.m_cccAddress, "10.9.8.6");
    target.m_numberPlanId = 9999;
    target.m_natureOfAddress = 3;
    target.m_category = 2;
    std::string answers;
    ASSERT_EQ(command(1, XDM_MODEL_SORM_INTERCEPT, XDM_COMMAND_CREATE, target), 0) << m_reply;
    answers += m_reply;
    EXPECT_NE(command(1, XDM_MODEL_SORM_INTERCEPT, XDM_COMMAND_CREATE, target), 0);
    answers += m_reply;
    auto query = std::make_unique<XdmQuerySormIntercept_t>();
    query->m_entry = target;
    query->m_entry.m_numberPlanId = 0;
    EXPECT_GE(command(1, XDM_MODEL_SORM_INTERCEPT, XDM_COMMAND_QUERY, *query), 0);
    answers += m_reply;
    XdmSormInterceptId_t key;
    std::strcpy(key.m_caseId, "CASE-7781");
    ASSERT_EQ(command(1, XDM_MODEL_SORM_INTERCEPT, XDM_COMMAND_REMOVE, key), 0) << m_reply;
    answers += m_reply;
    EXPECT_EQ(count(1, "select count(*) from LI_DATA_T"), 0);
    ASSERT_TRUE(settled(1));
    std::string logged;
    for (const auto& file : std::filesystem::recursive_directory_iterator(m_dir[0] + "/log"))
        if (file.is_regular_file())
            logged += readText(file.path().string());
    EXPECT_NE(logged.find("Xdm1"), std::string::npos);
    for (const char* datum : {"CASE-7781", "4930123456", "10.9.8.7", "10.9.8.6"})
    {
        EXPECT_EQ(logged.find(datum), std::string::npos) << datum;
        EXPECT_EQ(answers.find(datum), std::string::npos) << datum;
    }
}

// Node 1's route changes reach node 2's translation data (the same route
// rows) through node 2's own provisioning process, never its database; a route whose translation
// write fails on node 1 leaves node 1's rows and translation data and node
// 2 as they were; node 2 refuses a copy of the wrong size and a copy from
// any process but node 1's provisioning process.
TEST_F(XdmProvisioningPairNodes, ARouteChangeOnNodeOneReachesNodeTwosTranslationDataOnly)
{
    start(2, "xdmpairroutes");
    trunks(1);
    auto list = routeList("toBerlin", {{5, m_a, 1, "0049"}, {2, m_b, 0, ""}});
    ASSERT_EQ(command(1, XDM_MODEL_E164_DESTINATION, XDM_COMMAND_CREATE, *list), 0) << m_reply;
    ASSERT_EQ(command(1, XDM_MODEL_E164_DN_CODE, XDM_COMMAND_CREATE, dnCode("90", "toBerlin", kMgmtGenericDest)), 0)
        << m_reply;
    const int32_t dest = count(1, "select DEST_ID from E164_DEST_T where DEST_NAME = 'toBerlin'");
    const std::string two = at(m_b, "90301") + "," + at(m_a, "00490301");
    EXPECT_EQ(routedOn(1, "90301"), two);
    // Node 2 keeps the same list, and its route walk gives the same routes:
    // the trunks' kinds reached it with their rows, so digits are deleted
    // and inserted there too.
    const std::string twoRows = routeRows(1, dest);
    ASSERT_EQ(twoRows, "0/-1/2:" + std::to_string(m_b) + "-0+;0/-1/5:" + std::to_string(m_a) + "-1+0049;");
    ASSERT_TRUE(waitFor([&] { return routeRows(2, dest) == twoRows; }, 20000)) << routeRows(2, dest);
    // The DN code's copy comes after the list's: wait for it too.
    EXPECT_TRUE(waitFor([&] { return routedOn(2, "90301") == two; }, 20000)) << routedOn(2, "90301");
    // A route created on node 1.
    auto third = routeList("toBerlin", {{7, m_c, 0, "7"}});
    ASSERT_EQ(command(1, XDM_MODEL_E164_ROUTE, XDM_COMMAND_CREATE, *third), 0) << m_reply;
    const std::string three = two + "," + at(m_c, "790301");
    EXPECT_EQ(routedOn(1, "90301"), three);
    const std::string threeRows = routeRows(1, dest);
    ASSERT_NE(threeRows, twoRows);
    ASSERT_TRUE(waitFor([&] { return routeRows(2, dest) == threeRows; }, 20000)) << routeRows(2, dest);
    EXPECT_EQ(routedOn(2, "90301"), three);
    EXPECT_EQ(count(1, "select count(*) from E164_ROUTE_T"), 3);
    EXPECT_EQ(count(2, "select count(*) from E164_ROUTE_T"), 0);
    EXPECT_EQ(count(2, "select count(*) from E164_DEST_T"), 0);

    // Node 1's translation data holds index 9 of the list already (written
    // behind its database's back): the route's rows are written, then its
    // translation write is refused; nothing stays anywhere.
    {
        cTranslationOf file(m_dir[0]);
        ASSERT_EQ(XLA::xlaProvisionRoute({dest, 9, m_a, 0, "", 0}), 0);
    }
    const std::string before = routedOn(1, "90301");
    const std::string beforeRows = routeRows(1, dest);
    ASSERT_NE(before, three);
    auto blocked = routeList("toBerlin", {{9, m_d, 0, ""}});
    EXPECT_EQ(command(1, XDM_MODEL_E164_ROUTE, XDM_COMMAND_CREATE, *blocked), 75) << m_reply;
    EXPECT_EQ(count(1, "select count(*) from E164_ROUTE_T"), 3);
    EXPECT_EQ(routedOn(1, "90301"), before);
    EXPECT_EQ(routeRows(1, dest), beforeRows);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(routeRows(2, dest), threeRows);

    // Copies sent to node 2 by this process: one byte short, and whole.
    XLA::XlaTblRouteList forged;
    forged.m_routes[0].m_routeIndex = 4;
    forged.m_routes[0].m_referenceNumber = m_b;
    forged.m_routes[0].m_referenceType = XLA::XlaTblRoute::REF_SIP_ENDPOINT;
    std::strcpy(forged.m_routes[0].m_insertDigits, "00");
    forged.m_count = 1;
    XDM::XdmPropagateGenericDestination_t copy;
    copy.set(XDM_COMMAND_CREATE, 1, 77u, "forged", forged, 0xFFFFFFFFu);
    std::vector<unsigned char> image = imageOf(copy);
    {
        cTranslationOf file(m_dir[1]);
        XLA::XlaCodeRecord code;
        code.m_prefix = "955";
        code.m_destType = XLA::XLA_DEST_ROUTE_LIST;
        code.m_destId = 77;
        code.m_minLen = 2;
        code.m_maxLen = 15;
        ASSERT_EQ(XLA::xlaProvisionCode(code), 0);
    }
    const std::string unrouted = routedOn(2, "95512");
    std::vector<unsigned char> cut(image.begin(), image.end() - 1);
    ASSERT_TRUE(post(2, XDM::XDM_MSG_PROPAGATE_GENERIC_DESTINATION, cut));
    ASSERT_TRUE(post(2, XDM::XDM_MSG_PROPAGATE_GENERIC_DESTINATION, image));
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(routeRows(2, 77), "");
    EXPECT_EQ(routedOn(2, "95512"), unrouted);
    EXPECT_EQ(routeRows(2, dest), threeRows);
}

// Classes of service, their two maps and rate areas changed on node 1 reach
// node 2's translation data through the copies node 1's commands send, never
// node 2's database: the default CPC class of service and its change, a
// class-of-service map and its OLI change (the update flag), an OLI map, a
// rate area group, and the removals.
TEST_F(XdmProvisioningPairNodes, ServiceRegionChangesOnNodeOneReachNodeTwosTranslationData)
{
    start(2, "xdmpairregions");
    auto cos = [](const char* name, int32_t number, int32_t defaultCpc, const char* newName = "") {
        XdmClassService_t c;
        std::snprintf(c.m_name, sizeof c.m_name, "%s", name);
        std::snprintf(c.m_newName, sizeof c.m_newName, "%s", newName);
        c.m_number = number;
        c.m_defaultCpcCos = defaultCpc;
        return c;
    };
    auto translatedCos = [&](int n, int number) {
        cTranslationOf file(m_dir[n - 1]);
        XLA::XlaTblDefaultCpcCos row;
        row.m_cpc = static_cast<uint16_t>(number);
        if (XLA::XlaCosCpcOliAni2TblModifier::getDefaultCpcCos(row) != 0)
            return std::string("none");
        return std::to_string(static_cast<int16_t>(row.m_cos));
    };
    auto translatedMap = [&](int n, int number) {
        cTranslationOf file(m_dir[n - 1]);
        XLA::XlaTblCosCpcOliAni2 row;
        row.m_cos = static_cast<int16_t>(number);
        if (XLA::XlaCosCpcOliAni2TblModifier::getCosCpcOliAni2(row) != 0)
            return std::string("none");
        return std::string(row.m_cpc) + "/" + std::to_string(row.m_oli);
    };
    auto translatedOli = [&](int n, int oli) {
        cTranslationOf file(m_dir[n - 1]);
        XLA::XlaTblOliCos row;
        row.m_oli = oli;
        if (XLA::XlaCosCpcOliAni2TblModifier::getOliCos(row) != 0)
            return std::string("none");
        return std::to_string(row.m_cos);
    };
    auto translatedArea = [&](int n, int group) {
        cTranslationOf file(m_dir[n - 1]);
        XLA::XlaTblRateArea row;
        row.m_rateArea = group;
        if (XLA::XlaRateAreaTblModifier::getRateArea(row) != 0)
            return std::string("none");
        return std::string(row.m_lata) + "/" + std::to_string(row.m_localTollId);
    };

    ASSERT_EQ(command(1, XDM_MODEL_CLASS_OF_SERVICE, XDM_COMMAND_CREATE, cos("basic", 200, -1)), 0) << m_reply;
    ASSERT_EQ(command(1, XDM_MODEL_CLASS_OF_SERVICE, XDM_COMMAND_CREATE, cos("gold", 250, 200)), 0) << m_reply;
    EXPECT_EQ(translatedCos(1, 250), "200");
    EXPECT_TRUE(waitFor([&] { return translatedCos(2, 250) == "200"; }, 20000)) << translatedCos(2, 250);
    EXPECT_EQ(translatedCos(2, 200), "-1");
    ASSERT_EQ(command(1, XDM_MODEL_CLASS_OF_SERVICE, XDM_COMMAND_MODIFY, cos("gold", -2, -1)), 0) << m_reply;
    EXPECT_TRUE(waitFor([&] { return translatedCos(2, 250) == "-1"; }, 20000)) << translatedCos(2, 250);

    XdmClassServiceMap_t map;
    map.m_cosNumber = 200;
    std::snprintf(map.m_cpc, sizeof map.m_cpc, "%s", "operator");
    map.m_oli = 3;
    ASSERT_EQ(command(1, XDM_MODEL_CLASS_OF_SERVICE_MAP, XDM_COMMAND_CREATE, map), 0) << m_reply;
    EXPECT_TRUE(waitFor([&] { return translatedMap(2, 200) == "operator/3"; }, 20000)) << translatedMap(2, 200);
    map.m_oli = 7;
    ASSERT_EQ(command(1, XDM_MODEL_CLASS_OF_SERVICE_MAP, XDM_COMMAND_MODIFY, map), 0) << m_reply;
    EXPECT_EQ(translatedMap(1, 200), "operator/7");
    EXPECT_TRUE(waitFor([&] { return translatedMap(2, 200) == "operator/7"; }, 20000)) << translatedMap(2, 200);

    XdmOliCosMap_t oli;
    oli.m_oli = 12;
    oli.m_cosNumber = 250;
    ASSERT_EQ(command(1, XDM_MODEL_OLI_COS_MAP, XDM_COMMAND_CREATE, oli), 0) << m_reply;
    EXPECT_TRUE(waitFor([&] { return translatedOli(2, 12) == "250"; }, 20000)) << translatedOli(2, 12);

    XdmRateArea_t area;
    std::snprintf(area.m_name, sizeof area.m_name, "%s", "North");
    area.m_group = 5;
    ASSERT_EQ(command(1, XDM_MODEL_RATE_AREA, XDM_COMMAND_CREATE, area), 0) << m_reply;
    EXPECT_TRUE(waitFor([&] { return translatedArea(2, 5) == "/-1"; }, 20000)) << translatedArea(2, 5);

    // Node 2's database holds none of it.
    for (const char* table : {"CLASS_SERVICE_T", "COS_MAPPING_T", "OLI_COS_MAPPING_T", "RATE_AREA_T"})
        EXPECT_EQ(count(2, std::string("select count(*) from ") + table), 0) << table;

    // The removals reach node 2 too.
    ASSERT_EQ(command(1, XDM_MODEL_OLI_COS_MAP, XDM_COMMAND_REMOVE, oli), 0) << m_reply;
    ASSERT_EQ(command(1, XDM_MODEL_CLASS_OF_SERVICE_MAP, XDM_COMMAND_REMOVE, map), 0) << m_reply;
    ASSERT_EQ(command(1, XDM_MODEL_RATE_AREA, XDM_COMMAND_REMOVE, area), 0) << m_reply;
    ASSERT_EQ(command(1, XDM_MODEL_CLASS_OF_SERVICE, XDM_COMMAND_REMOVE, cos("gold", -2, -1)), 0) << m_reply;
    EXPECT_TRUE(waitFor([&] { return translatedCos(2, 250) == "none"; }, 20000)) << translatedCos(2, 250);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(translatedOli(2, 12), "none");
    EXPECT_EQ(translatedMap(2, 200), "none");
    EXPECT_EQ(translatedArea(2, 5), "none");
    EXPECT_EQ(translatedCos(2, 200), "-1");
}

// A location extension made, changed and removed on node 1 reaches node 2's
// translation data through node 2's own provisioning process (the copy node
// 1 broadcasts), never node 2's database.
TEST_F(XdmProvisioningPairNodes, ALocationExtensionOnNodeOneReachesNodeTwosTranslationDataOnly)
{
    start(2, "xdmpairextensions");
    sql(1, "insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(1, 1, 'NP1')");
    // "length/destination type/E.164 prefix" of node n's translation row.
    auto translated = [&](int n) {
        cTranslationOf file(m_dir[n - 1]);
        XLA::XlaTblPNPCode row;
        row.m_npid = 1;
        std::strcpy(row.m_code, "4711");
        if (XLA::XlaPNPCodeTblModifier::getPNPCode(row) != 0)
            return std::string("none");
        return std::to_string(row.m_length) + "/" + std::to_string(row.m_destType) + "/" + row.m_extension;
    };
    constexpr int16_t kMgmtVacant = 13;
    XdmLocationExtension_t extension;
    extension.set(0, "4711", 6, 0, "", 0, "NP1", 0, "", "4930", 0, "", kMgmtVacant, 0);
    ASSERT_EQ(command(1, XDM_MODEL_PNP_LOCATION_EXTENSION, XDM_COMMAND_CREATE, extension), 0) << m_reply;
    EXPECT_EQ(translated(1), "6/11/4930");
    EXPECT_TRUE(waitFor([&] { return translated(2) == "6/11/4930"; }, 20000)) << translated(2);

    XdmLocationExtension_t longer;
    longer.set(0, "4711", 8, -1, "_", 0, "NP1", -1, "_", "_", -1, "_", 0, 0);
    ASSERT_EQ(command(1, XDM_MODEL_PNP_LOCATION_EXTENSION, XDM_COMMAND_MODIFY, longer), 0) << m_reply;
    EXPECT_TRUE(waitFor([&] { return translated(2) == "8/11/4930"; }, 20000)) << translated(2);
    EXPECT_EQ(count(2, "select count(*) from PNP_LOCATION_EXTENSION_T"), 0);

    XdmRemoveLocationExtension_t removal;
    removal.set(0, "4711", 0, "NP1", 0);
    ASSERT_EQ(command(1, XDM_MODEL_PNP_LOCATION_EXTENSION, XDM_COMMAND_REMOVE, removal), 0) << m_reply;
    EXPECT_TRUE(waitFor([&] { return translated(2) == "none"; }, 20000)) << translated(2);
    EXPECT_EQ(translated(1), "none");
}

// An intercept made concrete on node 1 is played on node 2, whose database
// holds no row of it; treatments whose translation write fails on node 1
// are written nowhere; node 2 refuses a copy of the wrong size or from
// another process.
TEST_F(XdmProvisioningPairNodes, AnInterceptOnNodeOneIsPlayedOnNodeTwo)
{
    start(2, "xdmpairintercepts");
    sql(1, "insert into SIP_REASON_T(REASON_ID, REASON_TYPE, PRIMARY_CAUSE, PRIMARY_TEXT) values(7, 1, 404,"
           " 'Not Found')");
    sql(1, "insert into E164_IP_DEST_T(DEST_ID, DEST_NAME, DEST_TYPE) values(40, 'busytone', 1)");
    ASSERT_EQ(command(1, XDM_MODEL_INTERCEPT, XDM_COMMAND_CREATE, *intercept("Vacant", true)), 0) << m_reply;
    const int32_t id = count(1, "select INT_ID from INTERCEPT_T where INT_NAME = 'Vacant'");
    ASSERT_EQ(command(1, XDM_MODEL_INTERCEPT, XDM_COMMAND_CREATE,
                      *intercept("Vacant", false, {release(2, 7), tone(1)})),
              0)
        << m_reply;
    EXPECT_EQ(playedOn(1, id), "0/0 2/7 ");
    ASSERT_TRUE(waitFor([&] { return playedOn(2, id) == "0/0 2/7 "; }, 20000)) << playedOn(2, id);
    EXPECT_EQ(count(2, "select count(*) from INTERCEPT_T where INT_ID = " + std::to_string(id)), 0);
    EXPECT_EQ(count(2, "select count(*) from TREATMENT_T"), 0);

    // A second intercept, abstract on both nodes; node 1's translation data
    // loses it behind its database's back, so that its treatments' writes
    // fail after their rows: nothing stays on either node.
    ASSERT_EQ(command(1, XDM_MODEL_INTERCEPT, XDM_COMMAND_CREATE, *intercept("Barred", true)), 0) << m_reply;
    const int32_t barred = count(1, "select INT_ID from INTERCEPT_T where INT_NAME = 'Barred'");
    ASSERT_TRUE(settled(2));
    const std::string barredOnTwo = playedOn(2, barred);
    {
        cTranslationOf file(m_dir[0]);
        ASSERT_EQ(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(barred)), 0);
    }
    EXPECT_NE(command(1, XDM_MODEL_INTERCEPT, XDM_COMMAND_CREATE, *intercept("Barred", false, {tone(1)})), 0);
    EXPECT_EQ(count(1, "select count(*) from TREATMENT_T where TRT_INTERCEPT = " + std::to_string(barred)), 0);
    EXPECT_EQ(count(1, "select INT_TREATMENTS from INTERCEPT_T where INT_ID = " + std::to_string(barred)), 0);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(playedOn(2, barred), barredOnTwo);

    // Copies from this process to node 2: one byte short, and whole.
    XLA::XlaTblTrtList list;
    list.m_treatments[0].m_id = 1;
    list.m_treatments[0].m_type = 2;
    list.m_treatments[0].m_sipReason = 7;
    list.m_count = 1;
    auto copy = std::make_unique<XDM::XdmPropagateIntercept_t>();
    copy->set(XDM_COMMAND_CREATE, 1, 4000, "forged", list, 1, 0, 0);
    const std::vector<unsigned char> image = imageOf(*copy);
    std::vector<unsigned char> cut(image.begin(), image.end() - 1);
    const int32_t propagate = commandMessage(XDM_MODEL_INTERCEPT, XDM_COMMAND_PROPAGATE);
    ASSERT_TRUE(post(2, propagate, cut));
    ASSERT_TRUE(post(2, propagate, image));
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(playedOn(2, 4000), "none");
    EXPECT_EQ(playedOn(2, id), "0/0 2/7 ");
}
