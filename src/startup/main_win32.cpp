// Program entry of SwfSaver.scr (placeholder until the start-up code lands).
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
