/* winmm.dll for the Wine bench: a mixer with one device whose master volume
 * lives in HKCU\Software\SwfSaverBench ("MixerLeft", "MixerRight",
 * "MixerMute") and whose every change is appended to "MixerLog" as "V=l,r;"
 * or "M=m;". Wine's own mixer keeps a volume per process, so another
 * process cannot see what the saver set; this stand-in, loaded by the saver
 * as a native override, can. It has only the mixer calls the saver imports. */
#include <windows.h>
#include <mmsystem.h>
#include <stdio.h>
#include <string.h>

/* The header declares these as imports; here they are the definitions, all exported. */
#pragma GCC diagnostic ignored "-Wattributes"

#define BENCH_KEY "Software\\SwfSaverBench"
/* The two control ids are handed out by mixerGetLineControlsA and matched again when details are
   read or set, so all three functions must agree on them. */
#define VOLUME_ID 1
#define MUTE_ID 2
#define LINE_ID 0xFFFF0000u

/* Creates the key on first use, so no setup is needed before a call. Callers test for NULL and
   close the key themselves. */
static HKEY OpenBench(void) {
    HKEY key = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, BENCH_KEY, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL);
    return key;
}

/* A missing value, one that is not a DWORD or a key that cannot be opened all read as 0, so an
   unset mixer reports volume 0 and not muted. */
static DWORD Get(const char* name) {
    HKEY key = OpenBench();
    DWORD value = 0, size = sizeof value, type = 0;
    if (key) {
        if (RegQueryValueExA(key, name, NULL, &type, (BYTE*)&value, &size) != ERROR_SUCCESS || type != REG_DWORD)
            value = 0;
        RegCloseKey(key);
    }
    return value;
}

static void Set(const char* name, DWORD value) {
    HKEY key = OpenBench();
    if (!key) return;
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
}

/* Appends by reading the whole log, extending it in memory and writing it back; a missing log or
   one of another type starts empty. */
static void Log(const char* entry) {
    char text[4096] = "";
    /* One byte is held back because registry strings may come without a terminator: at most 4095
       bytes are read, and the zero set below lands in the last one. */
    DWORD size = sizeof text - 1, type = 0;
    HKEY key = OpenBench();
    if (!key) return;
    if (RegQueryValueExA(key, "MixerLog", NULL, &type, (BYTE*)text, &size) != ERROR_SUCCESS || type != REG_SZ)
        text[0] = 0;
    text[sizeof text - 1] = 0;
    /* An entry that would take the log past 4094 characters is dropped whole, so the log never
       ends in half an entry. */
    if (strlen(text) + strlen(entry) < sizeof text - 1) strcat(text, entry);
    RegSetValueExA(key, "MixerLog", 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
    RegCloseKey(key);
}

UINT WINAPI mixerGetNumDevs(void) { return 1; }

/* The handle is a fixed token. All state is in the registry, so no other call looks at it and
   mixerClose has nothing to free. */
MMRESULT WINAPI mixerOpen(LPHMIXER mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    (void)callback; (void)instance; (void)flags;
    if (id != 0 || !mixer) return MMSYSERR_BADDEVICEID;
    *mixer = (HMIXER)(UINT_PTR)0x5A5A;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerClose(HMIXER mixer) {
    (void)mixer;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ mixer, LPMIXERLINEA line, DWORD flags) {
    (void)mixer;
    if (!line || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
    /* Only a query by destination index 0 is answered; asking by component type, for instance,
       gets MIXERR_INVALLINE. */
    if ((flags & MIXER_GETLINEINFOF_QUERYMASK) != MIXER_GETLINEINFOF_DESTINATION || line->dwDestination != 0)
        return MIXERR_INVALLINE;
    line->dwSource = 0;
    line->dwLineID = LINE_ID;
    line->fdwLine = MIXERLINE_LINEF_ACTIVE;
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    line->cChannels = 2;
    line->cConnections = 0;
    /* Must match the number of controls mixerGetLineControlsA fills in. */
    line->cControls = 2;
    strcpy(line->szShortName, "Master");
    strcpy(line->szName, "Master Volume");
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ mixer, LPMIXERLINECONTROLSA controls, DWORD flags) {
    (void)mixer;
    /* Two adjacent elements are written below, so the caller's array must hold at least two of
       exactly this size. */
    if (!controls || (flags & MIXER_GETLINECONTROLSF_QUERYMASK) != MIXER_GETLINECONTROLSF_ALL ||
        controls->dwLineID != LINE_ID || controls->cControls < 2 || controls->cbmxctrl != sizeof(MIXERCONTROLA))
        return MMSYSERR_INVALPARAM;
    MIXERCONTROLA* c = controls->pamxctrl;
    memset(c, 0, 2 * sizeof *c);
    c[0].cbStruct = c[1].cbStruct = sizeof *c;
    c[0].dwControlID = VOLUME_ID;
    c[0].dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    c[0].Bounds.dwMinimum = 0;
    c[0].Bounds.dwMaximum = 65535;
    strcpy(c[0].szName, "Master Volume");
    c[1].dwControlID = MUTE_ID;
    c[1].dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    /* Uniform means one value for all channels, which is why the mute branches below use a single
       fValue whatever cChannels says. */
    c[1].fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
    c[1].Bounds.dwMaximum = 1;
    strcpy(c[1].szName, "Master Mute");
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS d, DWORD flags) {
    (void)mixer; (void)flags;
    if (!d || !d->paDetails || d->cChannels == 0) return MMSYSERR_INVALPARAM;
    if (d->dwControlID == VOLUME_ID) {
        MIXERCONTROLDETAILS_UNSIGNED* v = d->paDetails;
        v[0].dwValue = Get("MixerLeft");
        /* The right volume goes into the last channel's slot; a caller asking for one channel gets
           only the left. */
        if (d->cChannels > 1) v[d->cChannels - 1].dwValue = Get("MixerRight");
        return MMSYSERR_NOERROR;
    }
    if (d->dwControlID == MUTE_ID) {
        ((MIXERCONTROLDETAILS_BOOLEAN*)d->paDetails)->fValue = (LONG)Get("MixerMute");
        return MMSYSERR_NOERROR;
    }
    return MIXERR_INVALCONTROL;
}

MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS d, DWORD flags) {
    /* The longest entry, "V=4294967295,4294967295;", takes 25 bytes with its terminator. */
    char entry[64];
    (void)mixer; (void)flags;
    if (!d || !d->paDetails || d->cChannels == 0) return MMSYSERR_INVALPARAM;
    if (d->dwControlID == VOLUME_ID) {
        MIXERCONTROLDETAILS_UNSIGNED* v = d->paDetails;
        /* With one channel the last index is 0, so both sides take the same value: 30000 is logged
           as "V=30000,30000;". */
        DWORD left = v[0].dwValue, right = v[d->cChannels - 1].dwValue;
        Set("MixerLeft", left);
        Set("MixerRight", right);
        snprintf(entry, sizeof entry, "V=%lu,%lu;", (unsigned long)left, (unsigned long)right);
        Log(entry);
        return MMSYSERR_NOERROR;
    }
    if (d->dwControlID == MUTE_ID) {
        /* Stored as given, not reduced to 0 or 1: an fValue of -1 is logged as "M=4294967295;". */
        DWORD mute = (DWORD)((MIXERCONTROLDETAILS_BOOLEAN*)d->paDetails)->fValue;
        Set("MixerMute", mute);
        snprintf(entry, sizeof entry, "M=%lu;", (unsigned long)mute);
        Log(entry);
        return MMSYSERR_NOERROR;
    }
    return MIXERR_INVALCONTROL;
}
