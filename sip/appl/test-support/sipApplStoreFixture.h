// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// A small store of instance 11 for tests of the call applications: each
// case runs in a forked child that builds the store there, empties it and
// hands it to the case.
#pragma once

#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipShm.h"
#include "sipShmTestEnv.h"
#include "sipTestStore.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

inline sSipShmConfig sipApplStoreConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 10;
    c.endPointHosts = 10;
    c.callAppl = 20;
    c.nniAppl = 20;
    c.dialogs = 20;
    c.dialogStrPoolSize = 64;
    return c;
}

template <typename F>
void withApplStore(F fn, const sSipShmConfig& config = sipApplStoreConfig())
{
    const int status = inChild([&] {
        gUagateKey = 11;
        activeProcess = true;
        // A store an earlier suite made in the parent is not the case's:
        // its pools are laid out afresh.
        if (pSipDynShmData != nullptr)
            sipteststore::removePools();
        pSipDynShmData = new cSipDynShmData(11, config, true);
        if (!pSipDynShmData->ready())
        {
            ADD_FAILURE() << sipShmSetupFailure();
            return false;
        }
        pSipDynShmData->Init();
        cSipShmData::init();
        fn();
        return !::testing::Test::HasFailure();
    });
    // The child's pools go with it: what it left in them is not the next
    // store's of this process's key range.
    sipteststore::removePools();
    ASSERT_EQ(status, 0);
}

// A dialog of the store, constructed afresh as tDialog (a class that adds
// no data, only overrides) and entered in its list; null when the store
// has none left.
template <class tDialog = cSipDialogBase>
cSipDialogBase* newStoreDialog(const char* key)
{
    static_assert(sizeof(tDialog) == sizeof(cSipDialogBase));
    int rc = -1;
    cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
    if (d == nullptr)
        return nullptr;
    ::new (d) tDialog();
    d->setKey(key);
    cSipShmData::insertDialogList(d, rc);
    return rc == cSipShmData::SUCCESS ? d : nullptr;
}

// The same, owned by the parent handler.
template <class tDialog>
cSipDialogBase* newStoreDialog(const std::string& key, cSipEventHandler* parent)
{
    cSipDialogBase* d = newStoreDialog<tDialog>(key.c_str());
    if (d != nullptr)
        d->m_parent.Set(parent);
    return d;
}
