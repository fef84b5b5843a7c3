// The one control object of the process.
#include "CstaControl.h"

#include <sys/utsname.h>

cCstaControl cstaControl;

void cCstaControl::setHostNameFromSystem()
{
    utsname u{};
    if (uname(&u) == 0)
        m_hostName = std::string(u.nodename).substr(0, HOST_NAME_MAX_LEN);
}
