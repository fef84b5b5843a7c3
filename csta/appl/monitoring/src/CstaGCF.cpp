// The switch's CSTA features.
#include "CstaGCF.h"

#include "CstaMessage.h"
#include "CstaTagSupport.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"

#include <vector>

namespace
{
constexpr int TAG_GET_CSTA_FEATURES_RESPONSE = 1529;
constexpr int TAG_SUPPORTED_SERVICES = 1530;
constexpr int TAG_SUPPORTED_EVENTS = 1539;

struct sGcfTagRange
{
    int m_first;
    int m_last;
};

// The tags examined, in the order they are reported.
const sGcfTagRange gGcfServiceTags[] = {
    {264, 269}, {324, 331}, {367, 369}, {390, 393}, {62, 73}, {75, 89}, {578, 578}, {90, 103}, {188, 188},
    {771, 792}, {1061, 1067}, {1069, 1073}, {1068, 1068}, {1074, 1080}, {1158, 1170}, {1195, 1201}, {104, 118},
    {1360, 1364}, {1421, 1425},
};
const sGcfTagRange gGcfEventTags[] = {
    {21, 30}, {500, 501}, {33, 38}, {180, 229}, {1426, 1426},
};

struct sGcfCategory
{
    int m_first;
    int m_last;
    int m_category;
};
const sGcfCategory gGcfServiceCategories[] = {
    {62, 87, 252},     {88, 92, 253},     {578, 578, 253},   {93, 94, 255},     {104, 106, 258},
    {112, 114, 258},   {116, 117, 258},   {1246, 1254, 258}, {188, 188, 1536},  {771, 792, 1536},
    {264, 269, 1531},  {324, 331, 1532},  {367, 369, 1533},  {390, 393, 1534},  {1061, 1080, 254},
    {1158, 1170, 256}, {1195, 1201, 257}, {1360, 1364, 1537},
};
const sGcfCategory gGcfEventCategories[] = {
    {21, 30, 259},   {33, 38, 259},    {500, 501, 259},  {65, 66, 261},     {198, 209, 261},
    {114, 114, 263}, {116, 116, 263},  {214, 229, 263},  {180, 184, 260},   {185, 186, 262},
    {187, 197, 1540}, {210, 213, 1541},
};

int categoryOf(int tag, const sGcfCategory* first, const sGcfCategory* last, int other)
{
    for (const sGcfCategory* c = first; c != last; ++c)
        if (tag >= c->m_first && tag <= c->m_last)
            return c->m_category;
    return other;
}

// Adds the empty element root/category/tag; false when a tag has no name.
bool addFeature(cElementBase& root, int group, int category, int tag)
{
    const NameSpaceLookupTable& tags = GetCSTATags();
    const char* g = tags.GetStringFromId(group);
    const char* c = tags.GetStringFromId(category);
    const char* t = tags.GetStringFromId(tag);
    if (g == nullptr || c == nullptr || t == nullptr)
        return false;
    const std::string parent = std::string(g) + "/" + c;
    pugi::xml_node p = root.GetNode(parent);
    if (!p)
        p = root.AddElement(parent);
    p.append_child(t);
    return true;
}
} // namespace

cCstaGCF::cCstaGCF(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle) {}

int cCstaGCF::serviceCategory(int tag)
{
    return categoryOf(tag, std::begin(gGcfServiceCategories), std::end(gGcfServiceCategories), 1538);
}

int cCstaGCF::eventCategory(int tag)
{
    return categoryOf(tag, std::begin(gGcfEventCategories), std::end(gGcfEventCategories), 1542);
}

std::unique_ptr<cElementBase> cCstaGCF::buildResponse()
{
    auto response = cElementBase::Create(TAG_GET_CSTA_FEATURES_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (response == nullptr)
        return nullptr;
    const CstaTagSupport& support = CstaTagSupport::getInstance();
    for (const sGcfTagRange& r : gGcfServiceTags)
        for (int s = r.m_first; s <= r.m_last; ++s)
            if (support.isTagSupported(static_cast<uint32_t>(s), SIG_TYPE_OTHER) &&
                !addFeature(*response, TAG_SUPPORTED_SERVICES, serviceCategory(s), s))
                CSTA_WRN("CSTA feature service %d has no element name", s);
    for (const sGcfTagRange& r : gGcfEventTags)
        for (int e = r.m_first; e <= r.m_last; ++e)
        {
            if (!support.isTagSupported(static_cast<uint32_t>(e), SIG_TYPE_OTHER))
                continue;
            const char* name = GetCSTATags().GetStringFromId(e);
            CSTA_INF("adding %d (%s) as CSTAFeature event", e, name != nullptr ? name : "");
            if (!addFeature(*response, TAG_SUPPORTED_EVENTS, eventCategory(e), e))
                CSTA_WRN("CSTA feature event %d has no element name", e);
        }
    return response;
}

void cCstaGCF::processIncomingMsg()
{
    std::unique_ptr<cElementBase> response = buildResponse();
    if (response != nullptr)
        CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(), "",
                                                 -1, nullptr);
}
