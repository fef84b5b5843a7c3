/*
 * Registers one observer model for a table of events, or removes it again, with each row choosing
 * between pre- and postprocessing, and reports whether all rows succeeded.
 */
#include "VmObservers.h"

bool vmObserve(UceDistributor* d, UceAbstractModel* observer, const sVmObserver* rows, std::size_t count, bool on)
{
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        const sVmObserver& o = rows[i];
        int rc = 0;
        if (on)
            rc = o.pre ? d->register_for_preprocessing(o.model, o.event, observer, false)
                       : d->register_for_postprocessing(o.model, o.event, observer, false);
        else
            rc = o.pre ? d->deregister_for_preprocessing(o.model, o.event, observer, false)
                       : d->deregister_for_postprocessing(o.model, o.event, observer, false);
        // A failed row does not end the loop: later rows are still handled, and rows already done
        // are not undone.
        if (rc != 0) ok = false;
    }
    return ok;
}
