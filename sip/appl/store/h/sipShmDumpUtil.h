// cSipShmDumpUtil: the dump mode of uagate (option -p). A support engineer
// starts the program with -p to see what the running instances of the node
// keep in shared memory: contexts, dialogs, endpoint and host records, and
// how full every pool is. The mode maps the store read-only (set up by the
// start-up code before initialMenu) and never writes to it; listings go to
// standard output or, from the menus, are appended to the dump log.
//
// Objects are printed from their data only: a reader never calls a virtual
// function of a pooled object nor follows an address that another process
// stored (applications and dialogs of a context are shown by reference).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

class cSipContext;
class cSipDialogBase;
class cSubscription;
class cSipLConfApp;
class cUagateEndPointInfo;
struct sDynShmStatus;

class cSipShmDumpUtil
{
public:
    static constexpr const char TOOL_VERSION[] = "2.0";

    // The command line of the mode (what initialMenu acts on).
    struct sOptions
    {
        bool help = false;
        bool contexts = false;       // -c
        bool dialogs = false;        // -d
        bool epInfos = false;        // -i
        bool epHosts = false;        // -t
        bool subscriptions = false;  // -s
        bool hex = false;            // -x
        bool hexOnly = false;        // -X
        bool matches = false;        // -m
        bool logging = false;        // -l
        int logInterval = 1;
        bool snapshot = false;       // -L
        bool snapshotTable = false;  // -N
        bool audit = false;          // -a
        bool auditNoMenu = false;    // -A
        bool fqdnDump = false;       // -F
        bool stringCheck = false;    // -S
        std::string fqdnName;        // -Q
        bool resetAll = false;       // -R cleanallsharedmemory
        bool cleanTransactions = false;  // -T cleanTransactionList
        bool cleanEpInfos = false;   // -W cleanAllEpInfos
        bool subscriptionCSeq = false;   // -Z setSubscriptionCSeq
    };

    // Parses the command line (argv[0] the program): true when the mode is to
    // go on; false with the message to print before the help text (empty:
    // only the help text, as for -h).
    static bool parseOptions(int argc, char** argv, sOptions& options, std::string& message);

    // The mode: parses, lists, shows the snapshot or the menu; 0 on the
    // normal end, 1 when the command line was refused.
    static int initialMenu(int argc, char** argv);

    // Where the mode reads keys and writes (tests; standard streams by
    // default) and the dump log ("<node log directory>/uagatedumptool.log").
    static void setStreams(FILE* in, FILE* out, FILE* err);
    static std::string logFileName();

    static void printHelp(FILE* f);
    // Listings of every object in use of a kind.
    static void printAllContexts(FILE* f, bool matches, bool hex, bool hexOnly);
    static void printAllDialogs(FILE* f, bool hex, bool hexOnly);
    static void printAllEpInfo(FILE* f, bool hex, bool hexOnly);
    static void printAllEpHost(FILE* f, bool hex, bool hexOnly);
    static void printOneContext(FILE* f, const cSipContext& ctx, bool hex, bool hexOnly);
    static void printOneDialog(FILE* f, const cSipDialogBase& dialog, bool hex, bool hexOnly);
    // Every subscription in use, and one: its fields, the Call-ID and route
    // set of its dialog when it has one, the time left on the wall clock.
    static void printAllSubscriptions(FILE* f, bool hex, bool hexOnly);
    static void printOneSubscription(FILE* f, const cSubscription& sub, bool hex, bool hexOnly);
    // Every large-conference application in use, and one: its key and the
    // addresses of the subscriptions at the ends of its list.
    static void printAllLConfs(FILE* f, bool hex, bool hexOnly);
    static void printOneLConf(FILE* f, const cSipLConfApp& app, bool hex, bool hexOnly);

    // Pool usage: one line (-L) or a table (-N) of every pool type.
    static void outputStatistics(FILE* f);
    static void outputStatistics2(FILE* f);
    // Maximum and average (over the samples that are not 0) of a pool's
    // string-area and overflow samples.
    struct t_max_and_avg
    {
        int32_t avgStr;
        int32_t maxStr;
        int32_t avgOvfl;
        int32_t maxOvfl;
    };
    static void calc_max_and_avg(const int32_t* strSamples, const int32_t* ovflSamples, int count, t_max_and_avg& out);

    // 16 bytes a line: hex pairs, a blank after every odd offset, and for a
    // full line the bytes as characters.
    static void printHexData(FILE* f, const void* bytes, int length);

    static const char* getUAString(int uaType);
    static const char* getDialogStateString(int state);
    static const char* getDialogTypeString(int type);
    static const char* getCtxTypeString(int type);
    // Names of a QSIG application's call type and state as the context
    // listing shows them ("ERRONEOUS ..." for a value out of range).
    static const char* getQsigCallTypeString(int type);
    static const char* getQsigStateString(int state);
    // The type code the listing shows for a QSIG application.
    static constexpr int QSIG_APPL_TYPE_CODE = 14;
    static const char* getSubscrStateString(int state);
    // The name the listing gives a context's last handled event (a message
    // id of the engine or SIP side, or a timer); empty for an id it does
    // not name.
    static const char* getEventString(int id);

    // The interactive menus (keys from the input stream).
    static void mainMenu();

    // ---- The usage screen ----------------------------------------------
    // What the screen draws on: the terminal (Graphics) or a test's grid.
    class cScreen
    {
    public:
        virtual ~cScreen() = default;
        virtual void clear() = 0;
        virtual void put(int row, int col, const char* text) = 0;
        // The key pressed since the last call, -1 for none (never waits).
        virtual int key() = 0;
        virtual void refresh() = 0;
    };
    // The terminal through ncurses.
    class Graphics : public cScreen
    {
    public:
        void startScreen();
        void endScreen();
        void clear() override;
        void put(int row, int col, const char* text) override;
        int key() override;
        void refresh() override;
    };
    // The screen's pace and clock: one cycle a second on the terminal.
    struct sDisplayClock
    {
        void (*waitCycle)();
        time_t (*now)();
    };
    // Pool usage refreshed every second until Q; L switches logging of one
    // line every interval seconds to the dump log, C clears the maxima.
    static void dynamicDisplay(bool logging, int interval);
    static void dynamicDisplay(cScreen& screen, bool logging, int interval, const sDisplayClock& clock);
    // The string columns of a pool's row (pools 0, 1 and 8).
    static void printStrStats(cScreen& screen, int row, const sDynShmStatus* status, int type,
                              const t_max_and_avg& stats, int shownStrMax, int shownOvflMax);
    static void showOptionBar(cScreen& screen, bool logging);
    static void showShortCuts(cScreen& screen);
    // Clears the running maxima of the three pools with string areas.
    static void ClearMax();

    // ---- Maintenance commands: messages to the running processes and
    // settings they watch; the dump mode never changes the store itself.
    // Both true when the instances were restarted: the dump's own mapping is
    // gone then and the mode ends.
    // -S: every context in use of lists 0 and 1 with the counts. The check of
    // a context's own string pool has nothing to look at: the contexts of
    // this program keep their texts in their records, not in a string pool.
    static void debugSHM(FILE* f);
    static bool resetShm();
    static bool resetShm2();
    static void printCliScript(int node);
    static void ReInitTxMenu();
    static void resetContextsByIndex();
    static void SetSubCSeqMenu();
    static void ClearFqdnCache(const std::string& name);
    static void ShmModToolMenu();
    static void ShmModToolHidenMenu();
    static void ShmModToolFreeAllEpInfo();
    static void requestAudit();
    // false when the local FQDN cache is off (the mode then ends).
    static bool requestFqdnDump();
    // One index or range of a context reset; last -1 for one index.
    struct sCtxRange
    {
        int first;
        int last;
    };
    // Parses "1-10,20,35-50": every number below tableSize, at most one
    // hyphen an item; false (ranges untouched) for a bad item.
    static bool parseCtxList(const char* text, int tableSize, std::vector<sCtxRange>& ranges);
    // Sends one dump request (types 0x1001916, 0x1001917 with list and
    // index, 0x1001919) to the alias: the platform's result, 1 for another
    // type.
    static int sendVytMsg(const char* alias, int type, int list, int index);
    static void waitForVytResponse();

private:
    static int readUserInput();
};
