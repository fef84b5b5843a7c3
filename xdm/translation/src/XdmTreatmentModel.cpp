// The treatment model: parsing, the rules of a valid treatment, the row an
// intercept's create writes and the translation entry of a treatment.
#include "XdmTreatmentModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmInterceptCommands.h"
#include "XdmInterceptModel.h"
#include "XdmModelRows.h"
#include "XdmOriginDestinationModel.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
const char* const XdmNoAnswerInterceptList[2] = {"RINGBACK_TONE", "_VOID"};
const char* const XdmNoBargeInInterceptList[1] = {"_VOID"};

namespace
{
constexpr auto kTrBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kTrBadControls = static_cast<XdmCatalogEnum>(36);
constexpr auto kTrNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kTrBadValue = static_cast<XdmCatalogEnum>(32);
constexpr auto kTrBadText = static_cast<XdmCatalogEnum>(33);
constexpr auto kTrBadNumber = static_cast<XdmCatalogEnum>(34);
constexpr auto kTrBadKind = static_cast<XdmCatalogEnum>(35);
constexpr auto kTrNoIntercept = static_cast<XdmCatalogEnum>(828);
constexpr auto kTrUnknown = static_cast<XdmCatalogEnum>(870);
constexpr auto kTrNameTaken = static_cast<XdmCatalogEnum>(871);
constexpr auto kTrNotStored = static_cast<XdmCatalogEnum>(873);
constexpr auto kTrBadDestination = static_cast<XdmCatalogEnum>(884);
constexpr auto kTrBadDestinationKind = static_cast<XdmCatalogEnum>(885);
constexpr auto kTrBadPlaceholder = static_cast<XdmCatalogEnum>(891);
constexpr auto kTrTooLong = static_cast<XdmCatalogEnum>(892);
constexpr auto kTrNoSipReason = static_cast<XdmCatalogEnum>(906);
constexpr auto kTrNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr int32_t kDestGeneric = 3;
constexpr int32_t kDestMediaGateway = 10;
constexpr int32_t kDestOriginMs = 24;

const char* trKeyword() { return xdmCategoryName(XDM_MODEL_TREATMENT); }
bool trGiven(const AucString& text) { return text.length() > 0; }
// Kinds 0, 1 and 3 compared unsigned: a negative kind is none of them.
bool trHasDestination(int32_t kind)
{
    const auto k = static_cast<uint32_t>(kind);
    return k == XDM_TREATMENT_TONE || k == XDM_TREATMENT_ANNOUNCE || k == XDM_TREATMENT_SERVICE;
}
const char* trKindText(int32_t kind)
{
    switch (kind)
    {
    case XDM_TREATMENT_TONE: return "TONE";
    case XDM_TREATMENT_ANNOUNCE: return "ANNOUNCE";
    case XDM_TREATMENT_RELEASE: return "RELEASE_CALL";
    case XDM_TREATMENT_SERVICE: return "";
    case -1: return "UNASSIGNED";
    case -2: return "UNUSED";
    default: return "IGNORED";
    }
}
const char* trAttributeText(int32_t value) { return value == 0 ? "NO" : value == 1 ? "YES" : "UNASSIGNED"; }
} // namespace

XdmTreatment::XdmTreatment()
{
    setModelType(XDM_MODEL_TREATMENT);
    m_fileName = "TreatmentFile";
    XdmTreatment::clear(false);
}

void XdmTreatment::clear(bool derived)
{
    m_interceptId = 0;
    m_interceptName.clear(false);
    m_cycle = 1;
    m_interval = 0;
    m_newOrder = m_order = 0;
    m_kind = -2;
    m_toneId = 0;
    m_toneName.clear(false);
    m_duration = 0;
    m_announcement.clear(false);
    m_answer = m_bargeIn = 0;
    m_destinationId = m_destinationParent = 0;
    m_destinationName.clear(false);
    m_destinationCircuit.clear(false);
    m_destinationKind = -2;
    m_sipReasonId = 0;
    m_listFlag = false;
    m_bulkGroup = -1;
    m_results.clear();
    m_translationKey = 0;
    m_mask = 0;
    if (derived)
        XdmServiceRegion::clear(true);
}

XdmCatalogEnum XdmTreatment::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmTreatment", result, catalog, arguments);
    va_end(arguments);
    return result;
}

XdmCatalogEnum XdmTreatment::identify(AucString& text, int32_t id, const AucString& name, int32_t order,
                                      int32_t interceptId, const AucString& interceptName)
{
    char out[96];
    std::snprintf(out, sizeof(out), "(%s(%d),%s(%d)[%d])", -name, id, -interceptName, interceptId, order);
    text = out;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::identify(AucString& text, int32_t id, const AucString& name, const AucString& circuit)
{
    char out[160];
    std::snprintf(out, sizeof(out), "(%s(%d)[%s])", -name, id, -circuit);
    text = out;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::identify()
{
    return identify(m_identifier, m_id, m_name, m_order, m_interceptId, m_interceptName);
}

bool XdmTreatment::validateDestinationType(int32_t kind, int allowDefault)
{
    return kind == kDestGeneric || kind == kDestMediaGateway || kind == kDestOriginMs ||
           (allowDefault == XDM_ALLOW_DEFAULT && kind < -1);
}

bool XdmTreatment::validAttributeIntercept(int32_t attribute, int count, const char* const* names,
                                           const AucString& interceptName)
{
    if (attribute != 1)
        return true;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(names[i], -interceptName) == 0)
            return false;
    return true;
}

// ---- parsing ----------------------------------------------------------------------------------

void XdmTreatment::takeDestination(int32_t id, int32_t parent, const char* name, const char* circuit, int32_t kind)
{
    m_destinationId = id;
    m_destinationParent = parent;
    m_destinationName = name;
    m_destinationCircuit = circuit;
    m_destinationKind = kind;
}

void XdmTreatment::take(const XdmTreatment_t& record, int32_t interceptId, const AucString& interceptName,
                        int32_t cycle, int32_t interval)
{
    m_id = record.m_treatment.m_id;
    m_name = xdmFieldText(record.m_treatment.m_name).c_str();
    m_order = record.m_treatment.m_order;
    m_interceptId = interceptId;
    m_interceptName = interceptName;
    m_cycle = cycle;
    m_interval = interval;
    m_kind = record.m_type;
    if (m_kind <= XDM_TREATMENT_TONE)
    {
        m_toneId = record.m_tone.m_toneId;
        m_toneName = xdmFieldText(record.m_tone.m_toneName).c_str();
        m_duration = record.m_tone.m_duration;
        takeDestination(record.m_tone.m_destinationId, record.m_tone.m_destinationParent,
                        xdmFieldText(record.m_tone.m_destinationName).c_str(),
                        xdmFieldText(record.m_tone.m_destinationCircuit).c_str(), record.m_tone.m_destinationType);
    }
    if (m_kind == XDM_TREATMENT_ANNOUNCE || m_kind < 0)
    {
        m_announcement = xdmFieldText(record.m_announce.m_name).c_str();
        m_answer = record.m_announce.m_answer;
        m_bargeIn = record.m_announce.m_bargeIn;
        takeDestination(record.m_announce.m_destinationId, record.m_announce.m_destinationParent,
                        xdmFieldText(record.m_announce.m_destinationName).c_str(),
                        xdmFieldText(record.m_announce.m_destinationCircuit).c_str(),
                        record.m_announce.m_destinationType);
    }
    if (m_kind == XDM_TREATMENT_RELEASE)
        m_sipReasonId = record.m_sipReasonId;
    if (m_kind == XDM_TREATMENT_SERVICE)
        takeDestination(record.m_service.m_destinationId, 0, xdmFieldText(record.m_service.m_destinationName).c_str(),
                        xdmFieldText(record.m_service.m_destinationCircuit).c_str(),
                        record.m_service.m_destinationType);
    identify();
}

XdmCatalogEnum XdmTreatment::parseCreate(const void* payload, int32_t length)
{
    XdmTreatment_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmTreatment::parseCreate"))
        return kTrBadPayload;
    record.xlaConvert();
    AucString interceptName(16);
    interceptName = xdmFieldText(record.m_treatment.m_intercept.m_name).c_str();
    take(record, record.m_treatment.m_intercept.m_id, interceptName, record.m_cycle, record.m_interval);
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::parseModify(const void* payload, int32_t length)
{
    if (length == XdmTreatment_t::IMAGE_SIZE)
        return parseCreate(payload, length);
    XdmBulkModifyTreatment_t bulk;
    if (!xdmDecodeExact(bulk, payload, length, 21, "XdmTreatment::parseModify"))
        return kTrBadPayload;
    bulk.xlaConvert();
    m_listFlag = true;
    m_kind = bulk.m_type;
    takeDestination(bulk.m_destinationId, bulk.m_destinationParent, xdmFieldText(bulk.m_destinationName).c_str(),
                    xdmFieldText(bulk.m_destinationCircuit).c_str(), bulk.m_destinationType);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::parseRemove(const void* payload, int32_t length)
{
    if (length == XdmBulkRemoveTreatment_t::IMAGE_SIZE)
    {
        XdmBulkRemoveTreatment_t bulk;
        if (!xdmDecodeExact(bulk, payload, length, 22, "XdmTreatment::parseRemove"))
            return kTrBadPayload;
        bulk.xlaConvert();
        m_listFlag = true;
        m_kind = bulk.m_type;
        m_bulkGroup = bulk.m_groupType;
        return XDM_CAT_SUCCESS;
    }
    XdmTreatmentId_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmTreatment::parseRemove"))
        return kTrBadPayload;
    record.xlaConvert();
    m_id = record.m_id;
    m_name = xdmFieldText(record.m_name).c_str();
    m_order = record.m_order;
    m_interceptId = record.m_intercept.m_id;
    m_interceptName = xdmFieldText(record.m_intercept.m_name).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::parseSet(const void* payload, int32_t length)
{
    XdmPrioritizeTreatment_t record;
    if (!xdmDecodeExact(record, payload, length, 24, "XdmTreatment::parseSet"))
        return kTrBadPayload;
    record.xlaConvert();
    m_newOrder = record.m_newOrder;
    m_id = record.m_treatment.m_id;
    m_name = xdmFieldText(record.m_treatment.m_name).c_str();
    m_order = record.m_treatment.m_order;
    m_interceptId = record.m_treatment.m_intercept.m_id;
    m_interceptName = xdmFieldText(record.m_treatment.m_intercept.m_name).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::parseQuery(const void* payload, int32_t length)
{
    m_objectBytes = XdmTreatment_t::IMAGE_SIZE;
    XdmQueryTreatment_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmTreatment::parseQuery"))
        return kTrBadPayload;
    record.xlaConvert();
    if (setQuery(&record) != 0)
    {
        XDM_TRACE_CATALOG("XdmTreatment::parseQuery", XDM_LEVEL_ERROR, 36);
        return kTrBadControls;
    }
    m_sortType = record.m_sortingType;
    m_interceptId = record.m_intercept.m_id;
    m_interceptName = xdmFieldText(record.m_intercept.m_name).c_str();
    m_id = record.m_treatment.m_id;
    m_name = xdmFieldText(record.m_treatment.m_name).c_str();
    m_order = record.m_treatment.m_order;
    // The treatment's own intercept must agree with the query's.
    const int32_t ownId = record.m_treatment.m_intercept.m_id;
    const std::string ownName = xdmFieldText(record.m_treatment.m_intercept.m_name);
    if (m_interceptId == 0)
        m_interceptId = ownId;
    else if (ownId != 0 && ownId != m_interceptId)
        return failWith(kTrBadPayload, 833);
    if (!trGiven(m_interceptName))
        m_interceptName = ownName.c_str();
    else if (!ownName.empty() && ownName != -m_interceptName)
        return failWith(kTrBadPayload, 833);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmTreatment::parseCount"))
        return kTrBadPayload;
    if (record.m_restrictionValue > 0)
        m_interceptId = record.m_restrictionValue;
    if (record.m_restrictionName[0] != '\0')
        m_interceptName = xdmFieldText(record.m_restrictionName).c_str();
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

// ---- rules ------------------------------------------------------------------------------------

XdmCatalogEnum XdmTreatment::validateDestination(bool modify)
{
    if (!trHasDestination(m_kind))
        return XDM_CAT_SUCCESS;
    if (validateDestinationType(m_destinationKind, modify ? XDM_ALLOW_DEFAULT : XDM_NO_DEFAULT))
    {
        if (!modify && m_destinationId < 1 &&
            !(XdmModel::validateName(m_destinationName, XDM_NO_DEFAULT) &&
              XdmModel::validateName(m_destinationCircuit, XDM_ALLOW_DEFAULT)))
            return failWith(kTrBadValue, 884, -m_destinationName, -m_destinationCircuit,
                            static_cast<int>(m_destinationId), -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    // Only a tone may go without a destination.
    if (m_kind == XDM_TREATMENT_TONE && m_destinationKind == -1 && m_destinationId == 0 &&
        !trGiven(m_destinationName) && !trGiven(m_destinationCircuit))
        return XDM_CAT_SUCCESS;
    return failWith(kTrBadKind, 885, StrDestinationType(static_cast<int16_t>(m_destinationKind)), -m_identifier);
}

XdmCatalogEnum XdmTreatment::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    identify();
    int32_t interceptId = m_interceptId;
    AucString interceptName(16);
    interceptName = m_interceptName;
    if (XdmIntercept::populate(platform, database, interceptId, interceptName) != XDM_CAT_SUCCESS)
    {
        AucString text(64);
        XdmIntercept::identify(text, m_interceptId, m_interceptName);
        return failWith(kTrNoIntercept, 1027, "intercept", -text);
    }
    m_interceptId = interceptId;
    m_interceptName = interceptName;
    identify();
    if (!XdmModel::validateName(m_name, XDM_ALLOW_DEFAULT))
        return failWith(kTrBadValue, 1071, trKeyword());
    if (m_order < 0)
        return failWith(kTrBadNumber, 878, static_cast<int>(m_order), -m_identifier);
    const XdmCatalogEnum destination = validateDestination(false);
    if (destination != XDM_CAT_SUCCESS)
        return destination;
    switch (m_kind)
    {
    case XDM_TREATMENT_TONE:
        if (!XdmModel::validateName(m_toneName, XDM_NO_DEFAULT) && m_toneId < 1)
            return failWith(kTrBadValue, 881, -m_toneName, static_cast<int>(m_toneId), -m_identifier);
        if (m_duration < 0)
            return failWith(kTrBadNumber, 882, static_cast<int>(m_duration), -m_identifier);
        return XDM_CAT_SUCCESS;
    case XDM_TREATMENT_ANNOUNCE:
        if (!trGiven(m_announcement))
            return failWith(kTrBadText, 883, -m_identifier);
        if ((m_answer != 0 && m_answer != 1) ||
            !validAttributeIntercept(m_answer, 2, XdmNoAnswerInterceptList, m_interceptName))
            return failWith(kTrBadKind, 888, trAttributeText(m_answer), -m_identifier);
        if ((m_bargeIn != 0 && m_bargeIn != 1) ||
            !validAttributeIntercept(m_bargeIn, 1, XdmNoBargeInInterceptList, m_interceptName))
            return failWith(kTrBadKind, 887, trAttributeText(m_bargeIn), -m_identifier);
        return XDM_CAT_SUCCESS;
    case XDM_TREATMENT_RELEASE:
        if (m_sipReasonId < 0)
            return failWith(kTrBadNumber, 893, static_cast<int>(m_sipReasonId), -m_identifier);
        return XDM_CAT_SUCCESS;
    case XDM_TREATMENT_SERVICE: return XDM_CAT_SUCCESS;
    default: return failWith(kTrBadKind, 880, trKindText(m_kind), -m_identifier);
    }
}

XdmCatalogEnum XdmTreatment::validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    identify();
    if (m_listFlag)
    {
        if (m_kind != XDM_TREATMENT_ANNOUNCE)
            return failWith(kTrBadKind, 880, trKindText(m_kind), -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    // The rules below hold for the stored treatment's intercept, which a
    // modify naming only the treatment does not give.
    int32_t order = m_order;
    if (populate(platform, database, m_id, m_name, order, m_interceptId, m_interceptName, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kTrUnknown, 1027, trKeyword(), -m_identifier);
    m_order = static_cast<int16_t>(order);
    identify();
    const XdmCatalogEnum destination = validateDestination(true);
    if (destination != XDM_CAT_SUCCESS)
        return destination;
    if (m_kind == XDM_TREATMENT_ANNOUNCE || m_kind < 0)
    {
        if (m_answer < -1 || m_answer > 1 ||
            !validAttributeIntercept(m_answer, 2, XdmNoAnswerInterceptList, m_interceptName))
            return failWith(kTrBadKind, 888, trAttributeText(m_answer), -m_identifier);
        if (m_bargeIn < -1 || m_bargeIn > 1 ||
            !validAttributeIntercept(m_bargeIn, 1, XdmNoBargeInInterceptList, m_interceptName))
            return failWith(kTrBadKind, 887, trAttributeText(m_bargeIn), -m_identifier);
    }
    if ((m_kind == XDM_TREATMENT_RELEASE || m_kind < 0) && m_sipReasonId < 0)
        return failWith(kTrBadNumber, 893, static_cast<int>(m_sipReasonId), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (m_listFlag)
        return XDM_CAT_SUCCESS;
    const bool named = XdmModel::validateName(m_name, XDM_NO_DEFAULT) || m_id >= 1 ||
                       ((XdmModel::validateName(m_interceptName, XDM_NO_DEFAULT) || m_interceptId >= 1) && m_order > 0);
    if (!named)
        return failWith(kTrBadValue, 1034, trKeyword(), -m_identifier);
    if (m_commandType == XDM_COMMAND_SET && m_newOrder <= 0)
        return failWith(kTrBadNumber, 879, static_cast<int>(m_newOrder), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::validateSet(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    const XdmCatalogEnum result = validateRemove(platform, database, flag);
    if (result != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG("XdmTreatment::validateSet", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return result;
}

XdmCatalogEnum XdmTreatment::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (m_queryType < 0 || m_queryType > 3)
        return failWith(kTrBadKind, 889, static_cast<int>(m_queryType), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::validateAnnouncement()
{
    const int n = m_announcement.length();
    if (n == 0)
        return XDM_CAT_SUCCESS;
    if (n > MAX_ANNOUNCEMENT)
        return failWith(kTrTooLong, 892, -m_identifier);
    const char* text = -m_announcement;
    bool placeholder = false;
    for (int i = 0; i < n - 2; ++i)
    {
        if (text[i] != '~')
            continue;
        if (std::isalpha(static_cast<unsigned char>(text[i + 1])) != 0 &&
            std::isalpha(static_cast<unsigned char>(text[i + 2])) != 0)
        {
            placeholder = true;
            continue;
        }
        failWith(kTrBadPlaceholder, 891, -m_identifier, i);
        if (m_interceptId <= 1000)
            return kTrBadPlaceholder;
    }
    if (placeholder && m_interceptId > 1000)
        xdmCatalogReply(m_reply, 890, -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- the row and the translation entry ----------------------------------------------------------

XdmCatalogEnum XdmTreatment::checkDestination(XdmPlatform& platform, XdmDatabaseServer& database)
{
    switch (m_destinationKind)
    {
    case kDestMediaGateway:
        // A circuit of a media gateway, by id or by gateway name and
        // circuit; the gateway becomes the parent.
        if (populateDestination(platform, database, m_destinationKind, m_destinationId, m_destinationParent,
                                m_destinationName, m_destinationCircuit) != XDM_CAT_SUCCESS)
        {
            AucString text(160);
            identify(text, m_destinationId, m_destinationName, m_destinationCircuit);
            return failWith(kTrBadDestination, 1027, "media gateway circuit", -text);
        }
        return XDM_CAT_SUCCESS;
    case kDestGeneric:
    {
        AucString name(68);
        name = m_destinationName;
        if (XdmDestination::populate(platform, database, m_destinationId, name, m_destinationKind, nullptr) !=
            XDM_CAT_SUCCESS)
        {
            AucString text(128);
            XdmDestination::identify(text, m_destinationId, m_destinationName, m_destinationKind);
            return failWith(kTrBadDestination, 1027, "E164 destination", -text);
        }
        m_destinationName = name;
        // Only a media server plays to a call; an unreadable mark is
        // accepted.
        int32_t attributes = 0;
        if (xdmCountBound(platform, database, "select ATTRIBUTES from E164_DEST_T where DEST_ID = ?",
                          {static_cast<int>(m_destinationId)}, attributes) &&
            (attributes & 1) == 0)
            return failWith(kTrBadDestination, 886, -m_destinationName, static_cast<int>(m_destinationId),
                            -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    case kDestOriginMs:
    {
        AucString name(68);
        name = m_destinationName;
        if (XdmModel::populate(platform, database, m_destinationId, name, XDM_MODEL_ORIGIN_DESTINATION, nullptr) !=
            XDM_CAT_SUCCESS)
        {
            AucString text(128);
            XdmDestination::identify(text, m_destinationId, m_destinationName, m_destinationKind);
            return failWith(kTrBadDestination, 1027, "origin destination", -text);
        }
        m_destinationName = name;
        const int32_t stored = XdmOriginDestination::retrieveType(platform, database, m_destinationId);
        if (stored != kDestOriginMs)
            return failWith(kTrBadDestinationKind, 885, StrDestinationType(static_cast<int16_t>(stored)),
                            -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    default:
        if (m_destinationKind == -1 && m_destinationId == 0)
            return XDM_CAT_SUCCESS;
        return failWith(kTrBadDestinationKind, 885, StrDestinationType(static_cast<int16_t>(m_destinationKind)),
                        -m_identifier);
    }
}

XdmCatalogEnum XdmTreatment::checkName(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (!trGiven(m_name))
        return XDM_CAT_SUCCESS;
    int32_t taken = 0;
    if (!xdmCountBound(platform, database, "select count(*) from TREATMENT_T where TRT_NAME = ?",
                       {std::string(-m_name)}, taken) ||
        taken > 0)
        return failWith(kTrNameTaken, 872, -m_name);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::insertRow(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const XdmCatalogEnum named = checkName(platform, database);
    if (named != XDM_CAT_SUCCESS)
        return named;
    identify();
    if (trHasDestination(m_kind))
    {
        const XdmCatalogEnum destination = checkDestination(platform, database);
        if (destination != XDM_CAT_SUCCESS)
            return destination;
    }
    int32_t attributes = 0;
    std::string text;
    switch (m_kind)
    {
    case XDM_TREATMENT_TONE:
    {
        AucString tone(16);
        tone = m_toneName;
        if (XdmModel::populate(platform, database, m_toneId, tone, XDM_MODEL_IP_DESTINATION, nullptr) !=
            XDM_CAT_SUCCESS)
            return failWith(kTrUnknown, 908, -m_toneName, static_cast<int>(m_toneId), -m_identifier);
        m_toneName = tone;
        break;
    }
    case XDM_TREATMENT_ANNOUNCE:
    {
        const XdmCatalogEnum checked = validateAnnouncement();
        if (checked != XDM_CAT_SUCCESS)
            return checked;
        attributes = (m_answer == 1 ? 1 : 0) | (m_bargeIn == 1 ? 2 : 0);
        text = -m_announcement;
        break;
    }
    case XDM_TREATMENT_RELEASE:
    {
        int32_t reasons = 0;
        if (!xdmCountBound(platform, database, "select count(*) from SIP_REASON_T where REASON_ID = ?",
                           {static_cast<int>(m_sipReasonId)}, reasons) ||
            reasons != 1)
            return failWith(kTrNoSipReason, 906, static_cast<int>(m_sipReasonId), -m_identifier);
        m_destinationId = 0;
        m_destinationKind = -1;
        m_destinationParent = 0;
        break;
    }
    case XDM_TREATMENT_SERVICE: m_destinationParent = 0; break;
    default: return failWith(kTrBadKind, 880, trKindText(m_kind), -m_identifier);
    }
    int32_t id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select TREATMENT_T_TRT_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into TREATMENT_T(TRT_ID, TRT_NAME, TRT_ORDER, TRT_INTERCEPT, TRT_TYPE, TRT_TONE,"
                              " TRT_DURATION, TRT_ANNOUNCE, TRT_ATTRIBUTES, TRT_DEST_ID, TRT_DEST_TYPE,"
                              " TRT_DEST_PARENT, TRT_REASON_ID) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              "%d%s%d%d%d%d%d%s%d%d%d%d%d",
                              {static_cast<int>(id), std::string(-m_name), static_cast<int>(m_order),
                               static_cast<int>(m_interceptId), static_cast<int>(m_kind),
                               m_kind == XDM_TREATMENT_TONE ? static_cast<int>(m_toneId) : 0,
                               m_kind == XDM_TREATMENT_TONE ? static_cast<int>(m_duration) : 0, text,
                               static_cast<int>(attributes), static_cast<int>(m_destinationId),
                               static_cast<int>(m_destinationKind), static_cast<int>(m_destinationParent),
                               m_kind == XDM_TREATMENT_RELEASE ? static_cast<int>(m_sipReasonId) : 0}) == 1;
    if (!inserted)
    {
        if (database.availableId(platform, XDM_MODEL_TREATMENT) != XDM_CAT_SUCCESS)
            return failWith(kTrNoIdLeft, 46);
        return failWith(kTrNotStored, 1049, trKeyword(), -m_identifier);
    }
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmTreatment::insertRow", XDM_LEVEL_FLOW, 1044, trKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::fillEntry(XLA::XlaTblTrt& entry) const
{
    // The entry: order, kind, tone id, announcement text, SIP reason, then
    // attributes (bit 0 answer, bit 1 barge-in), duration, destination id
    // and destination kind.
    entry = XLA::XlaTblTrt{};
    entry.m_id = m_order;
    entry.m_type = m_kind;
    entry.m_value4 = -1;
    switch (m_kind)
    {
    case XDM_TREATMENT_TONE:
        entry.m_announcement = m_toneId;
        entry.m_value2 = m_duration;
        entry.m_value3 = m_destinationId;
        entry.m_value4 = m_destinationKind;
        break;
    case XDM_TREATMENT_ANNOUNCE:
        std::snprintf(entry.m_text, sizeof(entry.m_text), "%.500s", -m_announcement);
        entry.m_value1 = (m_answer == 1 ? 1 : 0) | (m_bargeIn == 1 ? 2 : 0);
        entry.m_value3 = m_destinationId;
        entry.m_value4 = m_destinationKind;
        break;
    case XDM_TREATMENT_RELEASE: entry.m_sipReason = m_sipReasonId; break;
    case XDM_TREATMENT_SERVICE:
        entry.m_value3 = m_destinationId;
        entry.m_value4 = m_destinationKind;
        break;
    default: break;
    }
    return XDM_CAT_SUCCESS;
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmTreatment::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                      AucString& name, int32_t& order, int32_t& interceptId, AucString& interceptName,
                                      XdmTreatment_t* record, AucString* condition)
{
    // The one stored treatment every given key names: a key that names
    // another treatment (a stale id with an intercept and position) finds
    // none.
    XdmTreatment_t own;
    const XdmCatalogEnum found = retrieve(platform, database, record != nullptr ? *record : own, id, name, order,
                                          interceptId, interceptName);
    if (found == XDM_CAT_SUCCESS && condition != nullptr)
    {
        // Whole numbers only: the text cannot change a statement it joins.
        char text[128];
        std::snprintf(text, sizeof text, "%s = %d and %s = %d and %s = %d", "TRT_ID", static_cast<int>(id),
                      "TRT_ORDER", static_cast<int>(order), "TRT_INTERCEPT", static_cast<int>(interceptId));
        *condition = text;
    }
    return found;
}

bool XdmTreatment::shift(XdmPlatform& platform, XdmDatabaseServer& database, int32_t first, int32_t last,
                         int32_t step, int traceCatalog)
{
    // One position at a time, in the direction that never meets a taken one.
    for (int32_t p = step > 0 ? last : first; step > 0 ? p >= first : p <= last; p += step > 0 ? -1 : 1)
    {
        if (database.executeBound(platform,
                                  "update TREATMENT_T set TRT_ORDER = ? where TRT_INTERCEPT = ? and TRT_ORDER = ?",
                                  "%d%d%d",
                                  {static_cast<int>(p + step), static_cast<int>(m_interceptId), static_cast<int>(p)}) <
            0)
            return false;
        if (traceCatalog != 0)
            XDM_TRACE_CATALOG("XdmTreatment::shift", XDM_LEVEL_FLOW, traceCatalog, static_cast<int>(p),
                              static_cast<int>(p + step), static_cast<int>(m_interceptId));
    }
    return true;
}

XdmCatalogEnum XdmTreatment::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    if (m_listFlag)
        return failWith(kTrNotServed, 5);
    if (XdmIntercept::populate(platform, database, m_interceptId, m_interceptName) != XDM_CAT_SUCCESS)
    {
        AucString text(64);
        XdmIntercept::identify(text, m_interceptId, m_interceptName);
        return failWith(kTrNoIntercept, 1027, "intercept", -text);
    }
    // A name taken by any treatment refuses the create before the list is
    // looked at.
    const XdmCatalogEnum named = checkName(platform, database);
    if (named != XDM_CAT_SUCCESS)
        return named;
    AucString intercept(64);
    XdmIntercept::identify(intercept, m_interceptId, m_interceptName);
    sXdmCondition byId;
    byId.add("INT_ID = ?", static_cast<int>(m_interceptId));
    int32_t n = 0;
    if (!xdmIntWhere(platform, database, "INT_TREATMENTS", "INTERCEPT_T", byId, n))
        return failWith(kTrNoIntercept, 921, -intercept);
    if (n >= XLA::XlaTblTrtList::MAX_TREATMENTS)
        return failWith(kTrNotStored, 920, -intercept, static_cast<int>(n));
    if (m_order < 1 || m_order > n)
    {
        m_order = static_cast<int16_t>(n + 1);
        XDM_TRACE_CATALOG("XdmTreatment::create", XDM_LEVEL_FLOW, 910, static_cast<int>(m_order), -intercept);
    }
    else if (!shift(platform, database, m_order, n, 1, 912))
        return failWith(static_cast<XdmCatalogEnum>(874), 913, static_cast<int>(m_order), static_cast<int>(n));
    if (database.executeBound(platform, "update INTERCEPT_T set INT_TREATMENTS = ? where INT_ID = ?", "%d%d",
                              {static_cast<int>(n + 1), static_cast<int>(m_interceptId)}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(831), 921, -intercept);
    const XdmCatalogEnum inserted = insertRow(platform, database);
    if (inserted != XDM_CAT_SUCCESS)
        return inserted;
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kTrNotStored, 1052, trKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_TREATMENT, 1);
    xdmCatalogReply(m_reply, 1038, trKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    if (m_listFlag)
        return modifyList(platform, database, server);
    XdmTreatment_t stored;
    int32_t order = m_order;
    if (populate(platform, database, m_id, m_name, order, m_interceptId, m_interceptName, &stored) !=
        XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kTrUnknown, 1027, trKeyword(), -m_identifier);
    }
    m_order = static_cast<int16_t>(order);
    identify();
    // What the command leaves open keeps the stored value; the kind never
    // changes (a merge that fails answers as an unknown treatment).
    const int32_t storedKind = stored.m_type;
    if (m_kind < 0)
        m_kind = storedKind;
    else if (m_kind != storedKind)
    {
        XDM_TRACE_CATALOG("XdmTreatment::modify", XDM_LEVEL_WARNING, 909, trKindText(storedKind), -m_identifier,
                          trKindText(m_kind));
        return failWith(kTrUnknown, 1027, trKeyword(), -m_identifier);
    }
    if (m_toneId < 1 && !trGiven(m_toneName))
        m_toneId = stored.m_tone.m_toneId;
    if (m_duration < 0)
        m_duration = stored.m_tone.m_duration;
    if (m_answer < 0)
        m_answer = stored.m_announce.m_answer;
    if (m_bargeIn < 0)
        m_bargeIn = stored.m_announce.m_bargeIn;
    if (m_sipReasonId < 0)
        m_sipReasonId = stored.m_sipReasonId;
    if (std::strcmp(-m_announcement, "_") == 0 || (m_kind == XDM_TREATMENT_ANNOUNCE && !trGiven(m_announcement)))
        m_announcement = xdmFieldText(stored.m_announce.m_name).c_str();
    const bool tonePart = m_kind == XDM_TREATMENT_TONE;
    const bool servicePart = m_kind == XDM_TREATMENT_SERVICE;
    const int32_t storedDestinationKind = tonePart      ? stored.m_tone.m_destinationType
                                          : servicePart ? stored.m_service.m_destinationType
                                                        : stored.m_announce.m_destinationType;
    const int32_t storedDestinationId = tonePart      ? stored.m_tone.m_destinationId
                                        : servicePart ? stored.m_service.m_destinationId
                                                      : stored.m_announce.m_destinationId;
    if (m_destinationKind < -1)
        m_destinationKind = storedDestinationKind;
    if (m_destinationId < 1 && !trGiven(m_destinationName) && !trGiven(m_destinationCircuit))
        m_destinationId = storedDestinationId;
    // The tone and the destination looked up again: a tone's own tone and
    // an announcement's own destination must exist (899, 903; the command
    // answers 870 for either); for the other kinds a miss is only traced.
    AucString tone(16);
    tone = m_toneName;
    if (XdmModel::populate(platform, database, m_toneId, tone, XDM_MODEL_IP_DESTINATION, nullptr) == XDM_CAT_SUCCESS)
        m_toneName = tone;
    else if (m_kind == XDM_TREATMENT_TONE)
    {
        XDM_TRACE_CATALOG("XdmTreatment::modify", XDM_LEVEL_WARNING, 899, -m_identifier);
        return failWith(kTrUnknown, 1027, trKeyword(), -m_identifier);
    }
    else
        XDM_TRACE_CATALOG("XdmTreatment::modify", XDM_LEVEL_FLOW, 899, -m_identifier);
    if (populateDestination(platform, database, m_destinationKind, m_destinationId, m_destinationParent,
                            m_destinationName, m_destinationCircuit) != XDM_CAT_SUCCESS)
    {
        if (m_kind == XDM_TREATMENT_ANNOUNCE)
        {
            XDM_TRACE_CATALOG("XdmTreatment::modify", XDM_LEVEL_WARNING, 903, -m_identifier);
            return failWith(kTrUnknown, 1027, trKeyword(), -m_identifier);
        }
        XDM_TRACE_CATALOG("XdmTreatment::modify", XDM_LEVEL_FLOW, 903, -m_identifier);
    }
    std::string assignments;
    std::string format;
    DBBindList binds;
    switch (m_kind)
    {
    case XDM_TREATMENT_TONE:
        assignments = "TRT_TONE = ?, TRT_DURATION = ?, TRT_DEST_ID = ?, TRT_DEST_TYPE = ?, TRT_DEST_PARENT = ?";
        format = "%d%d%d%d%d";
        binds = {static_cast<int>(m_toneId), static_cast<int>(m_duration), static_cast<int>(m_destinationId),
                 static_cast<int>(m_destinationKind), static_cast<int>(m_destinationParent)};
        break;
    case XDM_TREATMENT_SERVICE:
        assignments = "TRT_DEST_ID = ?, TRT_DEST_TYPE = ?";
        format = "%d%d";
        binds = {static_cast<int>(m_destinationId), static_cast<int>(m_destinationKind)};
        break;
    case XDM_TREATMENT_RELEASE:
    {
        int32_t reasons = 0;
        if (!xdmCountBound(platform, database, "select count(*) from SIP_REASON_T where REASON_ID = ?",
                           {static_cast<int>(m_sipReasonId)}, reasons) ||
            reasons != 1)
            return failWith(kTrNoSipReason, 906, static_cast<int>(m_sipReasonId), -m_identifier);
        assignments = "TRT_REASON_ID = ?";
        format = "%d";
        binds = {static_cast<int>(m_sipReasonId)};
        break;
    }
    case XDM_TREATMENT_ANNOUNCE:
    {
        const XdmCatalogEnum checked = validateAnnouncement();
        if (checked != XDM_CAT_SUCCESS)
            return checked;
        if (!validateDestinationType(m_destinationKind, XDM_NO_DEFAULT))
            return failWith(kTrBadKind, 885, StrDestinationType(static_cast<int16_t>(m_destinationKind)),
                            -m_identifier);
        assignments = "TRT_ANNOUNCE = ?, TRT_ATTRIBUTES = ?, TRT_DEST_ID = ?, TRT_DEST_TYPE = ?, TRT_DEST_PARENT = ?";
        format = "%s%d%d%d%d";
        binds = {std::string(-m_announcement), (m_answer == 1 ? 1 : 0) | (m_bargeIn == 1 ? 2 : 0),
                 static_cast<int>(m_destinationId), static_cast<int>(m_destinationKind),
                 static_cast<int>(m_destinationParent)};
        break;
    }
    default: return failWith(kTrNotServed, 880, trKindText(m_kind), -m_identifier);
    }
    binds.push_back(static_cast<int>(m_id));
    format += "%d";
    if (database.executeBound(platform, ("update TREATMENT_T set " + assignments + " where TRT_ID = ?").c_str(),
                              format.c_str(), binds) != 1)
        return failWith(static_cast<XdmCatalogEnum>(874), 1050, trKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(874), 1053, trKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_TREATMENT, 1);
    xdmCatalogReply(m_reply, 1039, trKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    if (m_listFlag)
        return removeList(platform, database, server);
    int32_t order = m_order;
    if (populate(platform, database, m_id, m_name, order, m_interceptId, m_interceptName, nullptr) != XDM_CAT_SUCCESS)
    {
        // Only traced: the reply text stays as the look-up left it.
        identify();
        XDM_TRACE_CATALOG("XdmTreatment::remove", XDM_LEVEL_WARNING, 1027, trKeyword(), -m_identifier);
        return kTrUnknown;
    }
    m_order = static_cast<int16_t>(order);
    identify();
    AucString intercept(64);
    XdmIntercept::identify(intercept, m_interceptId, m_interceptName);
    int32_t n = 0;
    if (!xdmCountBound(platform, database, "select count(*) from TREATMENT_T where TRT_INTERCEPT = ?",
                       {static_cast<int>(m_interceptId)}, n))
        return failWith(kTrUnknown, 1027, trKeyword(), -m_identifier);
    if (database.executeBound(platform, "delete from TREATMENT_T where TRT_ID = ?", "%d", {static_cast<int>(m_id)}) !=
        1)
        return failWith(static_cast<XdmCatalogEnum>(875), 1051, trKeyword(), -m_identifier);
    if (!shift(platform, database, m_order + 1, n, -1, 914))
        return failWith(static_cast<XdmCatalogEnum>(874), 915, -intercept);
    const int32_t changed =
        n > 1 ? database.executeBound(platform, "update INTERCEPT_T set INT_TREATMENTS = ? where INT_ID = ?", "%d%d",
                                      {static_cast<int>(n - 1), static_cast<int>(m_interceptId)})
              : database.executeBound(platform,
                                      "update INTERCEPT_T set INT_CYCLE = 1, INT_INTERVAL = 0, INT_TREATMENTS = 0"
                                      " where INT_ID = ?",
                                      "%d", {static_cast<int>(m_interceptId)});
    if (changed != 1)
        return failWith(static_cast<XdmCatalogEnum>(831), 1050, "intercept", -intercept);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(875), 1054, trKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_TREATMENT, 1);
    xdmCatalogReply(m_reply, 1040, trKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::set(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    int32_t order = m_order;
    if (populate(platform, database, m_id, m_name, order, m_interceptId, m_interceptName, nullptr) != XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kTrUnknown, 1027, trKeyword(), -m_identifier);
    }
    m_order = static_cast<int16_t>(order);
    identify();
    XDM_TRACE_CATALOG("XdmTreatment::set", XDM_LEVEL_FLOW, 1023, trKeyword(), -m_identifier);
    AucString intercept(64);
    XdmIntercept::identify(intercept, m_interceptId, m_interceptName);
    if (m_newOrder == m_order)
    {
        xdmCatalogReply(m_reply, 924, static_cast<int>(m_order), -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    sXdmCondition byId;
    byId.add("INT_ID = ?", static_cast<int>(m_interceptId));
    int32_t n = 0;
    if (!xdmIntWhere(platform, database, "INT_TREATMENTS", "INTERCEPT_T", byId, n))
        return failWith(kTrNoIntercept, 921, -intercept);
    // A position beyond the list is its end; the move goes on even when
    // that is where the treatment already stands.
    if (n == 1 || n < m_newOrder)
    {
        m_newOrder = static_cast<int16_t>(n == 1 ? 1 : n);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> order:%d, newOrder:%d, numberTreatments:%d", "XdmTreatment::set",
                         __LINE__, static_cast<int>(m_order), static_cast<int>(m_newOrder), static_cast<int>(n));
        XDM_TRACE_CATALOG("XdmTreatment::set", XDM_LEVEL_FLOW, 910, static_cast<int>(m_newOrder), -intercept);
    }
    // Park the treatment at 0, move the others, put it back.
    const bool moved =
        database.executeBound(platform, "update TREATMENT_T set TRT_ORDER = 0 where TRT_ID = ?", "%d",
                              {static_cast<int>(m_id)}) == 1 &&
        (m_newOrder > m_order ? shift(platform, database, m_order + 1, m_newOrder, -1)
                              : shift(platform, database, m_newOrder, m_order - 1, 1)) &&
        database.executeBound(platform, "update TREATMENT_T set TRT_ORDER = ? where TRT_ID = ?", "%d%d",
                              {static_cast<int>(m_newOrder), static_cast<int>(m_id)}) == 1;
    if (!moved)
        return failWith(static_cast<XdmCatalogEnum>(874), 926, static_cast<int>(m_order), static_cast<int>(m_newOrder),
                        -intercept);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(874), 925, static_cast<int>(m_order),
                        static_cast<int>(m_newOrder), -intercept);
    platform.addModified(XDM_MODEL_TREATMENT, 1);
    xdmCatalogReply(m_reply, 925, static_cast<int>(m_order), static_cast<int>(m_newOrder), -intercept);
    return XDM_CAT_SUCCESS;
}

XLA::XlaTblTrt::UpdtFlag XdmTreatment::updateMask() const
{
    switch (m_kind)
    {
    case XDM_TREATMENT_TONE: return 3;
    case XDM_TREATMENT_ANNOUNCE: return 124;
    case XDM_TREATMENT_RELEASE: return 64;
    default: return 0xFFFFFFFFu;
    }
}

XdmCatalogEnum XdmTreatment::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateTreatment_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmTreatment::parsePropagate"))
        return kTrBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_order = static_cast<int16_t>(record.m_selector);
    m_newOrder = static_cast<int16_t>(record.m_priority);
    m_mask = record.m_flags;
    m_translationKey = record.m_id;
    m_row = record.treatment();
    m_row.m_text[sizeof(m_row.m_text) - 1] = '\0';
    XDM_TRACE_CATALOG("XdmTreatment::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTreatment::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmTreatment::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, trKeyword());
        return server->create(platform, m_translationKey, m_row);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, trKeyword());
        return server->modify(platform, m_translationKey, m_row, m_mask);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, trKeyword());
        return server->remove(platform, m_translationKey, static_cast<uint32_t>(m_order));
    case XDM_COMMAND_SET:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1116, trKeyword());
        return server->prioritize(platform, m_translationKey, static_cast<uint32_t>(m_order),
                                  static_cast<uint32_t>(m_newOrder));
    default: return kTrNotServed;
    }
}

XdmCatalogEnum XdmTreatment::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (record != nullptr)
    {
        // Stored treatments reach the translation data through the full
        // download only.
        XDM_TRACE_CATALOG("XdmTreatment::translate", XDM_LEVEL_ERROR, 5);
        return kTrNotServed;
    }
    m_translationKey = static_cast<uint32_t>(m_interceptId);
    m_mask = updateMask();
    fillEntry(m_row);
    XdmCatalogEnum result = kTrNotServed;
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_translationKey, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_translationKey, m_row, m_mask); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_translationKey, static_cast<uint32_t>(m_order)); break;
    case XDM_COMMAND_SET:
        result = server->prioritize(platform, m_translationKey, static_cast<uint32_t>(m_order),
                                    static_cast<uint32_t>(m_newOrder));
        break;
    default: return kTrNotServed;
    }
    if (result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateTreatment_t copy;
    copy.set(m_commandType, platform.getOrigin(), m_translationKey, m_row, m_mask, static_cast<uint32_t>(m_order),
             static_cast<uint32_t>(m_newOrder));
    std::vector<unsigned char> image(XdmPropagateTreatment_t::IMAGE_SIZE);
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateTreatment_t::IMAGE_SIZE &&
        platform.broadcastMessage(0x1000618, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmTreatment::translate", XDM_LEVEL_FLOW, 1126, trKeyword());
    return XDM_CAT_SUCCESS;
}

} // namespace XDM
