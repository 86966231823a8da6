/*
 * Fills the WinHTTP function table by binding each field to the export of the same name in
 * winhttp.dll through loadFunctions, and keeps the first table that loads in a function-local
 * static that each later call returns.
 */
#include "platform/winhttp_library.h"

#include "error.h"
#include "platform/shared_library.h"

namespace marvolin {
namespace {

// Builds a fresh table on each call; only winhttp() keeps one.
winhttpFunctions load() {
  return loadFunctions<winhttpFunctions>(
      "winhttp.dll", "WinHTTP", [](const sharedLibrary& library, winhttpFunctions& table) {
        // WinHTTP exports only wide-character functions, so each export name has no A or W suffix.
        library.bind(table.Open, "WinHttpOpen");
        library.bind(table.Connect, "WinHttpConnect");
        library.bind(table.OpenRequest, "WinHttpOpenRequest");
        library.bind(table.CloseHandle, "WinHttpCloseHandle");
        library.bind(table.CrackUrl, "WinHttpCrackUrl");
        library.bind(table.GetIEProxyConfigForCurrentUser, "WinHttpGetIEProxyConfigForCurrentUser");
        library.bind(table.GetProxyForUrl, "WinHttpGetProxyForUrl");
        library.bind(table.SetOption, "WinHttpSetOption");
        library.bind(table.SetCredentials, "WinHttpSetCredentials");
        library.bind(table.SetStatusCallback, "WinHttpSetStatusCallback");
        library.bind(table.SetTimeouts, "WinHttpSetTimeouts");
        library.bind(table.SendRequest, "WinHttpSendRequest");
        library.bind(table.WriteData, "WinHttpWriteData");
        library.bind(table.ReceiveResponse, "WinHttpReceiveResponse");
        library.bind(table.QueryHeaders, "WinHttpQueryHeaders");
        library.bind(table.QueryDataAvailable, "WinHttpQueryDataAvailable");
        library.bind(table.ReadData, "WinHttpReadData");
      });
}

}  // namespace

const winhttpFunctions& winhttp() {
  // A static that is made once, by the first call that succeeds.
  static const winhttpFunctions functions = load();
  // If load() throws, the static stays uninitialized and the next call loads again.
  return functions;
}

}  // namespace marvolin
