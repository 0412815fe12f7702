/* Included before PortAudio's WASAPI source with mingw-w64: the source includes the Windows SDK
 * headers it needs only for Microsoft's compiler, and mingw-w64 has them all. */
#include <windows.h>
#include <mmreg.h>
#include <avrt.h>
#define COBJMACROS
#include <audioclient.h>
#include <endpointvolume.h>
#define INITGUID
#include <mmdeviceapi.h>
#include <functiondiscoverykeys_devpkey.h>
#include <devicetopology.h>
#undef INITGUID
