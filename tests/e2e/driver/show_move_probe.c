/* MOVEPROBE.DLL for the Wine bench: what the saver's GUI thread takes from its
 * queue, seen from inside. The bench hooks the thread with MoveProbeGetMessage
 * (WH_GETMESSAGE), which Windows runs in the saver's process; it writes every
 * WM_MOUSEMOVE the thread removes from its queue, with the message's screen
 * point, into the bench's file mapping "SwfSaverBenchMovesSeen". A move the
 * probe has seen is one the saver's own message loop handles next, so the
 * bench's next input can only come after it: no fixed waits. */
#include <windows.h>

struct MovesSeen {
    volatile LONG count;
    volatile LONG x, y;
};

static struct MovesSeen* Seen(void) {
    static struct MovesSeen* seen;
    if (!seen) {
        HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, "SwfSaverBenchMovesSeen");
        if (mapping) seen = (struct MovesSeen*)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof *seen);
    }
    return seen;
}

__declspec(dllexport) LRESULT CALLBACK MoveProbeGetMessage(int code, WPARAM removed, LPARAM lp) {
    const MSG* msg = (const MSG*)lp;
    if (code == HC_ACTION && removed == PM_REMOVE && msg->message == WM_MOUSEMOVE) {
        struct MovesSeen* seen = Seen();
        if (seen) {
            seen->x = msg->pt.x;
            seen->y = msg->pt.y;
            InterlockedIncrement(&seen->count);  /* last: the point is written when the count moves */
        }
    }
    return CallNextHookEx(NULL, code, removed, lp);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
