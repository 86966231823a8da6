// Windows: CreateProcessW with the three standard handles given, the output
// through an anonymous pipe that is polled, TerminateProcess at the limit.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/error_codes.h"
#include "platform/process.h"
#include "platform/wide_text.h"

namespace marvolin {
namespace {

using clock = std::chrono::steady_clock;

// Room in the pipe for what a program writes between two looks at it.
constexpr DWORD kPipeSize = 1 << 16;

// Closes a handle when it goes out of scope.
class ownedHandle {
 public:
  explicit ownedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ownedHandle() { close(); }
  ownedHandle(const ownedHandle&) = delete;
  ownedHandle& operator=(const ownedHandle&) = delete;

  HANDLE get() const { return handle_; }
  HANDLE* put() { return &handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// Appends `word` to `line` so that CommandLineToArgvW (and the C runtime's
// start-up code) reads it back as one argument: in quotes when it is empty
// or holds a space, a tab or a quote; backslashes count only before a quote,
// where each is doubled and the quote escaped.
void appendQuoted(std::wstring& line, const std::wstring& word) {
  if (!line.empty()) line += L' ';
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(2 * backslashes + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  // Before the closing quote, too.
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The null device, opened so that a child can inherit it.
HANDLE openNull(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       0, nullptr);
}

// The C library's error number for why it did not start, as on Linux.
briefRun notStarted(DWORD code) {
  const int number = code == ERROR_BAD_EXE_FORMAT ? ENOEXEC : errnoFromSystemError(code);
  return {briefRun::end::notStarted, number, {}};
}

}  // namespace

briefRun runBriefly(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit, std::size_t maxOutput) {
  std::wstring application;
  std::wstring commandLine;
  try {
    application = wideFrom(program);
    // By custom the first word names the program.
    appendQuoted(commandLine, application);
    for (const std::string& arg : args) appendQuoted(commandLine, wideFrom(arg));
  } catch (const std::bad_alloc&) {
    return notStarted(ERROR_NOT_ENOUGH_MEMORY);
  }

  ownedHandle reading;
  ownedHandle writing;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!::CreatePipe(reading.put(), writing.put(), &inherit, kPipeSize))
    return notStarted(::GetLastError());
  // Only the child's end goes to the child.
  ::SetHandleInformation(reading.get(), HANDLE_FLAG_INHERIT, 0);
  ownedHandle input(openNull(GENERIC_READ));
  ownedHandle errors(openNull(GENERIC_WRITE));
  if (!input.valid() || !errors.valid()) return notStarted(::GetLastError());

  // The child inherits these three handles and no other that happens to be
  // inheritable at the moment.
  HANDLE inherited[] = {input.get(), writing.get(), errors.get()};
  SIZE_T attributesSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
  std::vector<unsigned char> attributesBuffer(attributesSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesBuffer.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize)) {
    return notStarted(::GetLastError());
  }
  const bool listed = ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
  if (!listed) {
    const DWORD code = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    return notStarted(code);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = writing.get();
  startup.StartupInfo.hStdError = errors.get();
  startup.lpAttributeList = attributes;
  // An environment block without variables: its end mark alone.
  wchar_t noEnvironment[] = {L'\0', L'\0'};

  PROCESS_INFORMATION started{};
  const BOOL created =
      ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, noEnvironment,
                       nullptr, &startup.StartupInfo, &started);
  const DWORD createProblem = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  writing.close();
  input.close();
  errors.close();
  if (!created) return notStarted(createProblem);
  ownedHandle process(started.hProcess);
  ::CloseHandle(started.hThread);

  // Reads its output until it closes it, or it ended and nothing is left to
  // read, or the time is up. An anonymous pipe cannot be waited on: it is
  // looked at between short waits for the process.
  briefRun run;
  const clock::time_point deadline = clock::now() + limit;
  char buffer[4096];
  bool ended = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    DWORD available = 0;
    if (!::PeekNamedPipe(reading.get(), nullptr, 0, nullptr, &available, nullptr)) break;
    if (available > 0) {
      DWORD n = 0;
      if (!::ReadFile(reading.get(), buffer, std::min<DWORD>(available, sizeof buffer), &n,
                      nullptr)) {
        break;
      }
      const auto room = maxOutput - std::min(maxOutput, run.output.size());
      run.output.append(buffer, std::min<std::size_t>(room, n));
      continue;
    }
    if (ended) break;
    // After the process ended, one more look at the pipe takes what it wrote last.
    ended = ::WaitForSingleObject(
                process.get(), static_cast<DWORD>(std::min<long long>(left, 10))) == WAIT_OBJECT_0;
  }

  // The output is closed: the program ends now, or is ended at the limit.
  const auto left = std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count());
  if (::WaitForSingleObject(process.get(), static_cast<DWORD>(left)) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 5000);
    run.how = briefRun::end::timedOut;
    return run;
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.get(), &status);
  run.how = briefRun::end::exited;
  run.code = static_cast<int>(status);
  return run;
}

}  // namespace marvolin
