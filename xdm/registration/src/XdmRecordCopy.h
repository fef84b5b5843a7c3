// A registration record copied over another of the same type by its copy
// constructor instead of its assignment. The records' implicit assignment
// copies their many text fields one by one (some 9,300 instructions an
// endpoint record, 4,500 a contact record), their copy constructor copies
// the whole record at once (340 and 170); a REGISTER copies several.
#pragma once

#include <memory>
#include <type_traits>

namespace XDM
{
// `to` must be a whole object of type T (a variable, an element of a vector
// or an array of T), never the base part of a larger record: its life ends
// and a copy of `from` begins in its place.
template <class T>
void xdmCopyRecord(T& to, const T& from)
{
    static_assert(std::is_nothrow_copy_constructible_v<T>, "a record copied in place may not fail half way");
    if (&to == &from)
        return;
    std::destroy_at(&to);
    std::construct_at(&to, from);
}
} // namespace XDM
