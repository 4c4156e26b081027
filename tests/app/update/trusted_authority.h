#pragma once

#include "support/test_authority.h"

namespace velmorak::app {

// An authority that the system's HTTPS client trusts for the rest of this process.
const test::TestAuthority& trusted_authority();

}  // namespace velmorak::app
