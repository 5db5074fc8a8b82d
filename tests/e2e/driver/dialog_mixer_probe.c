/* MIXPROBE.DLL for the Wine bench: Wine keeps the mixer's master volume per
 * process, so the bench loads this library into the saver's process
 * (CreateRemoteThread on LoadLibraryA) and runs ReadMasterVolume there as a
 * thread: its exit code is the left channel of mixer 0's first destination
 * volume control, 0xFFFFFFFF when there is none. */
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

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
