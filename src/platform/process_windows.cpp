// Windows: CreateProcessW with the three standard handles given, in a job
// that ends everything in it when it is closed, the output through an
// anonymous pipe that is polled, TerminateJobObject at the end.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/error_codes.h"
#include "platform/process.h"
#include "platform/wide_text.h"

namespace marvolin {
namespace {

using clock = std::chrono::steady_clock;

// Room in the pipe for what a program writes between two looks at it.
constexpr DWORD kPipeSize = 1 << 16;
// The program's end is looked for this often while it writes nothing.
constexpr DWORD kLookEveryMs = 10;
// How long a program that is being killed is waited for.
constexpr DWORD kKillWaitMs = 5000;

// The job and the process of the run now under way, for endBriefRunNow;
// null when none. Set while both handles are open.
std::atomic<HANDLE> liveJob{nullptr};
std::atomic<HANDLE> liveProcess{nullptr};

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

// A job that ends every process in it when its last handle is closed, also
// when this process ends without closing it.
HANDLE newJob() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(job);
    ::SetLastError(code);
    return nullptr;
  }
  return job;
}

// Reads what is in the pipe now, keeping what fits in `maxOutput`. Returns
// whether anything came.
bool takeAvailable(HANDLE pipe, std::string& output, std::size_t maxOutput) {
  DWORD available = 0;
  if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
    return false;
  }
  char buffer[4096];
  DWORD n = 0;
  if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr)) {
    return false;
  }
  const auto room = maxOutput - std::min(maxOutput, output.size());
  output.append(buffer, std::min<std::size_t>(room, n));
  return n > 0;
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

  // The program starts suspended and runs only once it is in the job, so
  // that nothing it starts escapes the job. Its console is its own, without
  // a window: it cannot write to the user's.
  ownedHandle job(newJob());
  if (!job.valid()) {
    const DWORD code = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    return notStarted(code);
  }
  PROCESS_INFORMATION started{};
  const BOOL created =
      ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                           CREATE_SUSPENDED | CREATE_NO_WINDOW,
                       noEnvironment, nullptr, &startup.StartupInfo, &started);
  const DWORD createProblem = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  writing.close();
  input.close();
  errors.close();
  if (!created) return notStarted(createProblem);
  ownedHandle process(started.hProcess);
  ownedHandle thread(started.hThread);
  if (!::AssignProcessToJobObject(job.get(), process.get())) {
    const DWORD code = ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), kKillWaitMs);
    return notStarted(code);
  }
  liveProcess = process.get();
  liveJob = job.get();
  ::ResumeThread(thread.get());
  thread.close();

  // The program's end is waited for, not the end of its output, which
  // anything it started may keep open. An anonymous pipe cannot be waited
  // on: it is read between short waits for the process, so that the program
  // never waits for room in it.
  briefRun run;
  const clock::time_point deadline = clock::now() + limit;
  bool ended = false;
  bool timedOut = false;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    const bool got = takeAvailable(reading.get(), run.output, maxOutput);
    const DWORD wait = got ? 0 : static_cast<DWORD>(std::min<long long>(left, kLookEveryMs));
    ended = ::WaitForSingleObject(process.get(), wait) == WAIT_OBJECT_0;
  }
  // What it wrote before it ended is all in the pipe now; what came later
  // (from what it started) up to the limit in size is taken along, without
  // waiting for more.
  while (ended && run.output.size() < maxOutput &&
         takeAvailable(reading.get(), run.output, maxOutput)) {
  }

  // Everything in the job goes.
  liveJob = nullptr;
  liveProcess = nullptr;
  ::TerminateJobObject(job.get(), 1);
  if (timedOut) {
    ::WaitForSingleObject(process.get(), kKillWaitMs);
    run.how = briefRun::end::timedOut;
    return run;
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.get(), &status);
  run.how = briefRun::end::exited;
  run.code = static_cast<int>(status);
  return run;
}

void endBriefRunNow() noexcept {
  const HANDLE job = liveJob.load();
  const HANDLE process = liveProcess.load();
  if (job == nullptr) return;
  ::TerminateJobObject(job, 1);
  // Its file can be removed once it has ended.
  if (process != nullptr) ::WaitForSingleObject(process, kKillWaitMs);
}

}  // namespace marvolin
