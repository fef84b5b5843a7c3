// CMN::List: a singly linked list inside one table's arena (4 bytes in its
// owner: the offset of the first node, 0 when empty). A node holds the
// element and the offset of the next node; the list owns its nodes and
// their elements.
//
// Walks are bounded by the arena's size: a list that does not end is a
// damaged structure (std::runtime_error), never followed for ever.
#pragma once

#include "CmnRelativePtr.h"

#include <cstdint>
#include <stdexcept>

namespace CMN
{
template <class M, class E>
class List
{
public:
    struct Node
    {
        E m_elem;
        std::uint32_t m_next;
    };

    std::uint32_t head() const { return m_head; }
    bool empty() const { return m_head == 0; }
    Node* node(std::uint32_t off) const { return resolve<Node, M>(off); }

    // Adds at the head: the node is allocated first (std::bad_alloc leaves
    // the list unchanged). The new node's offset.
    std::uint32_t pushFront(const E& elem)
    {
        const std::uint32_t off = allocate<Node, M>();
        linkFront(off, elem);
        return off;
    }

    // Links at the head a node the caller allocated (so that a change can
    // take all its blocks before it links any).
    void linkFront(std::uint32_t off, const E& elem)
    {
        Node* n = node(off);
        n->m_elem = elem;
        n->m_next = m_head;
        m_head = off;
    }

    // Unlinks the node at off, behind prev (0: it is the first), destroys
    // its element (what the element owns goes with it) and frees the node.
    // A node not linked there throws std::runtime_error, the list unchanged.
    void removeAt(std::uint32_t prev, std::uint32_t off)
    {
        Node* n = node(off);
        if (n == nullptr || (prev == 0 ? m_head != off : node(prev)->m_next != off))
            throw std::runtime_error("invalid_argument: from List::removeAt, cmnList");
        if (prev == 0)
            m_head = n->m_next;
        else
            node(prev)->m_next = n->m_next;
        n->m_elem.~E();
        release<M>(off);
    }

    // Calls f(nodeOffset, node) for each node from the head; stops when f
    // returns false. At most maxSteps() nodes, else std::runtime_error.
    template <class F>
    void walk(F f) const
    {
        std::uint64_t steps = 0;
        for (std::uint32_t off = m_head; off != 0;)
        {
            if (++steps > maxSteps())
                throw std::runtime_error(kDamagedReference);
            Node* n = node(off);
            const std::uint32_t next = n->m_next;
            if (!f(off, *n))
                return;
            off = next;
        }
    }

    static std::uint64_t maxSteps() { return M::mmapArena.getSize() / sizeof(Node) + 1; }

private:
    std::uint32_t m_head = 0;
};
} // namespace CMN
