// Shared by the tests of the areas of ctigate (csta/appl).
// The set-up of a test of the facts ctigate keeps from one message to the
// next: a node directory of the test's own (ctigate's settings read from
// it, the node database and the translation file in it), the subscriber
// flags kept and the data files' paths fixed as the main loop has them (or
// neither), and the main loop's step at the start of each message.
#pragma once

#include "CstaCache.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "VytTestDirs.h"
#include "XlaData.h"

#include <cstdlib>
#include <string>

class cCtigateKeptFacts
{
public:
    // A new directory named after name becomes the node directory; kept: the
    // answers are kept as the main loop keeps them. The directory's path.
    const std::string& start(const char* name, bool kept)
    {
        m_dir = vyttest::makeTempDirForProcess(name);
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        CstaVytData::ReadAll();
        DAL::dalSetDbPath(m_dir + "/node.db");
        XLA::xlaSetDbPath(m_dir + "/xla.db");
        CstaCacheSubscriberFlags::get_instance().enable(kept);
        CstaDataStamp::fixPaths(kept);
        return m_dir;
    }
    // Back to the defaults other tests expect: nothing kept, the paths
    // resolved again at each refresh.
    static void stop()
    {
        CstaDataStamp::fixPaths(false);
        CstaCacheSubscriberFlags::get_instance().enable(false);
    }
    // As the main loop begins a message.
    static void nextMessage()
    {
        CstaDataStamp::refresh();
        CstaCacheSubscriberFlags::get_instance().resetAt(CstaDataStamp::current().node);
    }

private:
    std::string m_dir;
};
