#pragma once
// The exported C interface of every Bluetooth driver library (bluemux and its back ends). The
// program loads bluemux with dlopen and binds these names with dlsym; bluemux binds the same names
// in the back end it chose.
//
// Text is UTF-16 (char16_t, zero-terminated). A returned pointer points into storage the library
// owns and keeps valid until the next call of the same function; the caller copies it at once.
//
// Frame on the radio link (both directions): 8 ASCII decimal digits giving the total length in
// bytes (header included), zero-padded on the left, then the body as UTF-8 (a reply of
// SendBinCommand: raw bytes). Exactly one reply frame answers each command frame.
//
// Service identity: UUID {5FC2A42E-144E-4BB5-B43F-4E61711D1C32}, name "Tellvane Service".

#include <cstdint>

#define BLUE_EXPORT extern "C" __attribute__((visibility("default")))

// 0 = the service is registered and waits for the phone; any other value is a failure, described by
// GetErrorMsg. `logFolder` may be empty (the library's own folder + "/logs").
BLUE_EXPORT int32_t CreateServer(int32_t logging, const char16_t* logFolder);
// Closes the service and the link; ends every thread of the library. Returns 0.
BLUE_EXPORT int32_t StopServer();
// The phone's reply to `command`; empty (or null) when there is no reply or no link.
BLUE_EXPORT const char16_t* SendCommand(const char16_t* command);
// The reply's raw bytes; `length` receives their number (0 = none).
BLUE_EXPORT const unsigned char* SendBinCommand(const char16_t* command, int32_t* length);
// 1 while a phone is connected to the service, else 0.
BLUE_EXPORT int32_t IsConnected();
// The connected phone's Bluetooth address, or empty.
BLUE_EXPORT const char16_t* ConnectedTo();
// The last error message, or empty.
BLUE_EXPORT const char16_t* GetErrorMsg();
// The service's port (RFCOMM channel or virtual COM port), -99 when no service exists.
BLUE_EXPORT int32_t GetPort();

namespace blue {

inline constexpr const char* kServiceUuid = "5FC2A42E-144E-4BB5-B43F-4E61711D1C32";
inline constexpr const char* kServiceName = "Tellvane Service";

using CreateServerFn = int32_t (*)(int32_t, const char16_t*);
using StopServerFn = int32_t (*)();
using SendCommandFn = const char16_t* (*)(const char16_t*);
using SendBinCommandFn = const unsigned char* (*)(const char16_t*, int32_t*);
using IsConnectedFn = int32_t (*)();
using ConnectedToFn = const char16_t* (*)();
using GetErrorMsgFn = const char16_t* (*)();
using GetPortFn = int32_t (*)();
using SendFileFn = int32_t (*)(int32_t, int32_t, int32_t);

} // namespace blue
