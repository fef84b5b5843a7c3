// cSipShmPtr: a handler's reference to another handler. Pooled handlers are
// named by object type and pool index, which mean the same in every process;
// the others by their address in this process (type 0 and the transient
// kinds). GetAddr and GetIndex convert between index and address through the
// block tables of sipDynShm.h.
//
// A handle may come from shared memory or from the partner node: a type
// outside 0 .. 21, a negative index or one beyond the recorded blocks reads
// as null (flag-1 trace), never as a wild address.
#pragma once

#include "sipDynShmPtr.h"

#include <cstdint>

class cSipEventHandler;

enum eSipObjectType : int32_t
{
    SIP_OBJ_NONE = 0,
    SIP_OBJ_OPTIONS_APP = 2,
    SIP_OBJ_ERROR_HANDLER = 5,
    SIP_OBJ_CPU_DIRECTED = 6,
    SIP_OBJ_E911_MGR = 7,
    SIP_OBJ_DIALOG = 8,
    SIP_OBJ_CALL_APPL = 9,
    SIP_OBJ_NNI_APPL = 10,
    SIP_OBJ_LINE_APP = 11,
    SIP_OBJ_CPU_GROUP = 13,
    SIP_OBJ_QSIG_APPL = 14,
    SIP_OBJ_CC_SCAN = 15,
    SIP_OBJ_KEYSET_LINE_CALL = 18,
    SIP_OBJ_TOGGLE_APP = 19,
    SIP_OBJ_LCONF_APP = 20,
    SIP_OBJ_SUBSCRIBE_NOTIFY_APPL = 21,
};

// The object type under which a pool type (t_dynShmEnum) records its
// blocks, or -1 for the pool types that record none (0-2, 9, 15-19: among
// the pools with strings only the dialog pool, 8, records its blocks).
int32_t sipShmObjTypeOfPool(int32_t poolType);

// Turns the address of a pooled object of one type into its handler part;
// the program that owns the pools installs one per handler type.
using tSipShmHandlerOf = cSipEventHandler* (*)(void* object);
void sipSetShmHandlerOf(eSipObjectType type, tSipShmHandlerOf fn);

// The bounds of the node's fixed shared segment in this process (null when
// not attached): a handler there is referred to by address under code 0.
void sipShmSetStaticSegment(char* start, char* end);

class cSipShmPtr
{
public:
    cSipShmPtr() noexcept : m_objType(SIP_OBJ_NONE), m_eventPtr{0} {}
    explicit cSipShmPtr(eSipObjectType type) noexcept : m_objType(type), m_eventPtr{0} {}
    // In-place restore of a pooled owner: keeps what the handle holds.
    explicit cSipShmPtr(sDynShmRestore) noexcept {}

    void Init()
    {
        m_objType = SIP_OBJ_NONE;
        m_eventPtr.index = 0;
    }
    // The object type (traced at flag 2); SetType changes only the type,
    // never the index or address the reference holds.
    eSipObjectType GetType() const;
    void SetType(eSipObjectType type);

    // The handler the reference names, or null: a pooled type resolves its
    // index through the block tables and the program's converter of that
    // type (sipSetShmHandlerOf); an empty pooled reference (index -1, or no
    // converter) gives null. Any other type holds the address.
    cSipEventHandler* Get() const;
    // Refers to a handler. One that lies in a recorded block of a pooled
    // type whose converter gives it back is kept as that type and its
    // index, which stay valid in every process and across a restart; any
    // other by its address, with the type unless that is a pooled one
    // (then 0). Null empties the reference (Init).
    void Set(cSipEventHandler* handler);
    // Refers to pooled object `index` of a type.
    void Set(eSipObjectType type, int64_t index)
    {
        m_objType = type;
        m_eventPtr.index = index;
    }

    // Address of object `index` of this handle's type, or null.
    void* GetAddr(int64_t index) const;
    // Index of the object at `address` among the objects of `type`, or -1.
    // Reads nothing of the handle.
    static int64_t GetIndex(int32_t type, const void* address);

    eSipObjectType m_objType;
    union
    {
        int64_t index;
        cSipEventHandler* peh;
    } m_eventPtr;
};

static_assert(sizeof(cSipShmPtr) == 16, "a handle is a type word and one 8-byte cell");
