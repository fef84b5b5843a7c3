// How the store's hash tables read the key of each pooled kind.
#pragma once

#include "sipCallAppl.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipNNIAppl.h"
#include "sipShmTable.h"

// Endpoint and host records: their key text.
template <>
struct cHashKeyOf<cUagateEndPointInfo>
{
    static const char* get(const cUagateEndPointInfo* t) { return t->m_epKey; }
};

// Dialogs and applications: the key they give (getKey).
template <>
struct cHashKeyOf<cSipDialogBase>
{
    static const char* get(const cSipDialogBase* t) { return sipShmKeyText(const_cast<cSipDialogBase*>(t)->getKey()); }
};

template <>
struct cHashKeyOf<cSipCallAppl>
{
    static const char* get(const cSipCallAppl* t) { return sipShmKeyText(const_cast<cSipCallAppl*>(t)->getKey()); }
};

template <>
struct cHashKeyOf<cSipNNIAppl>
{
    static const char* get(const cSipNNIAppl* t) { return sipShmKeyText(const_cast<cSipNNIAppl*>(t)->getKey()); }
};
