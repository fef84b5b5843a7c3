// Call translation (translateAddress) over a numbering plan provisioned
// through the number-code models' commands: 1,000 office codes with 100
// home DNs each (100,000, assigned to a subscriber endpoint), one HOME_DN
// DN code per office in plan 1 and 3,000 trunk-prefix DN codes in each of
// three plans (10,000 DN codes), each routed to a trunk whose route
// rewrites the digits; and the data download of the plan.
//   TranslateHomeDn        a home DN number: DN code, office, home DN, endpoint
//   TranslateTrunkPrefix   a trunk-prefix number: DN code, route list, digits
//   TranslateAll           the plan's DN codes, office codes and home DNs
//                          written anew from the node database
// Run: build/bin/provnumbercode_bench
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmDnCode.h"
#include "XdmDnCodeModel.h"
#include "XdmGenericDestinationModel.h"
#include "XdmHomeDn.h"
#include "XdmHomeDnModel.h"
#include "XdmOfficeCode.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPlatform.h"
#include "XdmRouteDestination.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "XlaTranslate.h"

#include "DalDb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kOffices = 1000;
constexpr int kDnsPerOffice = 100;
constexpr int kPlans = 3;
constexpr int kTrunkCodesPerPlan = 3000;
// Endpoint ids that the benchmarks expect back from translate(), so a wrong route shows as a wrong
// number.
constexpr int32_t kTrunk = 301;
constexpr int32_t kSubscriber = 310;

// Office codes run from 5000 to 5999 and trunk codes from 60000 to 62999. The first digit
// separates the kinds and the width is fixed within a kind, so no code is a prefix of another.
std::string officeOf(int i) { return std::to_string(5000 + i); }
std::string trunkCodeOf(int i) { return std::to_string(60000 + i); }

// Extends the small test sizes with the digit limits of the models. The plan must stay inside
// them: "0049" fits the 8 inserted digits, and the 5-digit trunk codes fit the 15 of a DN code.
std::map<std::string, std::string> benchSettings()
{
    std::map<std::string, std::string> s = shmtest::kSmallSizes;
    s["Quv/Xdm/GenRoute/digitsToInsert/maxLen"] = "8";
    s["Quv/Xdm/DnCode/digits/minLen"] = "1";
    s["Quv/Xdm/DnCode/digits/maxLen"] = "15";
    s["Quv/Xdm/DnCode/countryCode/maxLen"] = "3";
    s["Quv/Xdm/DnCode/npa/maxLen"] = "6";
    s["Quv/Xdm/OfficeCode/digits/maxLen"] = "14";
    s["Quv/Xdm/HomeDn/digits/minLen"] = "1";
    s["Quv/Xdm/HomeDn/digits/maxLen"] = "12";
    s["Quv/Xdm/OfficeCode/countryCode/maxLen"] = "3";
    s["Quv/Xdm/OfficeCode/areaCode/maxLen"] = "6";
    return s;
}

template <class TRecord>
std::vector<unsigned char> imageOf(const TRecord& record)
{
    std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
    record.image(image.data(), static_cast<int>(image.size()));
    return image;
}

// A node with its database and translation data, provisioned once.
struct sNode
{
    // Any early return leaves m_ready false, and the benchmarks then report an error instead of
    // timing an incomplete plan.
    sNode()
    {
        if (!XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries) ||
            !m_configuration.read())
            return;
        m_translation.setConfiguration(&m_configuration);
        m_translation.setCacheAction(XDM::XDM_CACHE_CREATE);
        int reconnect = 5;
        short mode = 2;
        if (!m_translation.initialize() || !m_database.initialize(reconnect, mode))
            return;
        for (int p = 1; p <= kPlans; ++p)
            sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(" +
                std::to_string(p) + ", 1, 'NP" + std::to_string(p) + "')");
        // Endpoints are entered on both sides, as a database row and in the translation data,
        // because no endpoint model is used here that would write the two together.
        for (auto [id, name, auth] : {std::tuple{kTrunk, "gw1", 2}, std::tuple{kSubscriber, "alice", 1}})
        {
            sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE, ACCOUNT_AUTH) values('" + std::string(name) + "', " +
                std::to_string(id) + ", 3, " + std::to_string(auth) + ")");
            XLA::Endpoint ep;
            ep.m_epId = id;
            XLA::xlaProvisionEndpoint(ep);
            XLA::xlaProvisionEndpointClass({id, XLA::XLA_EP_TYPE_TRUNK, 0, 0, 0});
        }
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        m_ready = provision();
    }
    ~sNode() { m_translation.terminate(); }

    void sql(const std::string& statement) { m_database.executeBound(m_platform, statement.c_str(), "", {}); }

    // One command; commits in batches (each is still a model command).
    template <class TModel>
    bool command(XdmCommandCategoryEnum operation, const std::vector<unsigned char>& image, bool last)
    {
        if (m_batch == 0)
            m_translation.beginCommand();
        TModel model;
        // Leaves the commit to this function; a model that committed by itself would end the batch
        // after one command.
        model.setNoCommit(true);
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0, image.data(), static_cast<int32_t>(image.size()),
                                                           operation);
        if (result != XDM_CAT_SUCCESS)
        {
            std::fprintf(stderr, "command failed %d: %s\n", static_cast<int>(result), model.getReply());
            // The batch stays open on a failure. The callers stop at once, so provision() returns
            // false and the plan is not used.
            return false;
        }
        // The caller must pass last on the final command of a run, or the remainder of a batch
        // would stay uncommitted. The offices need 4 x 1,000 commands, which is 20 full batches,
        // but other sizes need not divide evenly.
        if (++m_batch >= 200 || last)
        {
            m_database.commit(m_platform, XDM_CAT_SUCCESS);
            m_translation.endCommand(true);
            m_batch = 0;
        }
        return true;
    }

    // The order follows the references: route lists before the DN codes that name them, and for an
    // office its code, then its home DNs, then their endpoint, then the DN code leading to it.
    bool provision()
    {
        // A route list per plan: the trunk, two digits deleted, "0049" put in front.
        for (int p = 1; p <= kPlans; ++p)
        {
            auto r = std::make_unique<XdmRouteDestination_t>();
            std::snprintf(r->m_destination.m_name, sizeof r->m_destination.m_name, "toTrunk%d", p);
            r->m_destination.m_signaling = 1;
            r->m_destination.m_bearer = 1;
            r->m_destination.m_numberPlanId = p;
            r->m_destination.m_eddMin = 1;
            r->m_destination.m_eddMax = 24;
            r->m_count = 1;
            XdmGenericRoute_t& route = r->m_routes[0];
            route.m_id = 1;
            route.m_referenceId = kTrunk;
            route.m_referenceType = 6;
            // Deleting 2 digits and inserting "0049" turns 600001234567 into 00490001234567.
            // TranslateTrunkPrefix computes its expected digits by the same rule, so the two must
            // be changed together.
            route.m_digitsToDelete = 2;
            std::strcpy(route.m_digitsToInsert, "0049");
            route.m_natureOfAddress = 0;
            route.m_outDigitPulsing = 0;
            if (!command<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*r), true))
                return false;
        }
        for (int i = 0; i < kOffices; ++i)
        {
            const std::string office = officeOf(i);
            XdmOfficeCode_t o;
            std::snprintf(o.m_code, sizeof o.m_code, "%s", office.c_str());
            o.m_countryCodeLength = 2;
            o.m_areaCodeLength = 2;
            o.m_attributes = 0;
            if (!command<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(o), false))
                return false;
            XdmCreateHomeDn_t range;
            std::snprintf(range.m_officeCode, sizeof range.m_officeCode, "%s", office.c_str());
            std::snprintf(range.m_startCode, sizeof range.m_startCode, "0000");
            // Both ends of the range are included: 0000 to 0099 makes 100 numbers. The assignment
            // below must use the same bounds to reach all of them.
            std::snprintf(range.m_endCode, sizeof range.m_endCode, "%04d", kDnsPerOffice - 1);
            if (!command<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range), false))
                return false;
            XdmModifyHomeDn_t assign;
            assign.m_modifyType = 2;
            std::snprintf(assign.m_officeCode, sizeof assign.m_officeCode, "%s", office.c_str());
            std::snprintf(assign.m_startCode, sizeof assign.m_startCode, "0000");
            std::snprintf(assign.m_endCode, sizeof assign.m_endCode, "%04d", kDnsPerOffice - 1);
            assign.m_destinationId = kSubscriber;
            assign.m_destinationType = 6;  // endpoint
            if (!command<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(assign), false))
                return false;
            XdmDnCode_t code;
            std::snprintf(code.m_dn, sizeof code.m_dn, "%s", office.c_str());
            code.m_natureOfAddress = 4;  // INTERNATIONAL
            code.m_raGroup = -1;
            code.m_cosNumber = -1;
            // The DN code's digits and its destination are the same text, so the number 50000042
            // finds code 5000, which leads to office 5000 and there to home DN 0042.
            std::snprintf(code.m_destinationName, sizeof code.m_destinationName, "%s", office.c_str());
            code.m_destinationType = 14;  // HOME_DN
            code.m_numberPlanId = 1;
            std::memset(code.m_npa, 0, sizeof code.m_npa);
            if (!command<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code), i == kOffices - 1))
                return false;
        }
        for (int p = 1; p <= kPlans; ++p)
            for (int i = 0; i < kTrunkCodesPerPlan; ++i)
            {
                XdmDnCode_t code;
                std::snprintf(code.m_dn, sizeof code.m_dn, "%s", trunkCodeOf(i).c_str());
                code.m_natureOfAddress = 4;
                code.m_raGroup = -1;
                code.m_cosNumber = -1;
                // The same digits exist in all three plans, and the plan id keeps the codes apart.
                // Each plan's codes lead to that plan's own route list.
                std::snprintf(code.m_destinationName, sizeof code.m_destinationName, "toTrunk%d", p);
                code.m_destinationType = 5;  // generic destination
                code.m_numberPlanId = p;
                std::memset(code.m_npa, 0, sizeof code.m_npa);
                if (!command<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code), i == kTrunkCodesPerPlan - 1))
                    return false;
            }
        return true;
    }

    // The member order matters: members are built from top to bottom and destroyed in reverse, so
    // the node environment with its settings exists before the others and outlives them.
    shmtest::cShmTestNode m_node{benchSettings()};
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmTranslationServer m_translation;
    XDM::XdmDatabaseServer m_database;
    int m_batch = 0;
    bool m_ready = false;
};

sNode& node()
{
    // Built on the first call and then shared by the benchmarks, which may be entered several
    // times while the library settles the iteration count. The first call is made before the timed
    // loop.
    static sNode n;
    return n;
}

// The endpoint of the first route, -1 when the number is not routed.
int32_t translate(const char* dialled, std::string* digits = nullptr)
{
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    XLA::XlaOrigInfo orig;
    orig.m_bearerCap = -1;
    // Numbers are looked up in plan 1, the one plan that has both home DN and trunk codes. The
    // equal digits in plans 2 and 3 are there as volume.
    orig.m_npid = 1;
    // The route count is tested last and guards getRoute(0) below, so an empty list gives -1. On
    // any -1 the caller's digits keep their former content.
    if (xlaUtility::translateAddress(orig, dialled, reply, result) != 0 ||
        reply.m_returnCode != XLA::XLA_RC_SUCCESS || reply.m_routeList.getNumRoutes() < 1)
        return -1;
    const auto* r = reinterpret_cast<const XLA::XlaEndpointRoute*>(reply.m_routeList.getRoute(0));
    if (digits != nullptr)
        *digits = r->m_outDigits;
    return r->m_epId;
}

void TranslateHomeDn(benchmark::State& state)
{
    if (!node().m_ready)
    {
        state.SkipWithError("plan not provisioned");
        return;
    }
    std::vector<std::string> numbers;
    // Steps of 7 and 13 spread the sample over the plan: 143 offices with 8 home DNs each, 1,144
    // numbers, which the timed loop then goes through in turn.
    for (int i = 0; i < kOffices; i += 7)
        for (int dn = 0; dn < kDnsPerOffice; dn += 13)
        {
            char text[16];
            std::snprintf(text, sizeof text, "%s%04d", officeOf(i).c_str(), dn);
            numbers.emplace_back(text);
        }
    std::size_t k = 0;
    for (auto _ : state)
        if (translate(numbers[k++ % numbers.size()].c_str()) != kSubscriber)
        {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("home DN not routed to its endpoint");
            return;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TranslateHomeDn);

void TranslateTrunkPrefix(benchmark::State& state)
{
    if (!node().m_ready)
    {
        state.SkipWithError("plan not provisioned");
        return;
    }
    std::vector<std::string> numbers;
    // A step of 11 gives 273 codes, each followed by seven more digits, so the translation has to
    // match a prefix and not the whole number.
    for (int i = 0; i < kTrunkCodesPerPlan; i += 11)
        numbers.push_back(trunkCodeOf(i) + "1234567");
    std::size_t k = 0;
    std::string digits;
    for (auto _ : state)
    {
        const std::string& number = numbers[k++ % numbers.size()];
        // The result is checked on each pass, so building the expected text is part of the
        // measured time. The digits are read only after the endpoint matched, when they are known
        // to be fresh.
        if (translate(number.c_str(), &digits) != kTrunk || digits != "0049" + number.substr(2))
        {
            state.SkipWithError("trunk prefix not routed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TranslateTrunkPrefix);

void TranslateAll(benchmark::State& state)
{
    if (!node().m_ready)
    {
        state.SkipWithError("plan not provisioned");
        return;
    }
    sNode& n = node();
    for (auto _ : state)
    {
        AucString order(0);
        XDM::XdmOfficeCode offices;
        XDM::XdmHomeDn homeDns;
        XDM::XdmDnCode codes;
        // One bracket holds all three downloads, and its end is told whether they succeeded as a
        // whole. Each stage runs only if the one before it did.
        n.m_translation.beginCommand();
        bool loaded = offices.translateAll(n.m_platform, n.m_database, &n.m_translation, order, nullptr) ==
                      XDM_CAT_SUCCESS;
        loaded = loaded && homeDns.translateAll(n.m_platform, n.m_database, &n.m_translation, order, nullptr) ==
                               XDM_CAT_SUCCESS;
        order = "NUMBER_PLAN_ID, CODE";
        loaded = loaded &&
                 codes.translateAll(n.m_platform, n.m_database, &n.m_translation, order, nullptr) == XDM_CAT_SUCCESS;
        n.m_translation.endCommand(loaded);
        // A home DN number passes through all three rebuilt tables, so one translation of 50000042
        // shows that they work together again.
        if (!loaded || translate("50000042") != kSubscriber)
        {
            state.SkipWithError("download failed");
            return;
        }
    }
    state.counters["dnCodes"] = kOffices + kPlans * kTrunkCodesPerPlan;
    state.counters["homeDns"] = kOffices * kDnsPerOffice;
}
// Fixed at a single pass, since each one writes the whole plan anew.
BENCHMARK(TranslateAll)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
