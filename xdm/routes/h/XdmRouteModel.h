// XDM::XdmRoute: the base of the route models. A route points at a routing
// object named by its type (XLA route object type: 4 SIP_ENDPOINT,
// 5 MEDIA_GATEWAY, 7 OPERATOR_ENUM are the kinds a route may use), an id, a
// number and a name; after a resolution id and number both hold the
// object's id. It holds no state; its own populate answers 5.
#pragma once

#include "AucString.h"
#include "XdmModel.h"

#include <cstdint>

namespace XDM
{
class XdmRoute : public XdmModel
{
public:
    static constexpr int16_t TYPE_SIP_ENDPOINT = 4;
    static constexpr int16_t TYPE_MEDIA_GATEWAY = 5;
    static constexpr int16_t TYPE_OPERATOR_ENUM = 7;

    XdmRoute() { XdmRoute::clear(false); }
    ~XdmRoute() override = default;
    void clear(bool derived = false) override
    {
        if (derived)
            XdmModel::clear(true);
    }
    XdmCatalogEnum identify() override { return XdmModel::identify(); }
    // Not served by the base (5, reply text catalogue 1123).
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    using XdmModel::populate;

    // 0 (endpoint), 54 (media gateway circuit), 41 (operator ENUM); -1 else.
    static int32_t getRouteCategory(int32_t type);
    // Only the three kinds above, whatever the switch.
    static bool validateType(int32_t type, int allowDefault);
    // The identity text of a routing object; 1026 with "NoObject" when
    // neither id, number nor name is given.
    static XdmCatalogEnum identify(AucString& text, int32_t id, int32_t number, const AucString& name, int32_t type);
    // Resolves a routing object: 0 with id and number the object's id; 1027
    // an unknown object or an id and number that differ; 194 a routing
    // endpoint that is not a SIP endpoint. Any other type resolves id and
    // name in the given category.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                   int32_t& number, AucString& name, int32_t type, int32_t category,
                                   AucString* condition = nullptr);
    // Walk over the routing objects of the types the filter allows (8
    // entries, by route object type 0..7), in type and then id order: the
    // first object (of the given type, or of the first allowed one), and the
    // object after the given one (going on to the following allowed types).
    // 0 with the object in id, number, name and type; 1026 at the end (type
    // -1, id and number 0, name empty). A media gateway circuit is named
    // "<MG_NAME>.<MG_CIRCUIT_ID>".
    static XdmCatalogEnum getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                                   AucString& name, int32_t& type, const bool* filter);
    static XdmCatalogEnum getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                                  AucString& name, int32_t& type, const bool* filter);
};
} // namespace XDM
