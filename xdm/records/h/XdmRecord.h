// The image operations every record offers, written once: a record class
// derives from XdmRecord<itself, its base> and gets
//   set(image, length): the exact-length image setter (for a query record,
//                       the query base's sorting and paging come too);
//   image(out, size):   its image, type slot and gaps zeroed.
// A record that declares further `set` overloads brings this one in with
// `using XdmRecord<...>::set;`. The mixin adds no data: the layout is the
// base's followed by the record's own fields.
#pragma once

#include "XdmBase.h"
#include "XdmImage.h"

#include <type_traits>

template <class T, class Base>
class XdmRecord : public Base
{
public:
    bool set(const unsigned char* image, int length)
    {
        T& self = static_cast<T&>(*this);
        if constexpr (std::is_base_of_v<XdmBaseQuery_t, Base>)
            return XdmImage::setQueryFromImage(self, image, length);
        else
            return XdmImage::setFromImage(self, image, length);
    }
    int image(unsigned char* out, int size) const { return XdmImage::write(static_cast<const T&>(*this), out, size); }
};
