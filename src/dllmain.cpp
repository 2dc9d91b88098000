// The library entry point of the Windows build: loading the library runs no
// initialisation of its own.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
