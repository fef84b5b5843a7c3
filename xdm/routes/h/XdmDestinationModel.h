// XDM::XdmDestination: the base of the destination models and, through its
// class functions, the resolver of every destination reference: the triple
// destination type (XLA::XlaDestType, -3..33), id and name, where the type
// names the table (model category) that holds the object.
//
// It holds no state. Resolution fills whichever of id and name is missing,
// or checks that the two belong together; the built-in IP destinations
// "_Unassigned" (type -1) and "_Subscriber" (type 7) stand for the types
// without an object of their own, and the types VACANT, ENUM,
// HOME_EXTENSION and PROFILE_ONLY name no object at all. Nothing is written
// to the database. Results: 0, 407 (no table, not found, mismatch or an
// unreadable stored type), 408 (an IP destination of another type).
#pragma once

#include "AucString.h"
#include "XdmModel.h"

#include <cstdint>

namespace XDM
{
class XdmDestination : public XdmModel
{
public:
    static constexpr int32_t TYPE_UNASSIGNED = -1;
    static constexpr int32_t TYPE_GENERIC_DEST = 3;
    static constexpr int32_t TYPE_SERVICE = 5;
    static constexpr int32_t TYPE_VOID = 6;
    static constexpr int32_t TYPE_SUBSCRIBER = 7;
    static constexpr int32_t TYPE_MEDIA_GATEWAY = 10;
    static constexpr int32_t TYPE_VACANT = 11;
    static constexpr int32_t TYPE_ENUM = 14;
    static constexpr int32_t TYPE_HOME_EXTENSION = 20;
    static constexpr int32_t TYPE_HOME_LOCATION = 21;
    static constexpr int32_t TYPE_PROFILE_ONLY = 31;

    XdmDestination() { XdmDestination::clear(false); }
    ~XdmDestination() override = default;
    void clear(bool derived = false) override
    {
        if (derived)
            XdmModel::clear(true);
    }
    XdmCatalogEnum identify() override { return XdmModel::identify(); }
    using XdmModel::populate;

    // The category whose table holds objects of the type; -1 for none.
    static int32_t getDestinationCategory(const int32_t& type);
    // The model identification, a slash and the type text; 1026 when
    // neither an id (1 or more) nor a name is given (the text is complete).
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name, int32_t type);
    // MEDIA_GATEWAY_TYPE 2 and MG_USAGE_TYPE 3, after " and " when the
    // condition already holds something.
    static void getMediaGatewayFilter(AucString& condition);
    // Switch 1: -3..35 but VOID; otherwise 0..35 but VOID.
    static bool validateType(int32_t type, int allowDefault);
    // Empty passes; type 0 (and a negative type with switch 1) up to 67
    // characters, SERVICE up to 24, any other up to 15.
    static bool validateLength(const AucString& name, int32_t type, int allowDefault);
    // The built-in IP destination of the default name and type (written,
    // in the command's transaction, when the database has none yet): 0 with
    // its id and name when the caller named nothing else; 407 otherwise.
    static XdmCatalogEnum populateDefault(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                          AucString& name, int32_t type, const char* defaultName,
                                          AucString* condition = nullptr);
    // A service destination's name that is one of the service names (exact,
    // case-sensitive) becomes the platform's name of that service id;
    // another name stays.
    static void normalizeServiceName(AucString& name);
    // Resolves a destination triple (see above).
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                   AucString& name, int32_t type, AucString* condition = nullptr);
    // The same within a number plan: a HOME_LOCATION destination (21) of a
    // plan given by id or name is the location code of that plan whose id
    // or digits are the destination's id or name (the location code's
    // look-up result); any other type, or no plan, as above.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                   AucString& name, int32_t type, int32_t& planId, AucString& planName,
                                   AucString* condition = nullptr);
    // Walk over the destinations of the flagged types (34 flags by type
    // 0..33), in type and then id order, the cursor being type, id and
    // name: the first object (of the given type, or of the first flagged
    // type), and the object after the cursor's (going on to the following
    // flagged types). At group level trunk circuits and media gateway
    // circuits walk as their groups and gateways. 0 with the object; 1026
    // at the end (type -1, id 0, name empty) or on a failure.
    static XdmCatalogEnum getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   int32_t& type, const bool* flags, bool groupLevel);
    static XdmCatalogEnum getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                  int32_t& type, const bool* flags, bool groupLevel);
};
} // namespace XDM
