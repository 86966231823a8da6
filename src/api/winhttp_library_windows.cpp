/*
 * Loads winhttp.dll and binds every WinHTTP function the Windows transport calls into one table,
 * which winhttp() hands out.
 */
#include "api/winhttp_library.h"

#include "error.h"
#include "platform/shared_library.h"

namespace marvolin {
namespace {

winhttpFunctions load() {
  winhttpFunctions f{};
  // The first binding that fails stops the load; its Error is wrapped in a Dutch message and kept
  // as the cause, so the caller sees both.
  try {
    const sharedLibrary library("winhttp.dll");
    library.bind(f.Open, "WinHttpOpen");
    library.bind(f.Connect, "WinHttpConnect");
    library.bind(f.OpenRequest, "WinHttpOpenRequest");
    library.bind(f.CloseHandle, "WinHttpCloseHandle");
    library.bind(f.CrackUrl, "WinHttpCrackUrl");
    library.bind(f.GetIEProxyConfigForCurrentUser, "WinHttpGetIEProxyConfigForCurrentUser");
    library.bind(f.GetProxyForUrl, "WinHttpGetProxyForUrl");
    library.bind(f.SetOption, "WinHttpSetOption");
    library.bind(f.SetStatusCallback, "WinHttpSetStatusCallback");
    library.bind(f.SetTimeouts, "WinHttpSetTimeouts");
    library.bind(f.SendRequest, "WinHttpSendRequest");
    library.bind(f.WriteData, "WinHttpWriteData");
    library.bind(f.ReceiveResponse, "WinHttpReceiveResponse");
    library.bind(f.QueryHeaders, "WinHttpQueryHeaders");
    library.bind(f.QueryDataAvailable, "WinHttpQueryDataAvailable");
    library.bind(f.ReadData, "WinHttpReadData");
  } catch (const Error& e) {
    throw Error("WinHTTP kon niet geladen worden", e);
  }
  return f;
}

}  // namespace

const winhttpFunctions& winhttp() {
  // A static that is made once, by the first call that succeeds.
  static const winhttpFunctions functions = load();
  return functions;
}

}  // namespace marvolin
