// The records every provisioning model uses.
#include "XdmCommand.h"

#include "XdmImage.h"

#include <cstring>

namespace
{
// The parameters are references to whole arrays, so sizeof(names) is the full XDM_ALT_ENTRIES * 68
// bytes and an array of another length does not compile. With plain pointers the memset would
// clear only as many bytes as a pointer has.
void clearAlt(int32_t (&values)[XDM_ALT_ENTRIES], char (&names)[XDM_ALT_ENTRIES][68])
{
    // Preset to -1, as the restriction value is, so a cleared entry can be told from one that
    // holds 0.
    for (int32_t& v : values)
        v = -1;
    std::memset(names, 0, sizeof(names));
}
} // namespace

// ---- node pair -----------------------------------------------------------------------

void XdmNodePair_t::clear()
{
    m_nodeId = 0;
    std::memset(m_nodeName, 0, sizeof(m_nodeName));
    XdmBase_t::clear();
}

// Setting by id alone empties the name, so a name from an earlier use cannot stay beside the new
// id.
bool XdmNodePair_t::set(int32_t nodeId)
{
    m_nodeId = nodeId;
    std::memset(m_nodeName, 0, sizeof(m_nodeName));
    return XdmBase_t::set(0);
}

// Stores id 0 with the name, so an id set earlier is lost.
bool XdmNodePair_t::set(const char* nodeName) { return set(0, nodeName); }

bool XdmNodePair_t::set(int32_t nodeId, const char* nodeName)
{
    m_nodeId = nodeId;
    // Null keeps the present name, unlike the form with the id alone, which empties it.
    if (nodeName != nullptr)
        xdmCopyText(m_nodeName, nodeName);
    return XdmBase_t::set(0);
}

bool XdmNodePair_t::set(const XdmNodePair_t& o) { return set(o.m_nodeId, o.m_nodeName); }
// Both image directions are left to XdmImage, here and in the other records below, so a change to
// a field means checking the layout there too.
bool XdmNodePair_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmNodePair_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

// ---- count ---------------------------------------------------------------------------------

void XdmCount_t::clear()
{
    m_objectType = 0;
    m_restrictionValue = -1;
    std::memset(m_restrictionName, 0, sizeof(m_restrictionName));
    clearAlt(m_altValue, m_altName);
    XdmBase_t::clear();
}

// altValue and altName are optional, but when given they must hold XDM_ALT_ENTRIES entries,
// because the copies run over the full arrays and no length is passed. A null pointer leaves the
// stored text or array as it was, so a reused record needs clear() first if old entries must go.
bool XdmCount_t::set(int16_t objectType, int16_t restrictionValue, const char* restrictionName,
                     const int32_t* altValue, const char (*altName)[68], int32_t context)
{
    m_objectType = objectType;
    m_restrictionValue = restrictionValue;
    if (restrictionName != nullptr)
        xdmCopyText(m_restrictionName, restrictionName);
    if (altValue != nullptr)
        std::memcpy(m_altValue, altValue, sizeof(m_altValue));
    if (altName != nullptr)
        for (int i = 0; i < XDM_ALT_ENTRIES; ++i)
            xdmCopyText(m_altName[i], sizeof(m_altName[i]), altName[i]);
    return XdmBase_t::set(context);
}

bool XdmCount_t::set(const XdmCount_t& o)
{
    return set(o.m_objectType, o.m_restrictionValue, o.m_restrictionName, o.m_altValue, o.m_altName, o.m_context);
}
bool XdmCount_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmCount_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

// ---- count acknowledgement ------------------------------------------------------------------

void XdmCountAck_t::clear()
{
    m_objectType = 0;
    m_restrictionValue = -1;
    std::memset(m_restrictionName, 0, sizeof(m_restrictionName));
    clearAlt(m_altValue, m_altName);
    m_count = 0;
    m_totalCount = 0;
    XdmBaseAck_t::clear();
}

// Names come as separate pointers here, not as one block of 68-byte rows as in XdmCount_t, so
// single entries can be null. Such entries keep their stored text, as does each array or text
// whose own pointer is null.
bool XdmCountAck_t::set(int16_t objectType, int16_t restrictionValue, const char* restrictionName,
                        const int32_t* altValue, const char* const* altName, int32_t count, int16_t returnCode,
                        const char* returnMessage, int32_t context)
{
    m_objectType = objectType;
    m_restrictionValue = restrictionValue;
    if (restrictionName != nullptr)
        xdmCopyText(m_restrictionName, restrictionName);
    if (altValue != nullptr)
        std::memcpy(m_altValue, altValue, sizeof(m_altValue));
    if (altName != nullptr)
        for (int i = 0; i < XDM_ALT_ENTRIES; ++i)
            if (altName[i] != nullptr)
                xdmCopyText(m_altName[i], sizeof(m_altName[i]), altName[i]);
    m_count = count;
    // The total starts equal to the count: a count of 3 gives a total of 3. Another total has to
    // be stored after this call, as the copy form does.
    m_totalCount = count;
    return XdmBaseAck_t::set(returnCode, returnMessage, 0, context);
}

// Builds the answer out of the request: type, restriction, alternatives and context are echoed
// from r, and only the count and the result are new.
bool XdmCountAck_t::set(const XdmCount_t& r, int32_t count, int16_t returnCode, const char* returnMessage)
{
    // A two-dimensional char array does not convert to an array of pointers, so the address of
    // each row is collected first. The pointers lead into r and are needed only during the call.
    const char* names[XDM_ALT_ENTRIES];
    for (int i = 0; i < XDM_ALT_ENTRIES; ++i)
        names[i] = r.m_altName[i];
    return set(r.m_objectType, r.m_restrictionValue, r.m_restrictionName, r.m_altValue, names, count, returnCode,
               returnMessage, r.m_context);
}

bool XdmCountAck_t::set(int16_t objectType, int32_t count, int16_t returnCode, const char* returnMessage,
                        int32_t context)
{
    m_restrictionValue = -1;
    // The long form skips null arguments, so whatever must be empty is emptied here beforehand.
    // Without this, a reused acknowledgement would keep its old restriction name and alternatives.
    std::memset(m_restrictionName, 0, sizeof(m_restrictionName));
    clearAlt(m_altValue, m_altName);
    return set(objectType, -1, nullptr, nullptr, nullptr, count, returnCode, returnMessage, context);
}

bool XdmCountAck_t::set(const XdmCountAck_t& o)
{
    const char* names[XDM_ALT_ENTRIES];
    for (int i = 0; i < XDM_ALT_ENTRIES; ++i)
        names[i] = o.m_altName[i];
    set(o.m_objectType, o.m_restrictionValue, o.m_restrictionName, o.m_altValue, names, o.m_count, o.m_returnCode,
        o.m_returnMessage, o.m_context);
    // Has to follow the long form, which has just set the total to the count. With a source of
    // count 3 and total 10, the call leaves 3 in both and this line restores 10.
    m_totalCount = o.m_totalCount;  // kept apart from the count
    return true;
}

bool XdmCountAck_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmCountAck_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

// ---- acknowledgement ----------------------------------------------------------------------------

void XdmAck_t::clear()
{
    m_objectId = 0;
    std::memset(m_objectName, 0, sizeof(m_objectName));
    XdmBaseAck_t::clear();
}

bool XdmAck_t::set(int16_t returnCode, const char* returnMessage, int16_t returnQualifier, int32_t objectId,
                   const char* objectName, int32_t context)
{
    m_objectId = objectId;
    if (objectName != nullptr)
        xdmCopyText(m_objectName, objectName);
    return XdmBaseAck_t::set(returnCode, returnMessage, returnQualifier, context);
}

// Hands the present qualifier and context back to the base class, so code and message change while
// the object id and name stay as they are.
bool XdmAck_t::set(int16_t returnCode, const char* returnMessage)
{
    return XdmBaseAck_t::set(returnCode, returnMessage, m_returnQualifier, m_context);
}

bool XdmAck_t::set(const XdmAck_t& o)
{
    return set(o.m_returnCode, o.m_returnMessage, o.m_returnQualifier, o.m_objectId, o.m_objectName, o.m_context);
}
bool XdmAck_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmAck_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

// ---- SIP-process registration ---------------------------------------------------------------------

void XdmSipRegister_t::clear()
{
    m_register = false;
    std::memset(m_process, 0, sizeof(m_process));
    m_origin = 0;
    XdmBase_t::clear();
}

bool XdmSipRegister_t::set(bool doRegister, const char* process, int16_t origin, int32_t context)
{
    m_register = doRegister;
    // A null process keeps the stored name, while the flag, origin and context are still replaced.
    if (process != nullptr)
        xdmCopyText(m_process, process);
    m_origin = origin;
    return XdmBase_t::set(context);
}

bool XdmSipRegister_t::set(const XdmSipRegister_t& o) { return set(o.m_register, o.m_process, o.m_origin, o.m_context); }
bool XdmSipRegister_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmSipRegister_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmContext_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmContext_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
bool XdmXRefReload_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmXRefReload_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
