// CSTA XML elements: parsing an application's text into a typed element,
// reading and changing its data by path, and writing it in the long or the
// short tag form.
//
// Input from outside is parsed under limits (sXmlLimits): a size limit per
// document, nesting depth, element and attribute counts and the length of
// each text are bounded; a NUL byte, a DOCTYPE or an entity declaration
// refuses the document (nothing is expanded, nothing is fetched). The root
// element must be a tag of the tag set (CstaTags.h); its id is the element's
// type. Children may be any elements.
//
// Paths name child elements by local name, long form, separated by '/':
// "callToBeCleared/callID". Prefixes are ignored when reading; a reader that
// cares for a namespace asks for the URI that applies to an element.
#pragma once

#include "CstaTags.h"
#include "CstaXmlTrace.h"

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Namespaces the runtime writes and recognises.
enum eXmlNameSpace : int
{
    XMLNS_NONE = 0,
    XMLNS_ECMA323_ED4 = 1,      // standard CSTA elements
    XMLNS_ECMA354 = 2,          // application sessions
    XMLNS_VENDOR = 3,           // this system's private data (URI from a setting)
    XMLNS_INTERNAL_SERVICE = 4, // internal-service error elements
};

struct XMLData
{
    // Index of a namespace URI, XMLNS_NONE when it is none of the above.
    static int NameSpaceIndex(const char* uri);
    // URI of an index, "" for XMLNS_NONE or an unknown index.
    static const char* NameSpaceStr(int index);
    // The vendor-extension namespace: one URI (a setting) and one prefix
    // written; readers match the URI, never the prefix.
    static void SetVendorNameSpace(const std::string& uri);
    static const char* VendorPrefix() { return "vex"; }
    static const char* DefaultVendorNameSpace();
};

struct sXmlLimits
{
    std::size_t maxBytes = 65535;  // text size of one document
    int maxDepth = 24;             // element nesting
    int maxElements = 2000;        // elements in one document
    int maxAttributes = 16;        // attributes of one element
    std::size_t maxText = 2048;    // one text or attribute value
};

enum eXmlStatus : int
{
    XML_OK = 0,
    XML_EMPTY,
    XML_TOO_LARGE,
    XML_NUL,
    XML_DOCTYPE,
    XML_MALFORMED,
    XML_TOO_DEEP,
    XML_TOO_MANY_ELEMENTS,
    XML_TOO_MANY_ATTRIBUTES,
    XML_TEXT_TOO_LONG,
    XML_UNKNOWN_ROOT,
};
const char* XmlStatusName(eXmlStatus status);

class cElementBase
{
public:
    // Parses a text under the limits. XML_OK with the element in out, or the
    // reason of the refusal (out stays empty).
    static eXmlStatus Parse(const char* text, std::size_t length, const NameSpaceLookupTable& tags,
                            const sXmlLimits& limits, std::unique_ptr<cElementBase>& out);
    // A new element with that root tag, in that namespace; null for an
    // unknown id.
    static std::unique_ptr<cElementBase> Create(int tagId, const NameSpaceLookupTable& tags,
                                                int nameSpace = XMLNS_ECMA323_ED4);

    int GetTagId() const { return m_tagId; }
    const char* GetName() const;
    // True when the text was read in the long tag form.
    bool WasLongTags() const { return m_longTags; }

    // Text of the element at the path ("" is the root); false when absent.
    bool GetData(std::string_view path, std::string& value) const;
    // The index-th (from 0) element of that name under the parent path.
    bool GetDataByIndex(std::string_view parentPath, std::string_view name, int index, std::string& value) const;
    // Number of child elements of that name under the parent path.
    int CountElements(std::string_view parentPath, std::string_view name) const;
    bool HasElement(std::string_view path) const;
    // Sets the text of the element at the path, making missing elements.
    bool SetData(std::string_view path, std::string_view value);
    // Adds an empty element at the path (missing parents made) and returns it.
    pugi::xml_node AddElement(std::string_view path);
    // The element at the path in one walk: the one GetNode finds when the
    // path is there, else the one AddElement makes (the root for an empty
    // path). SetData writes its text there.
    pugi::xml_node FoundOrMade(std::string_view path);
    // Removes the element at the path; false when absent.
    bool RemoveElement(std::string_view path);
    // The element at the path, or an empty node.
    pugi::xml_node GetNode(std::string_view path) const;
    pugi::xml_node Root() const { return m_doc.document_element(); }
    // Namespace URI in force at the element of the path ("" when none).
    std::string NameSpaceOf(std::string_view path) const;
    // Sets the root's default namespace.
    void SetNameSpaceAttribute(int nameSpace);

    // Device identifiers that are SIP addresses ("user@host", or the address
    // in the angle brackets of a "\"name\" <address>" form) as the
    // application receiving the element wants them: without the "sip:"
    // scheme when withoutSipUri, else with it. Other texts stay.
    void DoDisplaySipUriInElements(bool withoutSipUri);

    // Writes the element with an XML declaration, long or short tag names.
    // False (out empty) when the text would exceed maxBytes.
    bool BuildToXML(std::string& out, bool longTags, std::size_t maxBytes = 65535) const;
    std::unique_ptr<cElementBase> Clone() const;

private:
    cElementBase() = default;
    static eXmlStatus ParseWithin(const char* text, std::size_t length, const NameSpaceLookupTable& tags,
                                  const sXmlLimits& limits, std::unique_ptr<cElementBase>& out);
    const NameSpaceLookupTable* m_tags = nullptr;
    pugi::xml_document m_doc;
    int m_tagId = -1;
    bool m_longTags = true;
};

// The root tag id of a text and its tag form, without building the tree:
// the first element name after any declaration, processing instruction or
// comment. -1 when there is none or it is not a tag of the set.
int IdentifyXML(const char* text, std::size_t length, bool& longTags, const NameSpaceLookupTable& tags);

// A device identifier as written to applications: the number (international
// form when known), with a display name when display is on.
class DeviceInSFRFormatWriter
{
public:
    // Any argument may be null. A given number replaces the writer's number
    // (without one the number stays); the second number is never written.
    // The alternative text (a SIP address, say) takes the number's place
    // when that is shorter than two characters, and a "notKnown" number is
    // dropped for a given alternative.
    void SetDevice(const char* number, const char* secondNumber, const char* alternative);
    void SetDn(const char* dn) { m_dn = dn != nullptr ? dn : ""; }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }
    void SetDisplay(bool on) { m_display = on; }
    const std::string& Dn() const { return m_dn; }
    // The one-number device and the key id of a keyset line appearance that
    // the device stands for, carried with it.
    void SetOneNumberDevice(const char* device) { m_oneNumberDevice = device != nullptr ? device : ""; }
    const std::string& OneNumberDevice() const { return m_oneNumberDevice; }
    void SetKeyId(const char* keyId) { m_keyId = keyId != nullptr ? keyId : ""; }
    const std::string& KeyId() const { return m_keyId; }
    // The marker a reader sees when the number is not known ("" none).
    void SetNotKnownMarker(const char* marker) { m_notKnown = marker != nullptr ? marker : ""; }
    const std::string& NotKnownMarker() const { return m_notKnown; }
    const std::string& Number() const { return m_number; }

    // The parts of a device identifier as the call model fills them: the
    // number text, what is reported in its place ("restricted", "notKnown"
    // or the number again), the SIP URI, the identifier written and its
    // namespace index, the type-of-number text, the display number and
    // name, the CSTA context id of the device's call (UID), the key flag of
    // the key id and an index.
    void SetNumber(const char* number) { m_number = number != nullptr ? number : ""; }
    void SetIndication(const char* text) { m_indication = text != nullptr ? text : ""; }
    const std::string& Indication() const { return m_indication; }
    void SetSipUri(const char* uri) { m_sipUri = uri != nullptr ? uri : ""; }
    const std::string& SipUri() const { return m_sipUri; }
    void SetIdentifier(const char* id) { m_identifier = id != nullptr ? id : ""; }
    const std::string& Identifier() const { return m_identifier; }
    void SetNameSpaceIndex(int index) { m_nameSpace = index; }
    int NameSpaceIndex() const { return m_nameSpace; }
    void SetTypeOfNumber(const char* text) { m_typeOfNumber = text != nullptr ? text : ""; }
    const std::string& TypeOfNumber() const { return m_typeOfNumber; }
    void SetDisplayNumber(const char* number) { m_displayNumber = number != nullptr ? number : ""; }
    const std::string& DisplayNumber() const { return m_displayNumber; }
    const std::string& Name() const { return m_name; }
    void SetUid(const char* uid) { m_uid = uid != nullptr ? uid : ""; }
    const std::string& Uid() const { return m_uid; }
    void SetKeyFlag(bool on) { m_keyFlag = on; }
    bool KeyFlag() const { return m_keyFlag; }
    void SetIndex(const char* index) { m_index = index != nullptr ? index : ""; }
    const std::string& Index() const { return m_index; }

    // Marks of a keyset line appearance, written as attributes of the device
    // element by WriteMarksTo only (WriteTo and Text never show them): the
    // line key is left out (line-key suppressed), the device stands for its
    // line's appearance, the event applies to all appearances of the line.
    void SetLineKeySuppressed(bool on) { m_lineKeySuppressed = on; }
    bool LineKeySuppressed() const { return m_lineKeySuppressed; }
    void SetAppearance(bool on) { m_appearance = on; }
    bool Appearance() const { return m_appearance; }
    void SetAllAppearances(bool on) { m_allAppearances = on; }
    bool AllAppearances() const { return m_allAppearances; }

    // The text of the device element.
    std::string Text() const;

    // The stored form of a device, as a call context keeps it: the device
    // identifier written to applications ("\"name\" <number>" or the number,
    // a ";uid=" parameter kept in place). ParseDeviceString reads such a text
    // back into the writer (identifier, name, number and UID) and sets the
    // display flag; a null text gives false and changes nothing.
    bool ParseDeviceString(const char* text, bool display);
    // The stored form: the identifier when one is set, else Text() with the
    // display name.
    std::string WriteDataToXMLWithDisplayDeviceId() const;
    // Writes the device as the text of the element at the path.
    bool WriteTo(cElementBase& element, const std::string& path) const;
    // Adds to the element at the path the attributes a request names the
    // same device with: "keyId" (the key id, unless the line key is
    // suppressed), "uid" (the UID), "appearance" and "allAppearances"
    // ("true" when marked). Attributes it would leave out are removed.
    bool WriteMarksTo(cElementBase& element, const std::string& path) const;
    // The same attributes on a node in hand (false for a null node).
    bool WriteMarksTo(pugi::xml_node node) const;

private:
    std::string m_number;
    std::string m_dn;
    std::string m_name;
    std::string m_oneNumberDevice;
    std::string m_keyId;
    std::string m_notKnown;
    std::string m_indication;
    std::string m_sipUri;
    std::string m_identifier;
    std::string m_typeOfNumber;
    std::string m_displayNumber;
    std::string m_uid;
    std::string m_index;
    int m_nameSpace = XMLNS_ECMA323_ED4;
    bool m_keyFlag = false;
    bool m_display = true;
    bool m_lineKeySuppressed = false;
    bool m_appearance = false;
    bool m_allAppearances = false;
};

// "\"name\" <number>" with a name, else the number.
std::string EncodeNameAndNumber(const std::string& name, const std::string& number);
