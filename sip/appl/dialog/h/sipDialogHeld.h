// cSipDialogHeld<T>: a value of plain data that a dialog keeps only for a
// while (a kept 2xx until its ACK, the answer data of an INVITE until it is
// answered), held in blocks of the store's overflow pool while it is kept
// instead of a buffer of its largest size in every dialog. The dialog holds
// only the block references (index + 1 in the overflow pool; 0: none, so
// zeroed memory holds nothing). The blocks lie in shared memory like the
// dialog: a process started anew reads the value as the one that kept it.
//
// The blocks are given back when the value is dropped (clear), when the
// dialog is destroyed and when the pool frees the dialog's element. A
// reference is written only once its block is taken and dropped before the
// block goes back: a process that dies in between leaves a block that
// nothing names, which the store frees at the next start (keep holds the
// new blocks unnamed while it fills them, so that window is the longest).
#pragma once

#include "sipDynShmDynStr.h"
#include "sipTrace.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

template <class T>
class cSipDialogHeld
{
    static_assert(std::is_trivially_copyable_v<T>, "a held value is copied byte by byte");

public:
    static constexpr int BLOCKS = static_cast<int>((sizeof(T) + OVFL_STR_BLOCK_SIZE - 1) / OVFL_STR_BLOCK_SIZE);

    // A value is held.
    bool kept() const { return m_ref[0] > 0; }
    // Keeps value in blocks taken anew, then gives the blocks of the value
    // before back: a process that reads the dialog meanwhile finds the old
    // value or the new one whole, never half of each. False (nothing kept,
    // the value before dropped too) when a block cannot be had.
    bool keep(const T& value)
    {
        const auto* from = reinterpret_cast<const char*>(&value);
        int32_t fresh[BLOCKS] = {};
        for (int i = 0; i < BLOCKS; ++i)
        {
            cDynShmPtr block;
            if (OvflStrPool != nullptr)
                OvflStrPool->Alloc(block);
            char* to = block.m_index >= 0 ? textOf(block.m_index + 1) : nullptr;
            if (to == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:value of %d bytes not kept: no overflow block to be had",
                          static_cast<int>(sizeof(T)));
                if (block.m_index >= 0)
                    fresh[i] = block.m_index + 1;
                giveBack(fresh);
                clear();
                return false;
            }
            fresh[i] = block.m_index + 1;
            std::memcpy(to, from + offsetOf(i), bytesOf(i));
        }
        int32_t before[BLOCKS];
        std::memcpy(before, m_ref, sizeof before);
        // The first reference marks the value kept: it goes last.
        for (int i = BLOCKS - 1; i >= 0; --i)
            m_ref[i] = fresh[i];
        giveBack(before);
        return true;
    }
    // Copies the value out: false when none is held or a block cannot be
    // read (out is then left as it was).
    bool load(T& out) const
    {
        if (!kept())
            return false;
        alignas(T) char buffer[sizeof(T)];
        for (int i = 0; i < BLOCKS; ++i)
        {
            const char* from = blockText(i);
            if (from == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:kept value cannot be read: overflow block %d missing", i);
                return false;
            }
            std::memcpy(buffer + offsetOf(i), from, bytesOf(i));
        }
        std::memcpy(&out, buffer, sizeof(T));
        return true;
    }
    // Drops the value and gives its blocks back.
    void clear()
    {
        int32_t held[BLOCKS];
        std::memcpy(held, m_ref, sizeof held);
        forget();
        giveBack(held);
    }
    // Forgets the blocks without giving them back: for memory that holds no
    // dialog of this process yet, whose references mean nothing.
    void forget()
    {
        for (int32_t& ref : m_ref)
            ref = 0;
    }
    // Overflow blocks held (0 to BLOCKS).
    int blocks() const
    {
        int n = 0;
        for (const int32_t ref : m_ref)
            n += ref > 0 ? 1 : 0;
        return n;
    }
    // Marks in held (by pool index) the blocks the value names; references
    // outside it are passed over.
    void noteBlocks(std::vector<bool>& held) const
    {
        for (const int32_t ref : m_ref)
            if (ref > 0 && static_cast<std::size_t>(ref - 1) < held.size())
                held[static_cast<std::size_t>(ref - 1)] = true;
    }

private:
    static constexpr std::size_t offsetOf(int i) { return static_cast<std::size_t>(i) * OVFL_STR_BLOCK_SIZE; }
    static constexpr std::size_t bytesOf(int i)
    {
        return i + 1 < BLOCKS ? static_cast<std::size_t>(OVFL_STR_BLOCK_SIZE) : sizeof(T) - offsetOf(i);
    }
    static char* textOf(int32_t ref)
    {
        if (ref <= 0 || OvflStrPool == nullptr)
            return nullptr;
        cOvflStrPool* block = OvflStrPool->GetClassPtr(ref - 1);
        return block != nullptr ? block->m_text : nullptr;
    }
    char* blockText(int i) const { return textOf(m_ref[i]); }
    static void giveBack(const int32_t (&refs)[BLOCKS])
    {
        for (const int32_t ref : refs)
        {
            if (ref <= 0 || OvflStrPool == nullptr)
                continue;
            cDynShmPtr block;
            block.m_index = ref - 1;
            block.m_type = DYN_SHM_OVERFLOW;
            if (OvflStrPool->Free(block) != 0)
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:kept value's overflow block %d could not be given back", block.m_index);
        }
    }

    int32_t m_ref[BLOCKS];
};
