// A small sequential reader of keyset-info bodies ("application/
// keyset-info+xml"): the XML declaration, the root element with its
// namespace, version and entity, the keyset data (state, event, asserted
// identity, type) and at most one dialog in the dialog-info form (RFC 4235
// elements, usually with the prefix "di:"). It reads the elements in one
// fixed order and stops at the first deviation, leaving an error text that
// names the failed check and the line and position where it failed. One
// record is built per body; the reader keeps nothing between bodies and
// uses no heap.
#pragma once

#include <cstdint>

// The reading position shared by the steps: the cursor, the line and
// position counters and the characters left of the body.
struct sSipXmlCursor
{
    const char* m_text = nullptr;
    int m_line = 1;
    int m_position = 1;
    int m_remaining = 0;
};

// The namespace declaration of the root element (the reader fills one).
class cSipXmlNS
{
public:
    static constexpr int MAX_ENTRIES = 4;
    static constexpr int kNameMax = 12;
    static constexpr int kValueMax = 64;
    int m_count = 0;
    char m_name[MAX_ENTRIES][kNameMax + 1] = {};
    char m_value[MAX_ENTRIES][kValueMax + 1] = {};

    // Whatever attribute comes first is taken as the declaration: 0, or 1
    // with the error text written.
    int xmlDecodeXmlns_r(sSipXmlCursor& c, char* error);
};

// The XML declaration's version text.
class cSipXmlVersion
{
public:
    static constexpr int VERSION_MAX = 15;
    virtual ~cSipXmlVersion() = default;
    char m_version[VERSION_MAX + 1] = {};

    int xmlDecodeXmlVersion_r(sSipXmlCursor& c, char* error);
};

// A name address: an attribute value or element content, with an optional
// display name.
class cSipXmlNameAddr
{
public:
    static constexpr int DISPLAY_MAX = 32;
    static constexpr int URI_MAX = 64;
    bool m_present = false;
    bool m_nameAddr = false;  // written in angle brackets, or with a display name
    char m_display[DISPLAY_MAX + 1] = {};
    char m_uri[URI_MAX + 1] = {};

    int xmlDecodeNameAddr_r(sSipXmlCursor& c, char* error);
};

// The keyset data of the body.
class cSipXmlKeysetInfoData
{
public:
    // ki-state: 0 not read, 1 unconfirmed, 2 active, 3 holding.
    int32_t m_kiState = 0;
    // ki-event: 0 not read, 1 unknown, 2 consultation, 3 manual-hold,
    // 4 retrieve, 5 manual-hold-timeout, 6 answer, 7 call-forwarded,
    // 8 release, 9 reserve.
    int32_t m_kiEvent = 0;
    char m_identityDisplay[cSipXmlNameAddr::DISPLAY_MAX + 1] = {};
    char m_identityUri[cSipXmlNameAddr::URI_MAX + 1] = {};
    // ki-type: 0 not read, 1 normal, 2 conference.
    int32_t m_kiType = 0;

    int xmlDecodeKeysetInfoData_r(sSipXmlCursor& c, char* error);
};

// The state element of the dialog.
class cSipXmlDialogState
{
public:
    static constexpr int kValueMax = 32;
    bool m_present = false;
    char m_name[8] = "state";
    char m_value[kValueMax + 1] = {};
    // 0 not read, 1 1xx-notag, 2 1xx-tag, 3 2xx, 4 cancelled, 5 rejected,
    // 6 hungup, 7 error, 8 timeout.
    int32_t m_event = 0;
    int32_t m_code = 0;

    // 0 read; 1 failed (error text written); 3 only its code attribute was
    // out of range (error text written, the rest read).
    int xmlDecodeState_r(sSipXmlCursor& c, char* error, const char* prefix);
};

// The one dialog a keyset-info body may describe.
class cSipXmlDialog
{
public:
    static constexpr int PREFIX_MAX = 32;
    static constexpr int TEXT_MAX = 128;
    bool m_present = false;
    char m_prefix[PREFIX_MAX + 1] = {};  // with its colon, as "di:"
    char m_name[PREFIX_MAX + 1] = "dialog";
    int32_t m_duration = -1;
    cSipXmlNameAddr m_localUri;
    cSipXmlNameAddr m_remoteUri;
    char m_id[TEXT_MAX + 1] = {};
    char m_callId[TEXT_MAX + 1] = {};
    char m_localTag[TEXT_MAX + 1] = {};
    char m_remoteTag[TEXT_MAX + 1] = {};
    // 0 not read or other, 1 initiator, 2 recipient.
    int32_t m_direction = 0;
    cSipXmlDialogState m_state;

    // 0 without a dialog element or with one read whole; 1 otherwise.
    int xmlDecodeDialog_r(sSipXmlCursor& c, char* error);
};

// The result of one body.
class cSipXmlKeysetInfo
{
public:
    static constexpr int ERROR_MAX = 128;
    cSipXmlKeysetInfo() = default;
    virtual ~cSipXmlKeysetInfo() = default;

    // Reads the body (NUL-terminated at its length or later): 0 read, 1
    // otherwise (the error text says why).
    int decodeXml_r(const char* body, int length);

    int xmlDecodeVersion_r(sSipXmlCursor& c);
    int xmlDecodeEntityUri_r(sSipXmlCursor& c);

    int m_line = 1;
    int m_position = 1;
    char m_error[ERROR_MAX + 1] = {};
    cSipXmlNS m_namespaces;
    cSipXmlVersion m_xmlVersion;
    int32_t m_version = -1;
    cSipXmlNameAddr m_entity;
    cSipXmlKeysetInfoData m_data;
    cSipXmlDialog m_dialog;
};

// The lexical steps over the cursor (texts cut to size - 1 characters).
void whiteSpace_r(sSipXmlCursor& c);
// After "<": the element's local name into name and its prefix (with the
// colon) into prefix; false without a name. qualified gets the length of
// the qualified name read.
bool element_r(sSipXmlCursor& c, char* prefix, int prefixSize, char* name, int nameSize, int& qualified);
void xmlString_r(sSipXmlCursor& c, char* out, int size);
void alphanumS_r(sSipXmlCursor& c, char* out, int size);
// True when something was copied; nameAddr is set by "&lt;" or "&gt;".
bool xmlAnyUri_r(sSipXmlCursor& c, char* out, int size, bool& nameAddr);
