#pragma once

#include <memory>

#include "base/task.h"
#include "host/video/video_link.h"
#include "host/video/video_shared.h"

namespace velmorak::host {

// Sends the queued frames as datagrams, in order. Ends only when sending fails, with a notice.
Task<> video_sender_task(VideoLink link, std::shared_ptr<VideoShared> shared);

}  // namespace velmorak::host
