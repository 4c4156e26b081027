/*
 * Defines pump_messages for a system with window messages, and checks Windows error texts,
 * environment variables and COM reference counts.
 */
#include <gtest/gtest.h>

#include "os/environment.h"
#include "os/folders.h"
#include "os/pump_messages.h"
#include "os/windows/com_ptr.h"

namespace velmorak::os {

// Takes messages for any window of the calling thread and returns once the queue is empty, without
// waiting for more.
void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

namespace {

TEST(WinError, ShowsTheMessageAndTheCode) {
  EXPECT_EQ(describe(WinError{E_FAIL}), "0x80004005");
  // ERROR_ACCESS_DENIED is 5, which ends up in the low 16 bits under 0x8007 and gives 0x80070005.
  const std::string denied = describe(WinError::from_win32(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(denied.starts_with("Access") && denied.ends_with(". (0x80070005)")) << denied;
}

TEST(Environment, TellsUnsetFromEmptyAndKeepsPathsThatAreNotUnicode) {
  SetEnvironmentVariableW(L"APPDATA", nullptr);
  EXPECT_EQ(app_data_folder().error().text, "APPDATA is not set");
  SetEnvironmentVariableW(L"APPDATA", L"");
  EXPECT_EQ(environment_text("APPDATA"), "");
  // 0xD800 alone is half a surrogate pair: it has no UTF-8 form, yet Windows allows it in a path.
  SetEnvironmentVariableW(L"APPDATA", L"ñ\xD800");
  EXPECT_EQ(environment_text("APPDATA"), std::nullopt);
  EXPECT_EQ(app_data_folder().value().native(), L"ñ\xD800");
}

TEST(ComPtr, HoldsOneReferenceForEachCopy) {
  ComPtr<IStream> stream;
  ASSERT_TRUE(check(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())));
  const auto references = [&] { return stream->AddRef(), stream->Release(); };
  {
    auto copy = stream;
    const auto moved = std::move(copy);
    const auto other = stream.as<ISequentialStream>();
    // stream, moved and other hold one each, while copy gave its own to moved. The lambda adds a
    // reference and drops it again, and Release returns what is left.
    EXPECT_EQ(references(), 3U);
  }
  EXPECT_EQ(stream.as<IStorage>().error().code, E_NOINTERFACE);
  EXPECT_EQ(references(), 1U);
}

}  // namespace
}  // namespace velmorak::os
