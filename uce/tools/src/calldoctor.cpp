// calldoctor: the operator's console tool over the node's context store.
#include "CdConsole.h"
#include "CdMenu.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
// Only marks the stop: the operation at hand finishes its context, then the
// tool leaves the platform and ends with status 0.
void calldoctor_sighandler(int) { cd::gCdStop = 1; }

void installSignals()
{
    struct sigaction sa{};
    sa.sa_handler = calldoctor_sighandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a read waiting for the operator returns
    for (int s : {SIGINT, SIGTERM, SIGQUIT}) sigaction(s, &sa, nullptr);
}

int stopped()
{
    cd::print("Exiting......");
    cd::lineEnd();
    cd::platformLeave();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    char self[PATH_MAX] = {};
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) snprintf(self, sizeof self, "calldoctor");
    installSignals();
    if (!cd::platformStart(self)) return 255;
    bool dev = false;
    int status = 0;
    if (cd::runOptions(argc, argv, dev, status)) return status;
    if (cd::gCdStop) return stopped();
    cd::lineEnd();
    cd::print("Welcome to the VYT Context Management Tool V1.0. This tool is dangerous! Quit now, unless "
              "authorized by the switch support team!!!");
    cd::lineEnd();
    return cd::menuLoop(dev);
}
