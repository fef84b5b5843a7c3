// CMN::Map: an ordered map inside one table's arena, a height-balanced (AVL)
// search tree whose nodes refer to each other by offsets.
//
// In its owner: the root's offset (4 bytes), then a reserved block of one
// node's size (state byte 'b', never used again). A node holds, in order: a
// reserved word (keys other than int), the key, the value (offset of the
// table's record), left, right and parent offsets, a state byte ('c'
// allocated, 'a' linked, 'b' root after an insertion) and a balance byte ('l'
// left higher, 'r' right higher, 'n' even).
//
// Arg is what insert and erase are given; Probe(arg) is what the tree is
// searched with (the key itself, unless keys own arena texts: then a probe
// names the text in process memory, and Key::store(probe) makes the stored
// key, Key::release frees what an erased key owned). Every
// allocation is made before anything is linked (std::bad_alloc leaves the map
// unchanged). Every link is resolved inside the arena and every walk is
// bounded; a damaged tree throws std::runtime_error and is never followed.
#pragma once

#include "CmnRelativePtr.h"

#include <cstdint>
#include <utility>
#include <stdexcept>
#include <type_traits>

namespace CMN
{
template <class Key>
struct sMapNode
{
    std::uint32_t m_reserved;
    Key m_key;
    std::uint32_t m_value;
    std::uint32_t m_left;
    std::uint32_t m_right;
    std::uint32_t m_parent;
    char m_state;
    char m_balance;
    char m_fill[2];
};

template <>
struct sMapNode<int>
{
    int m_key;
    std::uint32_t m_value;
    std::uint32_t m_left;
    std::uint32_t m_right;
    std::uint32_t m_parent;
    char m_state;
    char m_balance;
    char m_fill[2];
};
static_assert(sizeof(sMapNode<int>) == 24, "integer-key map node is 24 bytes");

// A tree deeper than this cannot fit a 4 GiB arena: it is damaged.
inline constexpr int kMaxTreeDepth = 64;

template <class M, class Arg, class Key, class Probe = Key>
class Map
{
public:
    using Node = sMapNode<Key>;
    static constexpr bool kOwnedKeys = !std::is_same_v<Probe, Key>;

    Map()
    {
        m_reserved = Node{};
        m_reserved.m_state = 'b';
    }

    Node* node(std::uint32_t off) const { return resolve<Node, M>(off); }
    std::uint32_t rootOffset() const { return m_root; }
    bool empty() const { return m_root == 0; }

    Node* find(const Probe& key) const { return node(findOffset(key)); }

    std::uint32_t findOffset(const Probe& key) const
    {
        std::uint32_t cur = m_root;
        for (int depth = 0; cur != 0; ++depth)
        {
            if (depth > kMaxTreeDepth)
                damaged();
            const Node* n = node(cur);
            if (key == n->m_key)
                return cur;
            cur = key < n->m_key ? n->m_left : n->m_right;
        }
        return 0;
    }

    Node* first() const
    {
        if (m_root == 0)
            return nullptr;
        return node(leftmost(m_root));
    }

    // The node after n in key order, or nullptr.
    Node* next(const Node* n) const
    {
        const std::uint32_t off = offsetOf<M>(n);
        if (n->m_right != 0)
            return node(leftmost(n->m_right));
        std::uint32_t child = off;
        std::uint32_t parent = n->m_parent;
        for (int depth = 0; parent != 0; ++depth)
        {
            if (depth > kMaxTreeDepth)
                damaged();
            const Node* p = node(parent);
            if (p->m_left == child)
                return node(parent);
            if (p->m_right != child)
                damaged();
            child = parent;
            parent = p->m_parent;
        }
        return nullptr;
    }

    // The node with the smallest key greater than key, or nullptr.
    Node* after(const Probe& key) const
    {
        std::uint32_t candidate = 0;
        std::uint32_t cur = m_root;
        for (int depth = 0; cur != 0; ++depth)
        {
            if (depth > kMaxTreeDepth)
                damaged();
            const Node* n = node(cur);
            if (key < n->m_key)
            {
                candidate = cur;
                cur = n->m_left;
            }
            else
                cur = n->m_right;
        }
        return node(candidate);
    }

    // The new node's offset, or 0 when the key is present (nothing changes).
    std::uint32_t insert(const Arg& arg, std::uint32_t value)
    {
        const Probe key(arg);
        std::uint32_t parent = 0;
        bool left = false;
        std::uint32_t cur = m_root;
        for (int depth = 0; cur != 0; ++depth)
        {
            if (depth > kMaxTreeDepth)
                damaged();
            const Node* n = node(cur);
            if (key == n->m_key)
                return 0;
            parent = cur;
            left = key < n->m_key;
            cur = left ? n->m_left : n->m_right;
        }
        const std::uint32_t off = allocate<Node, M>();
        Node* z = node(off);
        if constexpr (kOwnedKeys)
        {
            try
            {
                z->m_key = Key::store(key);
            }
            catch (...)
            {
                release<M>(off);
                throw;
            }
        }
        else
            z->m_key = key;
        z->m_value = value;
        z->m_parent = parent;
        z->m_state = 'c';
        z->m_balance = 'n';
        if (parent == 0)
            m_root = off;
        else if (left)
            node(parent)->m_left = off;
        else
            node(parent)->m_right = off;
        z->m_state = 'a';
        // A retrace that meets a node cut off from the root (no parent, yet
        // not the root) ends the insert there, without the root's mark.
        if (!rebalanceAfterInsert(off))
            return 0;
        node(m_root)->m_state = 'b';
        return off;
    }

    // 1 when the key was present and is gone, 0 when absent (no change).
    int erase(const Arg& arg)
    {
        const std::uint32_t zOff = findOffset(Probe(arg));
        if (zOff == 0)
            return 0;
        Node* z = node(zOff);
        // The erased key leaves the node with what it owns.
        [[maybe_unused]] Key erased = std::move(z->m_key);
        const std::uint32_t yOff = (z->m_left == 0 || z->m_right == 0) ? zOff : leftmost(z->m_right);
        Node* y = node(yOff);
        const std::uint32_t xOff = y->m_left != 0 ? y->m_left : y->m_right;
        std::uint32_t pOff = y->m_parent;
        bool leftLost = false;
        if (pOff != 0)
        {
            Node* p = node(pOff);
            if (p->m_left != yOff && p->m_right != yOff)
                damaged();
            leftLost = p->m_left == yOff;
        }
        if (xOff != 0)
            node(xOff)->m_parent = pOff;
        if (pOff == 0)
            m_root = xOff;
        else if (leftLost)
            node(pOff)->m_left = xOff;
        else
            node(pOff)->m_right = xOff;
        if (yOff != zOff)
        {
            z->m_key = std::move(y->m_key);
            z->m_value = y->m_value;
        }
        rebalanceAfterErase(pOff, leftLost);
        // The successor's key moved into z with what it owns; the erased
        // key's own text goes with it.
        destroy<Node, M>(yOff);
        return 1;
    }

    // Checks the tree with a bounded walk: parent links, strict key order
    // and balance bytes. The number of nodes, or -1 for a damaged tree.
    long check() const
    {
        long count = 0;
        try
        {
            if (m_root != 0 && node(m_root)->m_parent != 0)
                return -1;
            const Key* last = nullptr;
            if (height(m_root, 0, count, last) < 0)
                return -1;
        }
        catch (const std::exception&)
        {
            return -1;
        }
        return count;
    }

    // Number of nodes (an in-order walk).
    long size() const
    {
        long count = 0;
        for (const Node* n = first(); n != nullptr; n = next(n))
            if (++count > static_cast<long>(M::mmapArena.getSize() / sizeof(Node)))
                damaged();
        return count;
    }

private:
    [[noreturn]] static void damaged() { throw std::runtime_error(kDamagedReference); }

    std::uint32_t leftmost(std::uint32_t off) const
    {
        for (int depth = 0;; ++depth)
        {
            if (depth > kMaxTreeDepth)
                damaged();
            const Node* n = node(off);
            if (n->m_left == 0)
                return off;
            off = n->m_left;
        }
    }

    // Height of the subtree at off, or -1 when it breaks a rule.
    int height(std::uint32_t off, int depth, long& count, const Key*& last) const
    {
        if (off == 0)
            return 0;
        if (depth > kMaxTreeDepth || ++count > static_cast<long>(M::mmapArena.getSize() / sizeof(Node)))
            return -1;
        const Node* n = node(off);
        if ((n->m_left != 0 && node(n->m_left)->m_parent != off) ||
            (n->m_right != 0 && node(n->m_right)->m_parent != off))
            return -1;
        const int lh = height(n->m_left, depth + 1, count, last);
        if (lh < 0 || (last != nullptr && !(*last < n->m_key)))
            return -1;
        last = &n->m_key;
        const int rh = height(n->m_right, depth + 1, count, last);
        if (rh < 0)
            return -1;
        const char expected = lh == rh ? 'n' : (lh == rh + 1 ? 'l' : (rh == lh + 1 ? 'r' : 0));
        if (expected == 0 || n->m_balance != expected)
            return -1;
        return (lh > rh ? lh : rh) + 1;
    }

    // A rotation at node a: toLeft lifts a's right child into a's place (a
    // becomes its left child), otherwise the mirror image. Checks before
    // changing anything that the child exists and that a is its parent's child.
    void rotate(std::uint32_t aOff, bool toLeft)
    {
        Node* a = node(aOff);
        const std::uint32_t bOff = a == nullptr ? 0 : (toLeft ? a->m_right : a->m_left);
        if (bOff == 0)
            throw std::runtime_error(toLeft ? "cmnMap/Tree::rotateLeft(nodeX), nodeX & nodeX->right must not be nil"
                                            : "cmnMap/Tree::rotateLeft(nodeY), nodeY & nodeY->left must not be nil");
        Node* p = node(a->m_parent);
        if (p != nullptr && p->m_left != aOff && p->m_right != aOff)
            throw std::runtime_error(toLeft ? "cmnMap/Tree::rotateLeft(nodeX), nodeX must be its parent's child"
                                            : "cmnMap/Tree::rotateLeft(nodeY), nodeY must be its parent's child");
        Node* b = node(bOff);
        std::uint32_t& inner = toLeft ? b->m_left : b->m_right;  // moves over to a
        (toLeft ? a->m_right : a->m_left) = inner;
        if (inner != 0)
            node(inner)->m_parent = aOff;
        b->m_parent = a->m_parent;
        if (p == nullptr)
            m_root = bOff;
        else if (p->m_left == aOff)
            p->m_left = bOff;
        else
            p->m_right = bOff;
        inner = aOff;
        a->m_parent = bOff;
    }

    // False when a node on the way up has no parent but is not the root.
    bool rebalanceAfterInsert(std::uint32_t cur)
    {
        for (int steps = 0; cur != m_root; ++steps)
        {
            if (steps > kMaxTreeDepth)
                damaged();
            Node* c = node(cur);
            const std::uint32_t pOff = c->m_parent;
            if (pOff == 0)
                return false;
            Node* p = node(pOff);
            const bool fromLeft = p->m_left == cur;
            const char grown = fromLeft ? 'l' : 'r';
            const char other = fromLeft ? 'r' : 'l';
            if (p->m_balance == other)
            {
                p->m_balance = 'n';
                return true;
            }
            if (p->m_balance == 'n')
            {
                p->m_balance = grown;
                cur = pOff;
                continue;
            }
            // p leans to the side that grew: rotate.
            if (c->m_balance == grown)
            {
                rotate(pOff, !fromLeft);
                p->m_balance = 'n';
                c->m_balance = 'n';
                return true;
            }
            // A double rotation needs c's inner child; without one the
            // balance bytes are damaged and the rotation at c refuses, before
            // any byte changes.
            Node* g = node(fromLeft ? c->m_right : c->m_left);
            if (g == nullptr)
                rotate(cur, fromLeft);
            if (g->m_balance == grown)
            {
                p->m_balance = other;
                c->m_balance = 'n';
            }
            else if (g->m_balance == other)
            {
                p->m_balance = 'n';
                c->m_balance = grown;
            }
            else
            {
                p->m_balance = 'n';
                c->m_balance = 'n';
            }
            g->m_balance = 'n';
            rotate(cur, fromLeft);
            rotate(pOff, !fromLeft);
            return true;
        }
        return true;
    }

    void rebalanceAfterErase(std::uint32_t pOff, bool leftLost)
    {
        for (int steps = 0; pOff != 0; ++steps)
        {
            if (steps > kMaxTreeDepth)
                damaged();
            Node* p = node(pOff);
            const std::uint32_t up = p->m_parent;
            const bool upLeft = up != 0 && node(up)->m_left == pOff;
            const char lost = leftLost ? 'l' : 'r';
            const char heavy = leftLost ? 'r' : 'l';
            if (p->m_balance == lost)
                p->m_balance = 'n';
            else if (p->m_balance == 'n')
            {
                p->m_balance = heavy;
                return;
            }
            else
            {
                const std::uint32_t sOff = leftLost ? p->m_right : p->m_left;
                // Damaged balance bytes can leave the heavy side empty: the
                // rotations refuse a missing child before changing anything.
                Node* s = node(sOff);
                if (s == nullptr)
                    rotate(pOff, leftLost);
                if (s->m_balance == heavy)
                {
                    rotate(pOff, leftLost);
                    p->m_balance = 'n';
                    s->m_balance = 'n';
                }
                else if (s->m_balance == 'n')
                {
                    p->m_balance = heavy;
                    s->m_balance = lost;
                    rotate(pOff, leftLost);
                    return;
                }
                else
                {
                    Node* g = node(leftLost ? s->m_left : s->m_right);
                    if (g == nullptr)
                        rotate(sOff, !leftLost);
                    if (g->m_balance == lost)
                    {
                        p->m_balance = 'n';
                        s->m_balance = heavy;
                    }
                    else if (g->m_balance == heavy)
                    {
                        p->m_balance = lost;
                        s->m_balance = 'n';
                    }
                    else
                    {
                        p->m_balance = 'n';
                        s->m_balance = 'n';
                    }
                    g->m_balance = 'n';
                    rotate(sOff, !leftLost);
                    rotate(pOff, leftLost);
                }
            }
            pOff = up;
            leftLost = upLeft;
        }
    }

    std::uint32_t m_root = 0;
    Node m_reserved;
};
} // namespace CMN
