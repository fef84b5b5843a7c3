// The reads of the treatment model: one stored treatment, a treatment's
// destination, the query command (list, one, next, first), the list the
// intercept model reads, the count command and the row conversion with its
// intercept values and display names.
#include "XdmTreatmentModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmInterceptModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace XDM
{
namespace
{
constexpr auto kTqNoIntercept = static_cast<XdmCatalogEnum>(828);
constexpr auto kTqUnknown = static_cast<XdmCatalogEnum>(870);
constexpr auto kTqNoDestination = static_cast<XdmCatalogEnum>(1016);
constexpr auto kTqNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kTqNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr auto kTqRowMissing = static_cast<XdmCatalogEnum>(1066);
// The database server's code of a row count that could not be taken.
constexpr auto kTqCountCode = XDM_CAT_NOT_FOUND;
// Destination type 10 has its own look-up in populateDestination, and complete fills in a circuit
// text for this type alone.
constexpr int32_t kTqMediaGateway = 10;

const char* tqKeyword() { return xdmCategoryName(XDM_MODEL_TREATMENT); }
bool tqGiven(const AucString& text) { return text.length() > 0; }
// The text is cut to fit and ends with a terminator, so size must be the real size of the buffer
// behind out.
void tqCopy(char* out, std::size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// The destination part of the record for its kind.
void tqDestination(XdmTreatment_t& r, int32_t*& id, int16_t*& kind, char*& name, char*& circuit)
{
    switch (r.m_type)
    {
    case XDM_TREATMENT_TONE:
        id = &r.m_tone.m_destinationId, kind = &r.m_tone.m_destinationType;
        name = r.m_tone.m_destinationName, circuit = r.m_tone.m_destinationCircuit;
        break;
    case XDM_TREATMENT_SERVICE:
        id = &r.m_service.m_destinationId, kind = &r.m_service.m_destinationType;
        name = r.m_service.m_destinationName, circuit = r.m_service.m_destinationCircuit;
        break;
    // Announcements and any unlisted type share this branch, so all four pointers are set on
    // return and complete can read *id without a null check.
    default:
        id = &r.m_announce.m_destinationId, kind = &r.m_announce.m_destinationType;
        name = r.m_announce.m_destinationName, circuit = r.m_announce.m_destinationCircuit;
        break;
    }
}
} // namespace

// ---- look-ups -------------------------------------------------------------------------------------

XdmCatalogEnum XdmTreatment::populateDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t kind,
                                                 int32_t& id, int32_t& parent, AucString& name, AucString& circuit)
{
    if (kind != kTqMediaGateway)
        return XdmDestination::populate(platform, database, id, name, kind, nullptr);
    // A media gateway circuit, by id, gateway name or circuit.
    parent = 0;
    sXdmCondition c;
    if (id > 0)
        c.add("UNIQUE_INDEX = ?", static_cast<int>(id));
    // The circuit table holds the gateway's index and not its name, so the name is first turned
    // into MG_INDEX. An unknown gateway name ends the look-up even when the id alone would have
    // matched.
    if (tqGiven(name))
    {
        int32_t gateway = 0;
        sXdmCondition byName;
        byName.add("MG_NAME = ?", std::string(-name));
        if (!xdmIntWhere(platform, database, "MG_INDEX", "MEDIA_GATEWAY", byName, gateway))
            return kTqNoDestination;
        c.add("MG_INDEX = ?", static_cast<int>(gateway));
    }
    if (tqGiven(circuit))
        c.add("MG_CIRCUIT_ID = ?", std::string(-circuit));
    int32_t rows = 0;
    // The keys together must match exactly one circuit. With no key at all the condition is empty
    // and nothing is counted; a gateway name alone fits only a gateway with a single circuit,
    // since two circuits give rows = 2 and kTqNoDestination.
    if (c.m_where.empty() || !xdmCountWhere(platform, database, "MEDIA_GATEWAY_CIRCUIT", c, rows) || rows != 1)
        return kTqNoDestination;
    // An id that was given is already confirmed by the count above, so it is read from the table
    // only when missing. The reads below rely on it being set.
    if (id < 1 && !xdmIntWhere(platform, database, "UNIQUE_INDEX", "MEDIA_GATEWAY_CIRCUIT", c, id))
        return kTqNoDestination;
    // The name was not given, so the way is walked back: the matched circuit gives MG_INDEX, and
    // that index gives the gateway's name.
    if (!tqGiven(name))
    {
        int32_t gateway = 0;
        if (!xdmIntWhere(platform, database, "MG_INDEX", "MEDIA_GATEWAY_CIRCUIT", c, gateway))
            return kTqNoDestination;
        // Conditions of whole numbers only.
        AucString gatewayName(68);
        if (database.retrieveValue(gatewayName, "MG_NAME", ("MG_INDEX = " + std::to_string(gateway)).c_str(),
                                   nullptr, platform, 58) != XDM_CAT_SUCCESS)
            return kTqNoDestination;
        name = gatewayName;
    }
    if (!tqGiven(circuit))
    {
        AucString value(68);
        if (database.retrieveValue(value, "MG_CIRCUIT_ID", ("UNIQUE_INDEX = " + std::to_string(id)).c_str(),
                                   nullptr, platform, 54) != XDM_CAT_SUCCESS)
            return kTqNoDestination;
        circuit = value;
    }
    // A gateway whose stored name is empty still resolves; parent then stays 0, because the
    // identifier is looked up by name.
    if (!tqGiven(name))
        return XDM_CAT_SUCCESS;
    return database.retrieveIdentifier(parent, name, platform, 58) == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS
                                                                                      : kTqNoDestination;
}

// Finds the one stored treatment that matches all the keys given, and on success writes its stored
// keys back through the reference parameters. A caller that passes just a name thus gets id, order
// and intercept as well. When no single row is found, record, id, name and order are left
// untouched.
XdmCatalogEnum XdmTreatment::retrieve(XdmPlatform& platform, XdmDatabaseServer& database, XdmTreatment_t& record,
                                      int32_t& id, AucString& name, int32_t& order, int32_t& interceptId,
                                      AucString& interceptName)
{
    const char* fn = "XdmTreatment::retrieve";
    // A failed intercept look-up is traced but does not end the search: the treatment may still be
    // found by its id, name or order.
    if (interceptId >= 1 || tqGiven(interceptName))
    {
        const bool found = XdmIntercept::populate(platform, database, interceptId, interceptName) == XDM_CAT_SUCCESS;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, found ? "%s:%d> Found %s %s(%d) in database"
                                               : "%s:%d> Cannot find %s %s(%d) in database",
                         fn, __LINE__, "intercept", -interceptName, static_cast<int>(interceptId));
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Undefined %s %s(%d)", fn, __LINE__, "intercept", -interceptName,
                         static_cast<int>(interceptId));
    // The keys narrow each other. Ids and orders below 1 count as not given, so a treatment stored
    // with order 0 cannot be searched for by that order.
    sXdmCondition c;
    if (id > 0)
        c.add("TRT_ID = ?", static_cast<int>(id));
    if (tqGiven(name))
        c.add("TRT_NAME = ?", std::string(-name));
    if (interceptId > 0)
        c.add("TRT_INTERCEPT = ?", static_cast<int>(interceptId));
    if (order > 0)
        c.add("TRT_ORDER = ?", static_cast<int>(order));
    if (c.m_where.empty())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cannot uniquely identify %s", fn, __LINE__, tqKeyword());
        return kTqUnknown;
    }
    // The rows are read through a separate object, so whether display names are resolved here
    // depends on that object's m_rowCompletion and not on the caller's.
    XdmTreatment scratch;
    XdmOwnedList<XdmTreatment_t> rows;
    int32_t count = 0;
    // Two matches are refused just like none. An intercept id alone therefore works only while
    // that intercept has a single treatment; with three of them count is 3 and the answer is
    // kTqUnknown.
    if (scratch.readList(platform, database, c, "", rows, count) != XDM_CAT_SUCCESS || count != 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cannot uniquely identify %s. Found %d WHERE: %s", fn, __LINE__,
                         tqKeyword(), static_cast<int>(count), c.m_where.c_str());
        return kTqUnknown;
    }
    // The row belongs to the local list and goes with it on return, so its content is taken over
    // into the caller's record first.
    record.set(*rows.first());
    id = record.m_treatment.m_id;
    name = xdmFieldText(record.m_treatment.m_name).c_str();
    order = record.m_treatment.m_order;
    interceptId = record.m_treatment.m_intercept.m_id;
    interceptName = xdmFieldText(record.m_treatment.m_intercept.m_name).c_str();
    return XDM_CAT_SUCCESS;
}

// ---- rows -----------------------------------------------------------------------------------------

XdmCatalogEnum XdmTreatment::complete(XdmPlatform& platform, XdmDatabaseServer& database, XdmTreatment_t& r,
                                      bool readIntercept)
{
    // The intercept's cycle and interval with each treatment; its name is a
    // display name, read only while names are resolved.
    const int32_t intercept = r.m_treatment.m_intercept.m_id;
    if (readIntercept && intercept >= 1)
    {
        sXdmCondition byId;
        byId.add("INT_ID = ?", static_cast<int>(intercept));
        int32_t value = 0;
        if (xdmIntWhere(platform, database, "INT_CYCLE", "INTERCEPT_T", byId, value))
            r.m_cycle = value;
        if (xdmIntWhere(platform, database, "INT_INTERVAL", "INTERCEPT_T", byId, value))
            r.m_interval = value;
        // The look-up takes the id by reference, so it works on a copy and the record's own id
        // cannot change.
        int32_t id = intercept;
        AucString interceptName(16);
        if (m_rowCompletion &&
            XdmIntercept::populate(platform, database, id, interceptName) == XDM_CAT_SUCCESS)
            tqCopy(r.m_treatment.m_intercept.m_name, sizeof r.m_treatment.m_intercept.m_name, -interceptName);
    }
    // Without name resolution the row is finished here, with the cycle and interval set but no
    // further look-ups made.
    if (!m_rowCompletion)
        return XDM_CAT_SUCCESS;
    int32_t* id = nullptr;
    int16_t* kind = nullptr;
    char* name = nullptr;
    char* circuit = nullptr;
    tqDestination(r, id, kind, name, circuit);
    if (*id >= 1)
    {
        // populateDestination may write to the id it is given, so it gets a copy. The parent it
        // finds is not stored in the record.
        int32_t destination = *id;
        int32_t parent = 0;
        AucString destinationName(68);
        AucString destinationCircuit(68);
        if (populateDestination(platform, database, *kind, destination, parent, destinationName,
                                destinationCircuit) == XDM_CAT_SUCCESS)
        {
            // The size is written out because name is a plain pointer here, and sizeof would give
            // the size of the pointer.
            tqCopy(name, 68, -destinationName);
            // For other kinds populateDestination leaves the circuit empty, and copying it would
            // wipe the text that the record holds.
            if (*kind == kTqMediaGateway)
                tqCopy(circuit, 68, -destinationCircuit);
        }
    }
    if (r.m_tone.m_toneId >= 1)
    {
        int32_t tone = r.m_tone.m_toneId;
        AucString toneName(16);
        if (XdmModel::populate(platform, database, tone, toneName, XDM_MODEL_IP_DESTINATION, nullptr) ==
            XDM_CAT_SUCCESS)
            tqCopy(r.m_tone.m_toneName, sizeof r.m_tone.m_toneName, -toneName);
    }
    return XDM_CAT_SUCCESS;
}

// Reads the treatments that match c, appends them to list and sets count to the number converted.
// The list is not cleared first. No matching row is answered with XDM_CAT_NOT_FOUND, which
// queryList turns into a successful empty answer.
XdmCatalogEnum XdmTreatment::readList(XdmPlatform& platform, XdmDatabaseServer& database, const sXdmCondition& c,
                                      const std::string& order, XdmOwnedList<XdmTreatment_t>& list, int32_t& count)
{
    // One statement: each treatment row joined with its intercept's cycle,
    // interval and name (596 bytes a row).
    const auto started = std::chrono::steady_clock::now();
    count = 0;
    // The condition \"TRT_ID = ?\" becomes \" where TRT_ID = ? and trt.TRT_INTERCEPT =
    // itc.INT_ID\". The join adds no placeholder, so the binds of c still fit. It also drops a
    // treatment whose intercept row does not exist, whereas countList and the single-row queries
    // read TREATMENT_T without the join.
    const std::string where =
        std::string(" where ") + (c.m_where.empty() ? "" : c.m_where + " and ") + "trt.TRT_INTERCEPT = itc.INT_ID";
    const char* const tables = " from TREATMENT_T as trt, INTERCEPT_T as itc";
    const std::string select =
        std::string("select trt.TRT_ID, trt.TRT_NAME, trt.TRT_ORDER, trt.TRT_INTERCEPT, trt.TRT_TYPE, trt.TRT_TONE,"
                    " trt.TRT_DURATION, trt.TRT_ANNOUNCE, trt.TRT_ATTRIBUTES, trt.TRT_DEST_ID, trt.TRT_DEST_TYPE,"
                    " trt.TRT_DEST_PARENT, trt.TRT_REASON_ID, itc.INT_CYCLE, itc.INT_INTERVAL, itc.INT_NAME") +
        tables + where + (order.empty() ? "" : " order by " + order);
    // The count shares the tables and the where text with the select, so both statements take the
    // same binds and cover the same rows.
    const std::string counting = std::string("select count(*)") + tables + where;
    // One entry for each selected column, in the order of the select. A column added, removed or
    // moved there must change here too, together with the count of 16 and the offsets below.
    const cDBEntryFormat format[] = {{DB_COL_INT32, 4}, {DB_COL_TEXT, 16},  {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
                                     {DB_COL_INT32, 4}, {DB_COL_INT32, 4},  {DB_COL_INT32, 4}, {DB_COL_TEXT, 512},
                                     {DB_COL_INT32, 4}, {DB_COL_INT32, 4},  {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
                                     {DB_COL_INT32, 4}, {DB_COL_INT32, 4},  {DB_COL_INT32, 4}, {DB_COL_TEXT, 16}};
    DBQueryDescriptor descriptor;
    descriptor.initialize(format, 16);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // The buffer is handed over by the query and freed when this method returns, so the records
    // must copy what they keep.
    std::unique_ptr<char[]> data(database.query(bytes, rows, code, descriptor, select.c_str(), counting.c_str(),
                                                XDM_QUERY_ONE_ROW_LAST + 1, c.m_binds));
    platform.addDatabaseAccessCount(1);
    // The read's own time, whatever it found.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Took [%2.5f] seconds to query %d treatments", "XdmTreatment::readList",
                     __LINE__, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                     static_cast<int>(rows));
    if (data == nullptr || rows < 1)
        return code != 0 ? static_cast<XdmCatalogEnum>(code) : XDM_CAT_NOT_FOUND;
    const int32_t width = descriptor.rowWidth();
    // These offsets follow from the format: id and name take 4 + 16 = 20 bytes, five numbers bring
    // it to 40, the 512-byte announcement to 552 and five more numbers to 572. The cycle starts
    // there, the interval at 576 and the intercept name at 580, which ends the row at 596.
    constexpr int32_t kCycleAt = 572;
    constexpr int32_t kIntervalAt = 576;
    constexpr int32_t kInterceptNameAt = 580;
    // Rows that do not lie fully inside the buffer are left out. With 1192 bytes and a width of
    // 596, the third of three reported rows would need 1788 bytes, so the loop stops after two and
    // count is 2.
    for (int32_t i = 0; i < rows && width > 0 && (i + 1) * width <= bytes; ++i)
    {
        const char* row = data.get() + static_cast<std::ptrdiff_t>(i) * width;
        std::unique_ptr<XdmTreatment_t> record(new (std::nothrow) XdmTreatment_t());
        // A row that cannot be converted ends the read; the records added before it stay in list
        // and count.
        if (record == nullptr || !record->set(row))
        {
            XDM_TRACE_CATALOG("XdmTreatment::readList", XDM_LEVEL_ERROR, 1065, tqKeyword());
            return kTqNoRecord;
        }
        // The three joined columns follow the treatment's own columns in the row and are copied
        // here by their offsets.
        std::memcpy(&record->m_cycle, row + kCycleAt, sizeof record->m_cycle);
        std::memcpy(&record->m_interval, row + kIntervalAt, sizeof record->m_interval);
        // A name may fill all 16 bytes without a terminator, so its length is bounded before the
        // text is copied.
        tqCopy(record->m_treatment.m_intercept.m_name, sizeof record->m_treatment.m_intercept.m_name,
               std::string(row + kInterceptNameAt, strnlen(row + kInterceptNameAt, 16)).c_str());
        complete(platform, database, *record, false);
        list.add(std::move(record));
        ++count;
    }
    return XDM_CAT_SUCCESS;
}

// Turns one raw row of the treatment table into a record and adds it to m_results. The row comes
// without the join of readList, so complete is told to read the intercept's cycle and interval
// itself.
XdmCatalogEnum XdmTreatment::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    std::unique_ptr<XdmTreatment_t> record(new (std::nothrow) XdmTreatment_t());
    if (record == nullptr)
        return kTqNoRecord;
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmTreatment::assignQuery", XDM_LEVEL_ERROR, 1066, tqKeyword());
        return kTqRowMissing;
    }
    complete(platform, database, *record, true);
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// ---- queries and counts -------------------------------------------------------------------------

XdmCatalogEnum XdmTreatment::queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    identify();
    sXdmCondition c;
    if (m_interceptId != 0 || tqGiven(m_interceptName))
    {
        if (XdmIntercept::populate(platform, database, m_interceptId, m_interceptName) != XDM_CAT_SUCCESS)
            return write(platform, database, 0, kTqNoIntercept, nullptr);
        c.add("TRT_INTERCEPT = ?", static_cast<int>(m_interceptId));
    }
    if (m_id != 0 || tqGiven(m_name))
    {
        // The look-up takes the order by reference, so a copy is passed and m_order keeps the
        // value of the command.
        int32_t order = m_order;
        if (populate(platform, database, m_id, m_name, order, m_interceptId, m_interceptName) != XDM_CAT_SUCCESS)
            return write(platform, database, 0, kTqUnknown, nullptr);
        // The treatment's id is enough from here on, so the intercept condition is replaced and
        // not added to.
        c = sXdmCondition{};
        c.add("TRT_ID = ?", static_cast<int>(m_id));
    }
    // The intercept comes first in both sort orders, so the treatments of one intercept stay
    // together.
    const std::string order = m_sortType != 0 ? "TRT_INTERCEPT, TRT_ORDER" : "TRT_INTERCEPT, TRT_ID";
    const XdmCatalogEnum read = readList(platform, database, c, order, m_results, count);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // An empty table or an intercept without treatments is no error: XDM_CAT_NOT_FOUND leaves
    // result at success and count at 0.
    if (read == XDM_CAT_SUCCESS)
        platform.statistics().addQueried(XDM_MODEL_TREATMENT, count);
    else if (read != XDM_CAT_NOT_FOUND)
        result = read;
    if (result != XDM_CAT_SUCCESS)
        count = 0;
    return write(platform, database, count, result, nullptr);
}

// Runs the list query for one intercept and hands its records to the caller's list. It replaces
// this object's intercept keys and results; an id or name still set in m_id or m_name would narrow
// the list further.
XdmCatalogEnum XdmTreatment::queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t interceptId,
                                       const AucString& interceptName, XdmOwnedList<XdmTreatment_t>& list)
{
    m_interceptId = interceptId;
    m_interceptName = interceptName;
    XdmModel::identify(m_identifier, m_interceptId, m_interceptName);
    // Without this check an empty key would make the query below list the treatments of all
    // intercepts. The caller's list is not touched on this return.
    if (m_interceptId < 1 && !tqGiven(m_interceptName))
    {
        XDM_TRACE_CATALOG("XdmTreatment::queryList", XDM_LEVEL_WARNING, 1027, "intercept", -m_identifier);
        return static_cast<XdmCatalogEnum>(1027);
    }
    clearQuery();
    list.clear();
    int32_t count = 0;
    const XdmCatalogEnum result = queryList(platform, database, count);
    if (result == XDM_CAT_SUCCESS)
        for (XdmTreatment_t* r = m_results.first(); r != nullptr; r = m_results.next())
        {
            // The records in m_results remain this object's property, so the caller's list gets
            // records of its own.
            auto copy = std::make_unique<XdmTreatment_t>();
            copy->set(*r);
            list.add(std::move(copy));
        }
    return result;
}

// Type 0 goes to queryList. Types 1, 2 and 3 answer at most one row: 1 needs a key that leads to a
// treatment or an intercept, 2 continues after the given position, and 3 without any key takes the
// first row of the sort order.
XdmCatalogEnum XdmTreatment::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    if (m_queryType == 0)
        return queryList(platform, database, count);
    count = 0;
    clearQuery();
    // This is settled before the treatment look-up, which also receives the intercept keys. Taken
    // afterwards, an intercept filled in from the treatment would look like one that was given but
    // not found, and the query would be refused.
    const bool interceptGiven = m_interceptId != 0 || tqGiven(m_interceptName);
    const bool found = interceptGiven &&
                       XdmIntercept::populate(platform, database, m_interceptId, m_interceptName) == XDM_CAT_SUCCESS;
    const bool treatmentGiven = m_id != 0 || tqGiven(m_name);
    // The treatment is looked up by whatever keys there are: the intercept
    // alone names its only treatment; no key at all is traced as such.
    int32_t order = m_order;
    const bool treatment =
        populate(platform, database, m_id, m_name, order, m_interceptId, m_interceptName) == XDM_CAT_SUCCESS;
    // The order found is kept because a type 2 query sorted by order continues from it.
    if (treatment)
        m_order = static_cast<int16_t>(order);
    identify();
    if (interceptGiven && !found)
        return write(platform, database, 0, kTqNoIntercept, nullptr);
    if (treatmentGiven && !treatment)
        return write(platform, database, 0, kTqUnknown, nullptr);
    const std::string orderBy = m_sortType != 0 ? "TRT_INTERCEPT, TRT_ORDER" : "TRT_INTERCEPT, TRT_ID";
    sXdmCondition c;
    switch (m_queryType)
    {
    case 1:
    case 3:
        // When the intercept has several treatments and none was named, the look-up finds no
        // single one, so the condition falls back to the intercept and the first row in the sort
        // order is the answer.
        if (treatment)
            c.add("TRT_ID = ?", static_cast<int>(m_id));
        else if (found)
            c.add("TRT_INTERCEPT = ?", static_cast<int>(m_interceptId));
        else if (m_queryType == 1)
            return write(platform, database, 0, kTqUnknown, nullptr);
        break;
    case 2:
        // The position is the intercept plus the id or order, matching the sort. After treatment 7
        // of intercept 3, sorted by id, the search is for intercept 3 with an id above 7. With
        // just an intercept known it starts at the next intercept, and with no key at the
        // beginning of the table.
        if (treatment)
        {
            c.add("TRT_INTERCEPT = ?", static_cast<int>(m_interceptId));
            if (m_sortType == 0)
                c.add("TRT_ID > ?", static_cast<int>(m_id));
            else
                c.add("TRT_ORDER > ?", static_cast<int>(m_order));
        }
        else if (found)
            c.add("TRT_INTERCEPT > ?", static_cast<int>(m_interceptId));
        break;
    default: return write(platform, database, 0, kTqNotServed, nullptr);
    }
    // One row for the first and next queries; a continued query goes on
    // in the following intercepts when its own has no more.
    const AucPaging* paging = nullptr;
    // Both reads of a type 2 query go through this, so they share the sort order and the cut to
    // one row. The buffer may hold more rows than rows then says.
    auto read = [&](const sXdmCondition& where, int32_t& rows, int32_t& code) {
        int32_t bytes = 0;
        std::unique_ptr<char[]> found = xdmRowsWhere(&platform, database, XDM_MODEL_TREATMENT, "TREATMENT_T", where,
                                                     orderBy, paging, bytes, rows, code);
        // Queries of one, next and first answer the first row of the order.
        if (rows > 1)
            rows = 1;
        return found;
    };
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = read(c, rows, code);
    // The treatment was the last of its intercept, or the read gave no row: the search moves to
    // higher intercept ids. In the example of treatment 7 in intercept 3, this finds the first
    // treatment of intercept 4, or of 5 if 4 has none. The second read replaces the rows and code
    // of the first.
    if (m_queryType == 2 && treatment && (data == nullptr || code != 0 || rows != 1))
    {
        sXdmCondition next;
        next.add("TRT_INTERCEPT > ?", static_cast<int>(m_interceptId));
        data = read(next, rows, code);
    }
    // Running past the last treatment is a successful answer with count 0; other codes of the
    // database are passed on.
    if (data == nullptr || rows < 1)
        return write(platform, database, 0, code == 0 || code == XDM_CAT_NOT_FOUND ? XDM_CAT_SUCCESS
                                                                                  : static_cast<XdmCatalogEnum>(code),
                     nullptr);
    platform.statistics().addQueried(XDM_MODEL_TREATMENT, rows);
    // addQuery works with the width of a database row, so m_objectBytes is switched for that call
    // and set back to the record's image size before the result is checked, which covers the
    // failing path too.
    m_objectBytes = xdmRowWidth(database, XDM_MODEL_TREATMENT);
    const XdmCatalogEnum added = addQuery(data.get(), rows * m_objectBytes, rows, database, platform);
    m_objectBytes = XdmTreatment_t::IMAGE_SIZE;
    if (added != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmTreatment::query", XDM_LEVEL_ERROR, 1065, tqKeyword());
        return write(platform, database, 0, kTqNoRecord, nullptr);
    }
    count = rows;
    return write(platform, database, count, XDM_CAT_SUCCESS, nullptr);
}

// Counts the treatments of one intercept, or of all intercepts when none is given, and puts the
// number into the reply text.
XdmCatalogEnum XdmTreatment::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    // Noted before the look-up, which can change both keys. It tells a wrong intercept, which is
    // an error, from a missing one, which means all treatments. An id of -1 without a name counts
    // as not given here, although query treats any id other than 0 as given.
    const bool given = m_interceptId >= 1 || tqGiven(m_interceptName);
    sXdmCondition c;
    if (XdmIntercept::populate(platform, database, m_interceptId, m_interceptName) == XDM_CAT_SUCCESS)
        c.add("TRT_INTERCEPT = ?", static_cast<int>(m_interceptId));
    else if (given)
        return failWith(kTqNoIntercept, 62, tqKeyword());
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "TREATMENT_T", c, rows))
        return failWith(kTqCountCode, 62, tqKeyword());
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), tqKeyword());
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
