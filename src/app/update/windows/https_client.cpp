/*
 * Performs HTTPS GET requests through WinHTTP, asynchronously underneath but blocking for the
 * caller, who sets a deadline and a body limit. `perform` starts one step at a time and waits on a
 * channel that `on_status` fills from WinHTTP's threads. The channel's sending end and the read
 * buffer are shared with those threads, so they live on the heap and the request's last callback
 * frees them. Redirects are handed back as plain responses.
 */
#include "app/update/https_client.h"

#include <windows.h>
#include <winhttp.h>

#include <array>

#include "base/channel.h"
#include "os/windows/handle.h"
#include "os/windows/wide.h"
#include "os/windows/win_error.h"

namespace velmorak::app {
namespace {

using InternetHandle = os::Owned<HINTERNET, WinHttpCloseHandle>;

// The system has no texts for WinHTTP's own codes.
Error winhttp_error(DWORD code) {
  switch (code) {
    // `perform` also uses this code when its own deadline has passed, so both kinds of time-out
    // read the same.
    case ERROR_WINHTTP_TIMEOUT:
      return {"the request timed out"};
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return {"the server's name is unknown"};
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return {"the server cannot be reached"};
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return {"no secure connection: the handshake failed or the certificate is not trusted"};
    default:
      return os::WinError::from_win32(code);
  }
}

// Call this straight after the failed function, since a later system call may overwrite the code.
std::unexpected<Error> last_error() { return std::unexpected(winhttp_error(GetLastError())); }

// What WinHTTP's threads use of a request. It outlives a request that was given up, until WinHTTP
// reports the handle closed.
struct Completions {
  // The number of bytes that a read brought; zero for the other steps.
  Sender<Result<DWORD>> sender;
  // WinHTTP writes here while a read is pending, which may still be so after `perform` has given
  // up.
  std::array<char, 8192> buffer;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
  auto* const completions = reinterpret_cast<Completions*>(context);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      // The receiver is gone if `perform` has already returned, so the result of sending does not
      // matter.
      completions->sender.try_send(length);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      completions->sender.try_send(
          std::unexpected(winhttp_error(static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError)));
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      // This is the last callback for the handle, so nothing can use the context afterwards.
      delete completions;
      break;
  }
}

int status_of(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                      &status, &size, nullptr);
  return static_cast<int>(status);
}

std::string location_of(HINTERNET request) {
  // The first query fails but leaves the needed size in bytes, terminator included. For "/a" that
  // is 6, which makes room for 6 / 2 + 1 = 4 characters. Without the header the size stays 0 and
  // the result is empty.
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, nullptr, nullptr, &size, nullptr);
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, nullptr, text.data(), &size, nullptr);
  return os::from_wide(text.c_str());
}

// Runs the request's steps asynchronously and waits for each. WinHTTP's own time-outs start anew
// with every byte, so they could not stop a server that drips its answer.
Result<HttpsResponse> perform(HINTERNET request, Instant deadline, std::size_t body_limit) {
  auto [sender, receiver] = channel<Result<DWORD>>();
  auto owned = std::make_unique<Completions>(std::move(sender));
  auto context = reinterpret_cast<DWORD_PTR>(owned.get());
  DWORD disabled = WINHTTP_DISABLE_REDIRECTS;
  // The context is set before anything is sent, so that the closing callback can free it even if
  // the send fails at once.
  if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled) ||
      !WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
      WinHttpSetStatusCallback(
          request, on_status, WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
          0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    return last_error();
  }
  // From here on the closing callback owns the object. The earlier return still frees it through
  // `owned`. The reference stays valid because the caller keeps the handle open until `perform`
  // has returned.
  auto& buffer = owned.release()->buffer;

  const auto finish = [&receiver, deadline](BOOL started) -> Result<DWORD> {
    // A step that did not start brings no completion, so waiting would use up the time for
    // nothing.
    if (!started) return last_error();
    auto completion = receiver.receive_blocking_until(deadline);
    // The clock is read again because a completion that arrives at or after the deadline counts as
    // too late.
    if (!completion || Clock::now() >= deadline) {
      return std::unexpected(winhttp_error(ERROR_WINHTTP_TIMEOUT));
    }
    return *std::move(completion);
  };

  RETURN_IF_ERROR(finish(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, context)));
  RETURN_IF_ERROR(finish(WinHttpReceiveResponse(request, nullptr)));
  HttpsResponse response{.status = status_of(request), .location = location_of(request)};
  // A body of exactly the limit is read once more, to tell it from a longer one. At 65,536 bytes
  // another read follows: zero bytes end the loop, and more take the body past the limit, by 8,192
  // at most.
  while (response.body.size() <= body_limit) {
    ASSIGN_OR_RETURN(const DWORD count,
                     finish(WinHttpReadData(request, buffer.data(), buffer.size(), nullptr)));
    if (count == 0) break;
    response.body.append(buffer.data(), count);
  }
  return response;
}

class WinHttpClient final : public HttpsClient {
 public:
  explicit WinHttpClient(InternetHandle session) : session_(std::move(session)) {}

  Result<HttpsResponse> get(const Url& url, Instant deadline, std::size_t body_limit) override {
    // The handles are closed in reverse order, the request before its connection. Closing the
    // request is what leads to the callback that frees its `Completions`.
    const InternetHandle server(
        WinHttpConnect(session_.get(), os::to_wide(url.host).c_str(), url.port_or_default(), 0));
    if (!server) return last_error();
    const InternetHandle request(WinHttpOpenRequest(server.get(), L"GET",
                                                    os::to_wide(url.target).c_str(), nullptr,
                                                    nullptr, nullptr, WINHTTP_FLAG_SECURE));
    if (!request) return last_error();
    return perform(request.get(), deadline, body_limit);
  }

 private:
  InternetHandle session_;
};

}  // namespace

Result<std::unique_ptr<HttpsClient>> make_https_client() {
  // The asynchronous flag passes to every handle made from this session. `perform` depends on it,
  // as its waits are for completion callbacks.
  InternetHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr,
                                     WINHTTP_FLAG_ASYNC));
  if (!session) return last_error();
  return std::make_unique<WinHttpClient>(std::move(session));
}

}  // namespace velmorak::app
