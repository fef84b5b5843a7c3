// Helpers of the syntax-object tests: an object parsed from a text on the
// stack (terminated on destruction) and the text of a value.
#pragma once

#include "sipObject.h"

#include <string>

template <typename T>
struct sObj
{
    T o;
    int type;
    int rc;
    sObj(int t, const std::string& text) : type(t)
    {
        sipp_obj_init(&o, t, nullptr);
        rc = sipp_obj_parse_text(text.data(), text.size(), t, &o, nullptr);
    }
    ~sObj() { sipp_obj_term(&o, type, nullptr); }
};

inline std::string str(const sipp_parm& p)
{
    return std::string(p.text != nullptr ? p.text : "", p.length);
}
