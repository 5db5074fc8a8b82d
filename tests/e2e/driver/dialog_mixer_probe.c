/* MIXPROBE.DLL for the Wine bench: Wine keeps the mixer's master volume per
 * process, and cursors loaded by a process are its own, so the bench loads
 * this library into the saver's process (CreateRemoteThread on LoadLibraryA)
 * and runs its functions there as threads, whose exit codes answer:
 * ReadMasterVolume: the left channel of mixer 0's first destination volume
 * control, 0xFFFFFFFF when there is none;
 * IsHandCursor(cursor): 1 when the cursor handle given is the system's hand
 * cursor as this process loads it, else 0. */
#include <windows.h>
#include <mmsystem.h>

__declspec(dllexport) DWORD WINAPI ReadMasterVolume(LPVOID unused) {
    HMIXER mixer;
    MIXERLINEA line;
    MIXERCONTROLA control;
    MIXERLINECONTROLSA controls;
    MIXERCONTROLDETAILS details;
    MIXERCONTROLDETAILS_UNSIGNED value;
    DWORD result = 0xFFFFFFFF;
    (void)unused;
    if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) return result;
    ZeroMemory(&line, sizeof line);
    line.cbStruct = sizeof line;
    line.dwDestination = 0;
    ZeroMemory(&control, sizeof control);
    ZeroMemory(&controls, sizeof controls);
    controls.cbStruct = sizeof controls;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    ZeroMemory(&details, sizeof details);
    details.cbStruct = sizeof details;
    details.cChannels = 1;
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    if (mixerGetLineInfoA((HMIXEROBJ)mixer, &line, MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR) {
        controls.dwLineID = line.dwLineID;
        if (mixerGetLineControlsA((HMIXEROBJ)mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
            MMSYSERR_NOERROR) {
            details.dwControlID = control.dwControlID;
            if (mixerGetControlDetailsA((HMIXEROBJ)mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) ==
                MMSYSERR_NOERROR)
                result = value.dwValue;
        }
    }
    mixerClose(mixer);
    return result;
}

__declspec(dllexport) DWORD WINAPI IsHandCursor(LPVOID cursor) {
    return (HCURSOR)cursor == LoadCursorA(NULL, IDC_HAND) ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
