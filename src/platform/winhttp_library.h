#pragma once

// WinHTTP's types and constants; its functions are reached only through
// winhttp() below, as the program does not import the library.
#include <windows.h>
#include <winhttp.h>

namespace marvolin {

// The functions of WinHTTP that the transport uses, found by name in the
// library loaded at run time.
struct winhttpFunctions {
  decltype(&::WinHttpOpen) Open;
  decltype(&::WinHttpConnect) Connect;
  decltype(&::WinHttpOpenRequest) OpenRequest;
  decltype(&::WinHttpCloseHandle) CloseHandle;
  decltype(&::WinHttpCrackUrl) CrackUrl;
  decltype(&::WinHttpGetIEProxyConfigForCurrentUser) GetIEProxyConfigForCurrentUser;
  decltype(&::WinHttpGetProxyForUrl) GetProxyForUrl;
  decltype(&::WinHttpSetOption) SetOption;
  decltype(&::WinHttpSetCredentials) SetCredentials;
  decltype(&::WinHttpSetStatusCallback) SetStatusCallback;
  decltype(&::WinHttpSetTimeouts) SetTimeouts;
  decltype(&::WinHttpSendRequest) SendRequest;
  decltype(&::WinHttpWriteData) WriteData;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse;
  decltype(&::WinHttpQueryHeaders) QueryHeaders;
  decltype(&::WinHttpQueryDataAvailable) QueryDataAvailable;
  decltype(&::WinHttpReadData) ReadData;
};

// WinHTTP ("winhttp.dll"), loaded at the first call, when a run makes its
// first request: runs without one never load it. Throws Error "WinHTTP kon
// niet geladen worden: <the system's message>" when the library or one of
// its functions is missing.
const winhttpFunctions& winhttp();

}  // namespace marvolin
