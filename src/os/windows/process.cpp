#include "os/process.h"

#include "os/windows/open_file.h"
#include "os/windows/wide.h"
#include "os/windows/win_error.h"

namespace velmorak::os {
namespace {

// The form that CommandLineToArgvW turns back into the same text: backslashes are special only
// in front of a quotation mark.
std::wstring quoted(std::wstring_view argument) {
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t unit : argument) {
    if (unit == L'"') text.append(backslashes + 1, L'\\');
    backslashes = unit == L'\\' ? backslashes + 1 : 0;
    text += unit;
  }
  return text.append(backslashes, L'\\') + L'"';
}

// Names the one handle that a child inherits. Without it, it would get our sockets as well.
class InheritOnly {
 public:
  explicit InheritOnly(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    InitializeProcThreadAttributeList(list(), 1, 0, &size);
    UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_,
                              sizeof handle_, nullptr, nullptr);
  }
  InheritOnly(const InheritOnly&) = delete;
  ~InheritOnly() { DeleteProcThreadAttributeList(list()); }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  HANDLE handle_;
  std::vector<std::byte> storage_;
};

}  // namespace

struct DetachedProcess::State {
  Handle process;
};

std::uint32_t process_id() { return GetCurrentProcessId(); }

Result<std::filesystem::path> own_executable() {
  constexpr DWORD kLongestPath = 32'768;
  std::wstring path(kLongestPath, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), kLongestPath));
  if (path.empty()) return last_failure();
  return path;
}

std::filesystem::path executable_name(std::string_view program) {
  return to_wide(program) + L".exe";
}

Result<DetachedProcess> DetachedProcess::start(const std::filesystem::path& executable,
                                               const std::vector<std::string>& arguments) {
  std::wstring command_line = quoted(std::wstring_view(executable.native()));
  for (const auto& argument : arguments) {
    command_line += L' ' + quoted(std::wstring_view(to_wide(argument)));
  }

  const Handle nowhere = open_file(L"NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (!nowhere || !SetHandleInformation(nowhere.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return last_failure();
  }
  InheritOnly inherited(nowhere.get());
  STARTUPINFOEXW startup{.StartupInfo = {.cb = sizeof startup,
                                         .dwFlags = STARTF_USESTDHANDLES,
                                         .hStdInput = nowhere.get(),
                                         .hStdOutput = nowhere.get(),
                                         .hStdError = nowhere.get()},
                         .lpAttributeList = inherited.list()};

  PROCESS_INFORMATION started{};
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                      nullptr, &startup.StartupInfo, &started)) {
    return last_failure();
  }
  CloseHandle(started.hThread);
  return DetachedProcess(std::make_shared<State>(State{Handle(started.hProcess)}));
}

Result<std::optional<int>> DetachedProcess::exit_code() const {
  const DWORD waited = WaitForSingleObject(state_->process.get(), 0);
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  DWORD code = 0;
  if (waited == WAIT_FAILED || !GetExitCodeProcess(state_->process.get(), &code)) {
    return last_failure();
  }
  return static_cast<int>(code);
}

}  // namespace velmorak::os
