#include "CdMenu.h"

#include "CdChange.h"
#include "CdConsole.h"
#include "CdView.h"
#include "QuvVytCom.h"
#include "VytCom.h"
#include "VytCtx.h"
#include "VytNm.h"
#include "VytTrc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace cd
{
namespace
{
VytNmAttachInfo_t gAttach{};

void fillText(char* field, std::size_t width, const char* text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text, std::min(std::strlen(text), width - 1));
}

void showHelp()
{
    lineEnd();
    print("calldoctor usage");
    lineEnd();
    lineEnd();
    print("calldoctor  [-cX] delete all UCE call contexts");
    lineEnd();
    lineEnd();
    lineEnd();
}

bool confirm(const char* prompt)
{
    print(prompt);
    return yesOrNo();
}

bool readCtxId(unsigned char* id) { return readHexName("Enter CTX id: ", id, CD_CTX_ID_BYTES) == eCdRead::Ok; }

// A number for an entry: one that cannot be read is 0. False only at the
// end of input (or on a caught signal), which ends the entry.
bool readNumber(std::int32_t& value)
{
    value = 0;
    std::int32_t read = 0;
    eCdRead r = readInt(read);
    if (r == eCdRead::Ok) value = read;
    return r != eCdRead::Ended;
}

bool readType(std::int32_t& type)
{
    type = 0;
    std::int32_t read = 0;
    eCdRead r = getCtxType(read);
    if (r == eCdRead::Ok) type = read;
    return r != eCdRead::Ended;
}

void removeAllOfType(std::int32_t type)
{
    std::printf("This will remove all context's of type: %d", type);
    lineEnd();
    if (confirm("Are You Sure? (y/n):")) RemoveCtxOfCertainType(type);
}

void removeOneDialogue(std::int32_t type)
{
    unsigned char id[CD_CTX_ID_BYTES];
    if (!readCtxId(id)) return;
    std::printf("About to delete: %s", displayUceCtxId(id));
    lineEnd();
    if (confirm("Continue ? (y/n): ")) RemoveOneCtx(type, id, CD_CTX_ID_BYTES);
    lineEnd();
}

void fetchFailed()
{
    std::printf("Failed to retreive context. VytErrno: %d.", ___VytErrno);
    lineEnd();
}

void entryShow()
{
    unsigned char id[CD_CTX_ID_BYTES];
    if (!readCtxId(id)) return;
    std::printf("About to retreive: %s", displayUceCtxId(id));
    lineEnd();
    if (!confirm("Continue ? (y/n): ")) return;
    cCdCallCopy copy;
    if (!copy.fetch(id, CD_CTX_ID_BYTES)) return fetchFailed();
    DisplayUceCtxToScreen(copy.record(), UCE_CTX_DETAIL_BRIEF, id);
}

void entryTeardown()
{
    unsigned char id[CD_CTX_ID_BYTES];
    if (!readCtxId(id)) return;
    std::printf("Delete Context: %s", displayUceCtxId(id));
    lineEnd();
    if (!confirm("Continue ? (y/n): ")) return;
    cCdCallCopy copy;
    if (!copy.fetch(id, CD_CTX_ID_BYTES)) return fetchFailed();
    TeardownCall(copy.record(), id);
}

void entryTtud()
{
    for (;;)
    {
        print("Which Context type? ");
        lineEnd();
        print("1) Node 1 (111) ttudGroup1 ");
        lineEnd();
        print("2) Node 2 (112) ttudGroup2 ");
        lineEnd();
        print("Choice? ");
        std::int32_t choice = 0;
        eCdRead r = readInt(choice);
        if (r == eCdRead::Ended) return;
        if (r == eCdRead::Ok && choice == 1) return DisplayTtudCtx("ttudGroup1", 111);
        if (r == eCdRead::Ok && choice == 2) return DisplayTtudCtx("ttudGroup2", 112);
        print("Not a valid choice try again!");
        lineEnd();
    }
}

void removeMlhgTypes(std::int32_t from, std::int32_t to, std::int32_t step)
{
    for (std::int32_t t = from; t <= to && !gCdStop; t += step)
    {
        std::printf("Will now try to remove MLHG contexts of type %d", t);
        lineEnd();
        lineEnd();
        RemoveMlhgAdditionalCtx(t);
    }
}

void entryMlhg()
{
    print("Please select the type of MLHG contexts to be deleted:");
    lineEnd();
    static const char* const kLines[] = {
        "For MLHG SVC  additional contexts on Node1 type 98.",  "For MLHG SVC  additional contexts on Node2 type 99.",
        "For MLHG TSMA additional contexts on Node1 type 100.", "For MLHG TSMA additional contexts on Node2 type 101.",
        "For MLHG TSMB additional contexts on Node1 type 102.", "For MLHG TSMB additional contexts on Node2 type 103.",
        "For ALL MLHG  additional contexts type 500."};
    for (const char* l : kLines)
    {
        print(l);
        lineEnd();
    }
    lineEnd();
    print("Please enter your selection:");
    lineEnd();
    std::int32_t sel = 0;
    if (!readNumber(sel)) return;
    if (sel == 500)
    {
        if (confirm("This will delete all MLHG Orphaned Contexts, are you sure? (y/n): ")) removeMlhgTypes(98, 103, 1);
    }
    else if (sel >= 98 && sel <= 103)
    {
        std::printf("You have chosen to delete a specific MLHG context type: %d", sel);
        if (confirm(" Are you sure (y/n): ")) RemoveMlhgAdditionalCtx(sel);
    }
    else
    {
        std::printf("Invalid option: %d", sel);
        lineEnd();
    }
}

void setLifespan(const unsigned char* name, int length, std::int32_t type, const char* question)
{
    lineEnd();
    print(question);
    std::int32_t seconds = 0;
    if (!readNumber(seconds)) return;
    lineEnd();
    VytCtxSetAttrContextLifespan(name, length, type, static_cast<std::int32_t>(std::time(nullptr) + seconds));
}

void entryLifespanAny()
{
    std::int32_t type = 0;
    if (!readType(type)) return;
    print("What is the length of the context name? : ");
    std::int32_t length = 0;
    if (!readNumber(length)) return;
    length = std::clamp(length, 0, VYT_CTX_MAX_NAME);
    unsigned char name[VYT_CTX_MAX_NAME] = {};
    if (length >= 1 && readHexName("", name, length) != eCdRead::Ok) return;
    setLifespan(name, length, type, "What should the lifespan be set to? now + ?(in seconds): ");
}

void entryCreateAny()
{
    std::int32_t type = 0;
    if (!readType(type)) return;
    print("How many empty contexts should be created?: ");
    std::int32_t count = 0;
    if (!readNumber(count)) return;
    count = std::min(count, CD_MAX_CREATE);
    VytCtxContextAttr attr{};
    std::int32_t lifespan = 0;
    std::string alias;
    if (confirm("Set lifespan? (y/n):"))
    {
        print("Lifespan (in ms): ");
        if (!readNumber(lifespan)) return;
        print("Alias Name: ");
        if (readWord(alias, VYT_CTX_ALIAS_SIZE - 1) != eCdRead::Ok) return;
        attr.m_lifespan = static_cast<std::int32_t>(std::time(nullptr) + lifespan);
        attr.m_attrMask = 4;
        attr.m_flags = 84;
        attr.m_timerKind = 0;
        fillText(attr.m_ownerAlias, sizeof attr.m_ownerAlias, alias.c_str());
    }
    std::printf("Create %d of type %d lifespan=%d alias: %s", count, type, lifespan, alias.c_str());
    if (confirm(" are you sure? (y/n): ")) createCtx(count, type, attr);
}

void entryCreateUce()
{
    print("How many empty UCE contexts should be created?: ");
    std::int32_t count = 0;
    if (!readNumber(count)) return;
    count = std::min(count, CD_MAX_CREATE);
    print("Lifespan (in ms): ");
    std::int32_t lifespan = 0;
    if (!readNumber(lifespan)) return;
    std::printf("Create %d lifespan=%d", count, lifespan);
    if (confirm(" are you sure? (y/n): ")) createUCECtx(count, lifespan);
}

void entryLifespanUce()
{
    unsigned char id[CD_CTX_ID_BYTES];
    if (readHexName("What is the UCE context name? : ", id, CD_CTX_ID_BYTES) != eCdRead::Ok) return;
    setLifespan(id, CD_CTX_ID_BYTES, CD_UCE_CTX_TYPE, "What should the lifespan be set to ? now + ?(in seconds): ");
}

void exitMessage()
{
    print("Exiting......");
    lineEnd();
}

const char* const kMenu[] = {
    "Generic Context Operations:                    ",
    "1.  Display all contexts of type X.                 ",
    "2.  Delete all contexts of  type X.                 ",
    "3.  Delete a single context of type X.              ",
    "",
    "UCE context operations:                            ",
    "10. Dump UCE content for a context: Brief.",
    "11. Dump UCE content to screen for all contexts: Brief.",
    "12. Dump UCE content to file for all contexts: Brief.  ",
    "13. Display all UCE contexts names.                 ",
    "14. Delete a single UCE context.                    ",
    "15. Teardown Call with Release Msg                  ",
    "",
    "TTUD Context Operations: ",
    "20. Display context.",
    "",
    "MLHG Context Operations: ",
    "30. Delete Orphaned MLHG Contexts              ",
    "",
};
const char* const kDevMenu[] = {
    "Development use only!",
    "",
    "102.  Set Lifespan of a specific context.",
    "103.  Create fake contexts of type X",
    "",
    "200. Delete all UCE contexts.                        ",
    "201. Create fake UCE contexts.                      ",
    "202. Set Lifespan of a specific UCE context.         ",
    "203. Close all open UCE contexts and Send CDR's      ",
    "",
};
} // namespace

bool platformStart(const char* programPath)
{
    fillText(gAttach.name, sizeof gAttach.name, "calldoctor");
    fillText(gAttach.className, sizeof gAttach.className, "dummy");
    fillText(gAttach.path, sizeof gAttach.path, programPath);
    fillText(gAttach.args, sizeof gAttach.args, " -a");
    const std::int32_t values[8] = {0, 1, 0, 0, 5000000, 5000, 0, 0};
    std::memcpy(gAttach.values, values, sizeof values);
    auto fail = [](const char* what) {
        std::printf("%s%d", what, ___VytErrno);
        lineEnd();
        return false;
    };
    if (VytNmAttach(&gAttach) == 1) return fail("Attach to VYT failed, error: ");
    VytComRegInfo_t reg{};
    if (VytComRegister(2, &reg) == 1) return fail("Com Register Failed, error: ");
    if (VytCtxInit() == 1) return fail("CtxInit Failed, error: ");
    if (VytTrcInit(&gAttach) == 1) return fail("VytTrcInit Failed, error: ");
    if (VytNmReady() == 1) return fail("Ready Failed, error: ");
    return true;
}

void platformLeave()
{
    if (VytCtxExit() == 1)
    {
        std::printf("VytCtxExit Failed, error: %d", ___VytErrno);
        lineEnd();
    }
    if (VytComUnregister() == 1)
    {
        std::printf("VytComUnregister Failed, error: %d", ___VytErrno);
        lineEnd();
    }
    if (VytNmDetach(0) == 1)
    {
        std::printf("VytNmDetach from VYT failed, error: %d", ___VytErrno);
        lineEnd();
    }
}

void DisplayMenu(bool dev)
{
    lineEnd();
    for (const char* l : kMenu)
    {
        print(l);
        lineEnd();
    }
    if (dev)
        for (const char* l : kDevMenu)
        {
            print(l);
            lineEnd();
        }
    print("0. Quit");
    lineEnd();
    lineEnd();
    print("Option: ");
    std::fflush(stdout);
}

void runEntry(int choice)
{
    std::int32_t type = 0;
    switch (choice)
    {
    case 1:
        if (readType(type)) DisplayCxtNamesOfCertainType(type);
        break;
    case 2:
        if (readType(type)) removeAllOfType(type);
        break;
    case 3:
        if (readType(type)) removeOneDialogue(type);
        break;
    case 10: entryShow(); break;
    case 11: DisplayAllUceCtx(UCE_CTX_DETAIL_BRIEF, UCE_CTX_DUMP_SCREEN); break;
    case 12: DisplayAllUceCtx(UCE_CTX_DETAIL_BRIEF, UCE_CTX_DUMP_FILE); break;
    case 13: DisplayCxtNamesOfCertainType(CD_UCE_CTX_TYPE); break;
    case 14: removeOneDialogue(CD_UCE_CTX_TYPE); break;
    case 15: entryTeardown(); break;
    case 20: entryTtud(); break;
    case 30: entryMlhg(); break;
    case 102: entryLifespanAny(); break;
    case 103: entryCreateAny(); break;
    case 200: removeAllOfType(CD_UCE_CTX_TYPE); break;
    case 201: entryCreateUce(); break;
    case 202: entryLifespanUce(); break;
    case 203:
        if (confirm("This will create CDR'S for all UCE contexts, are you sure? (y/n): ")) closeUceCtx();
        break;
    default:
        std::printf("Invalid option: %d", choice);
        lineEnd();
    }
}

int menuLoop(bool dev)
{
    for (;;)
    {
        if (gCdStop) break;
        DisplayMenu(dev);
        std::int32_t choice = 0;
        eCdRead r = readInt(choice);
        if (gCdStop) break;
        if (r == eCdRead::Ended || (r == eCdRead::Ok && choice == 0))
        {
            if (r == eCdRead::Ended) lineEnd();
            exitMessage();
            platformLeave();
            return 1;
        }
        if (r == eCdRead::Bad)
        {
            print("Invalid option detected.");
            lineEnd();
            lineEnd();
        }
        else
            runEntry(choice);
        if (gCdStop || inputEnded()) continue;
        pressEnterToContinue();
    }
    exitMessage();
    platformLeave();
    return 0;
}

namespace
{
// The end of a removal option: a signal caught during its walk ends the tool
// as the signal does anywhere else.
void optionDone()
{
    if (gCdStop)
        exitMessage();
    platformLeave();
    if (gCdStop)
        return;
    print("Remove Contexts complete ");
    lineEnd();
}
} // namespace

bool runOptions(int argc, char** argv, bool& dev, int& status)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-h")
        {
            showHelp();
            platformLeave();
            status = 0;
            return true;
        }
        if (arg == "-cX")
        {
            // The option is the operator's order: it asks nothing.
            RemoveCtxOfCertainType(CD_UCE_CTX_TYPE);
            optionDone();
            status = 0;
            return true;
        }
        if (arg == "-ccs")
        {
            print("comparing current UCE context size with parameter");
            lineEnd();
            print(" 'Vyt/Ctx/055/data_blk_sz' in file QuvVytCtx.parm");
            lineEnd();
            platformLeave();
            switch (currentCtxSizeLargerThanVYTParam())
            {
            case eCdSizeCheck::Larger: print("CTXPARM::Context Size Larger"); break;
            case eCdSizeCheck::Valid: print("CTXPARM::Context Size is Valid"); break;
            case eCdSizeCheck::Unreadable: print("CTXPARM::Context Size could not be read"); break;
            }
            lineEnd();
            status = 0;
            return true;
        }
        if (arg == "-dev")
        {
            dev = true;
            continue;
        }
        if (arg == "-cMx")
        {
            // Only hunt-group contexts whose call is gone are removed: no
            // question is asked.
            removeMlhgTypes(98, 102, 2);
            optionDone();
            status = 0;
            return true;
        }
    }
    return false;
}
} // namespace cd
