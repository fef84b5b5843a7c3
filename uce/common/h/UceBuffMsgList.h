// Messages buffered for one call, in arrival order (ADDRCOMPL, ANSWER,
// PROGRESS, FACILITY and multi-way call information only). The 24-byte list
// head is stored flat with the call record; each copy shares one heap block
// of the owner process with its list element. Any other process treats the
// list as empty and never follows the stored addresses. Results: 0 success,
// 1 failure or nothing found.
#pragma once

#include <cstdint>

#include "UceBaseMsg.h"

class cUceBuffMsgList
{
public:
    cUceBuffMsgList() : m_first(nullptr), m_last(nullptr), m_owner(0), m_count(0) {}

    void initialize();
    int free();
    // In a process that does not own the list the foreign list is dropped and
    // this process takes ownership before the message is appended.
    int addMsg(const cUceBaseMsg* msg);
    int getNextMsg(cUceBaseMsg*& msg);
    int delNextMsg();
    int getMsgType();
    int32_t getMsgCount() const { return m_count; }
    int getMsgWithId(cUceBaseMsg*& msg, eUceMessageType type);
    int deleteMsgWithId(eUceMessageType type);
    int getFirstMsgWithId(cUceBaseMsg*& msg, eUceMessageType type);
    int getNextMsgWithId(cUceBaseMsg*& msg);

    bool ownedHere() const;

private:
    // An element and its message copy are one block of bytes.
    struct sElement
    {
        cUceBaseMsg* msg;
        sElement* next;
        uint32_t bytes;
    };
    static void freeElement(sElement* e);
    void dropForeign();

    sElement* m_first;
    sElement* m_last;
    int32_t m_owner;
    int32_t m_count;
};
static_assert(sizeof(cUceBuffMsgList) == 24);

// Full size of a buffered message class; 0 for a type that is not buffered.
uint32_t uceBufferedMsgSize(int32_t type);
