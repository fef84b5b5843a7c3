// XDM::XdmSubscriberInfo: the subscriber-information document a
// registration acknowledgement carries: a small XML text with the
// subscriber section SUBS (service record, numbering plan, extension,
// aliases) and the digest-authentication section DA (user name, realm and
// the credential encrypted with the device's public key).
//
// The request type is a bit set: bit 0 SUBS, bit 1 DA, in that order. A
// section that cannot be filled holds the single line "<E>n</E>": 255 when
// the subscriber data or aliases cannot be read or the credential text is
// too long, 6 when the device has no usable key, the user name or realm is
// missing, or the encryption fails. The credential is encrypted only for
// the registering endpoint itself or its associated endpoint (the device
// it registers through); any other requestor gets the line 6. Texts are
// escaped for XML; the plain credential and the A1 value are never traced.
#pragma once

#include <cstdint>
#include <string>

namespace XDM
{
class XdmSubscriberInfo
{
public:
    static constexpr int REQUEST_SUBSCRIBER = 0x1;
    static constexpr int REQUEST_DIGEST = 0x2;
    static constexpr int ERROR_UNREADABLE = 255;
    static constexpr int ERROR_NO_KEY = 6;
    static constexpr int A1_SIZE = 16;

    // a1: the 16-byte A1 value of the registration request (may be null
    // when no DA section is asked for).
    XdmSubscriberInfo(int requestType, int endpointProfileId, int endpointId, int requestorEndpointId,
                      const char* userName, const char* realm, const unsigned char* a1);
    virtual ~XdmSubscriberInfo() = default;
    XdmSubscriberInfo(const XdmSubscriberInfo&) = delete;
    XdmSubscriberInfo& operator=(const XdmSubscriberInfo&) = delete;

    void clear() {}
    void populate(int requestType, int endpointProfileId, int endpointId, int requestorEndpointId,
                  const char* userName, const char* realm, const unsigned char* a1);
    // Whether the requestor is the endpoint or the endpoint's associated
    // endpoint in the translation data.
    static bool mayReceiveCredential(int endpointId, int requestorEndpointId);
    // indent tabs, then the formatted text (cut to 511 characters).
    void append(int indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A null buffer with length 0: a new array (delete[]) of the document's
    // length, the final newline replaced by the NUL. A given buffer and
    // positive length: the document copied into it up to length, the last
    // position NUL. An empty document: no buffer, length 0.
    void getXml(char*& buffer, int& length) const;
    const std::string& xml() const { return m_xml; }

    // The text with & < > " ' as entities.
    static std::string escape(const char* text);

private:
    std::string m_xml;
};
} // namespace XDM
