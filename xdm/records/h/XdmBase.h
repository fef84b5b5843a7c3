// The provisioning record base: the root classes of every provisioning
// record, their image rules and the XML dump helpers.
//
// A record is a value class with a fixed layout. Its image (the payload of a
// provisioning command or reply) is the record's bytes up to its image size:
// bytes 0-7 are the sender's type slot and never read, bytes 8-11 the int32
// context, every further field at the offset its record gives (natural
// alignment, little-endian). Images are written with the type slot and
// every byte no field covers set to zero, and read field by field
// (XdmImage.h): a payload is never taken as an object.
//
// Texts are fixed character arrays of N bytes: a setter copies at most N
// bytes and then writes a NUL into the last one, so a longer text is cut to
// N-1 characters without error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

// Operation of a propagated change.
enum XdmCommandCategoryEnum : int32_t
{
    XDM_COMMAND_UNDEFINED = -1,
    XDM_COMMAND_CREATE = 0,
    XDM_COMMAND_MODIFY = 1,
    XDM_COMMAND_QUERY = 2,
    XDM_COMMAND_REMOVE = 3,
    XDM_COMMAND_SET = 4,
    XDM_COMMAND_PROPAGATE = 5,
    XDM_COMMAND_COUNT = 6,
};

// The five escapes of the XML dump.
extern const char* XML_AMPERSAND_ESCAPE;
extern const char* XML_SINGLE_QUOTE_ESCAPE;
extern const char* XML_DOUBLE_QUOTE_ESCAPE;
extern const char* XML_LESS_ESCAPE;
extern const char* XML_GREATER_ESCAPE;

// Copies a text into an N-byte field by the record rule: at most N bytes of
// the source (stopping at its NUL, the rest of the field zeroed), then a NUL
// in the last byte. True when the whole text fitted (shorter than N).
bool xdmCopyText(char* field, int width, const char* text);
template <int N>
bool xdmCopyText(char (&field)[N], const char* text)
{
    return xdmCopyText(field, N, text);
}

// A record's own fields, `first` through `last` in declaration order (the
// same access, plain values only), copied from another record of its type
// in one move: the implicit assignment copies each text field byte by byte,
// some thirty times the cost. The bytes after `last` (a derived record's
// fields may share the record's tail padding) are left alone.
template <class T, class F, class L>
void xdmCopyFields(T& to, const T& from, F T::*first, L T::*last)
{
    static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_copyable_v<L>);
    if (&to == &from)
        return;
    auto* begin = reinterpret_cast<unsigned char*>(&(to.*first));
    auto* end = reinterpret_cast<unsigned char*>(&(to.*last)) + sizeof(L);
    std::memcpy(begin, reinterpret_cast<const unsigned char*>(&(from.*first)), static_cast<std::size_t>(end - begin));
}

class XdmBase_t
{
public:
    XdmBase_t() { XdmBase_t::clear(); }
    virtual ~XdmBase_t() = default;
    XdmBase_t(const XdmBase_t&) = default;
    XdmBase_t& operator=(const XdmBase_t&) = default;

    void clear() { m_context = 0; }
    bool set(int32_t context)
    {
        m_context = context;
        return true;
    }
    int32_t getContext() const { return m_context; }
    void xlaConvert() {}
    void guiConvert() {}
    // Writes nothing; whether the file is open.
    bool write(FILE* file) const { return file != nullptr; }

    // XML dump (one element per record, fields as attributes):
    // xmlBegin writes `level` tabs (none when not positive) and "<name";
    // xmlLine with level >= 0 writes a newline and `level` tabs, with a
    // negative level ">" and a newline; xmlEnd writes `level` tabs, "</name>"
    // and a newline. Attributes are name="value" followed by one space; a
    // text attribute is escaped and left out entirely for a null text.
    static void xmlBegin(FILE* file, const char* name, int16_t level);
    static void xmlEnd(FILE* file, const char* name, int16_t level);
    static void xmlLine(FILE* file, int16_t level);
    static void xmlWrite(FILE* file, const char* attribute, const char* text);
    static void xmlWrite(FILE* file, const char* attribute, int32_t value);
    static void xmlWriteLong(FILE* file, const char* attribute, int64_t value);
    static void xmlWriteFloat(FILE* file, const char* attribute, float value);

    template <class V>
    void imageFields(V& v)
    {
        v(m_context);
    }

    int32_t m_context;
};

class XdmBaseQuery_t : public XdmBase_t
{
public:
    XdmBaseQuery_t() { XdmBaseQuery_t::clear(); }

    // queryType -1, everything else 0 or empty.
    void clear();
    // A null file name clears the file name.
    bool set(int16_t queryType, const char* fileName, int32_t context);
    bool setBlock(int32_t startIndex, int32_t blockNumber, int32_t blockSize);
    bool setSorting(int16_t sortType, int16_t sortDirection);
    bool set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection, int32_t startIndex,
             int32_t blockNumber, int32_t blockSize, int32_t context);
    // Copies another query base (context included); false for null.
    bool set(const XdmBaseQuery_t* other);
    bool setQueryBase(const XdmBaseQuery_t& other) { return XdmBaseQuery_t::set(&other); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_queryType);
        v(m_fileName);
        v(m_sortType);
        v(m_sortDirection);
        v(m_startIndex);
        v(m_blockNumber);
        v(m_blockSize);
    }

    int16_t m_queryType;
    char m_fileName[68];
    int16_t m_sortType;
    int16_t m_sortDirection;
    int32_t m_startIndex;
    int32_t m_blockNumber;
    int32_t m_blockSize;
};

// Root of the reference-count records: the same head as XdmBase_t, context
// always 0.
class XdmBaseRef_t
{
public:
    XdmBaseRef_t() { XdmBaseRef_t::clear(); }
    virtual ~XdmBaseRef_t() = default;
    XdmBaseRef_t(const XdmBaseRef_t&) = default;
    XdmBaseRef_t& operator=(const XdmBaseRef_t&) = default;

    void clear() { m_context = 0; }
    bool set(int32_t context)
    {
        m_context = context;
        return true;
    }

    template <class V>
    void imageFields(V& v)
    {
        v(m_context);
    }

    int32_t m_context;
};

// Reference counts as a fixed list of counters after the reference base.
template <int N>
class XdmCounterRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = (12 + 4 * N + 7) / 8 * 8;
    static constexpr int COUNTERS = N;

    XdmCounterRef_t() { XdmCounterRef_t::clear(); }
    void clear()
    {
        for (int32_t& c : m_counters)
            c = 0;
        XdmBaseRef_t::set(0);
    }
    // The counters in offset order; the base field 0.
    bool set(const int32_t (&counters)[N])
    {
        for (int i = 0; i < N; ++i)
            m_counters[i] = counters[i];
        return XdmBaseRef_t::set(0);
    }
    // The N counters as arguments, in offset order.
    template <class... C>
        requires(sizeof...(C) == N && (std::is_convertible_v<C, int32_t> && ...))
    bool set(C... counters)
    {
        const int32_t c[N] = {static_cast<int32_t>(counters)...};
        return set(c);
    }
    bool set(const XdmCounterRef_t& o) { return set(o.m_counters); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_counters);
    }

    int32_t m_counters[N];
};

class XdmBaseAck_t : public XdmBase_t
{
public:
    XdmBaseAck_t() { XdmBaseAck_t::clear(); }

    void clear();
    // A null message keeps the old text.
    bool set(int16_t returnCode, const char* returnMessage, int16_t returnQualifier, int32_t context);

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_returnCode);
        v(m_returnMessage);
        v(m_returnQualifier);
    }

    int16_t m_returnCode;
    char m_returnMessage[256];
    int16_t m_returnQualifier;
};

class XdmBasePropagate_t : public XdmBase_t
{
public:
    XdmBasePropagate_t() { XdmBasePropagate_t::clear(); }

    void clear()
    {
        m_commandCategory = XDM_COMMAND_UNDEFINED;
        XdmBase_t::clear();
    }
    bool set(XdmCommandCategoryEnum commandCategory, int32_t context)
    {
        m_commandCategory = commandCategory;
        return XdmBase_t::set(context);
    }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_commandCategory);
    }

    int32_t m_commandCategory;
};
