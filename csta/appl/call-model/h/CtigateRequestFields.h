// How the call model reads a device out of an application's request: the
// number as sent, with the key id and one-number device the application
// attached to it, and the number forms the initialisers store.
#pragma once

#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaXml.h"
#include "UceCstaDevice.h"

#include <string>

namespace ctireq
{
constexpr const char* KEY_ID_ATTRIBUTE = "keyId";
constexpr const char* OND_ATTRIBUTE = "ond";
// The endpoint a target device names (a handover to one phone).
constexpr const char* EPID_ATTRIBUTE = "epid";

struct sRequestDevice
{
    std::string number;
    std::string keyId;
    std::string ond;
};

inline sRequestDevice requestDevice(const cElementBase& e, const std::string& path)
{
    sRequestDevice d;
    e.GetData(path, d.number);
    const pugi::xml_node n = e.GetNode(path);
    d.keyId = n.attribute(KEY_ID_ATTRIBUTE).value();
    d.ond = n.attribute(OND_ATTRIBUTE).value();
    return d;
}

// The call-back requests name their originator by one of two spellings:
// the one the request uses.
inline const char* callBackOriginatorPath(const cElementBase& e)
{
    return e.HasElement("originatingDevice") ? "originatingDevice" : "orignatingDevice";
}

inline std::string text(const cElementBase& e, const std::string& path)
{
    std::string v;
    e.GetData(path, v);
    return v;
}

inline std::string serviceId(const std::string& number)
{
    VString v{std::string_view(number)};
    CstaGetServiceID(v);
    return v.c_str();
}

// A hexadecimal-binary text (pairs of hexadecimal digits) as the bytes it
// encodes; false when the text is no such pairs.
inline bool fromHexBinary(const std::string& hex, std::string& out)
{
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        const int hi = nibble(hex[i]);
        const int lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// Whether the request's vendor private data holds the item (its presence
// counts, whatever its text).
inline bool hasVendorItem(const cElementBase& e, const char* item)
{
    const std::string path = std::string("extensions/privateData/private/") + item;
    return e.HasElement(path) && e.NameSpaceOf(path) == XMLData::NameSpaceStr(XMLNS_VENDOR);
}

inline std::string withoutSeparators(const std::string& number)
{
    VString v{std::string_view(number)};
    CstaRemoveVisualSeparatorsFromDn(v, false);
    return v.c_str();
}

inline void setDn(sCstaDeviceInfo& d, const std::string& dn) { d.deviceID.setDn(dn.c_str()); }

inline void setKey(sCstaDeviceInfo& d, const std::string& keyId)
{
    if (keyId.empty())
        return;
    d.m_isCstaUID = 0;
    CstaCopyText(d.uKeyOrUID.primeDn, 32, keyId.c_str());
}
} // namespace ctireq
